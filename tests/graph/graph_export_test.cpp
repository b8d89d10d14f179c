// The graph kept as a file or printed, on the offscreen platform: the PNG is the picture the
// widget shows, the SVG draws the same lines as vector strokes at the same places, printing
// makes a one-page PDF, and failures say why and leave no file.
#include "graph_export.h"
#include "ultra_graph.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>
#include <memory>

namespace {

constexpr std::uint32_t kShownRef = 81 | (108 << 8) | (238 << 16); // #516cee
constexpr std::uint32_t kHiddenRef = 255 | (0 << 8) | (255 << 16); // #ff00ff
const QString kShownColour = QStringLiteral("#516cee");
const QString kHiddenColour = QStringLiteral("#ff00ff");

// 445 x 240 at 96 dpi: plot area L 40, T 5, R 440, B 205, 1/32 day per 10-pixel cell over
// 100.0 .. 101.25. The shown series runs at 20 (row 85) from column 140 to column 240; the
// hidden one holds -10 and 40, which put the zero line at row 165.
struct Fixture {
    Fixture() {
        graph = std::make_unique<CUltraGraph>();
        graph->setDpi(kv840::GraphDpi{96, 96});
        graph->resize(445, 240);
        graph->AddSeries(kShownRef);
        graph->AddSeries(kHiddenRef, 0);
        graph->AddPoint(0, 100.3125, 20.0);
        graph->AddPoint(0, 100.625, 20.0);
        graph->AddPoint(1, 100.5, -10.0);
        graph->AddPoint(1, 100.5, 40.0);
        graph->SetTimeRange(100.0, 101.25);
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    std::unique_ptr<CUltraGraph> graph;
};

QImage rgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

// A polyline of the SVG with the stroke colour it is drawn in (its own or its group's).
struct SvgLine {
    QString stroke;
    QList<QPointF> points;
};

struct SvgContent {
    QString error;
    QString title;
    std::vector<SvgLine> lines;
};

SvgContent readSvg(const QString& path) {
    SvgContent svg;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        svg.error = file.errorString();
        return svg;
    }
    QXmlStreamReader xml(&file);
    std::vector<QString> strokes{QString()};
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            strokes.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        const QXmlStreamAttributes attributes = xml.attributes();
        const QString stroke = attributes.hasAttribute(QStringLiteral("stroke"))
                                   ? attributes.value(QStringLiteral("stroke")).toString()
                                   : strokes.back();
        strokes.push_back(stroke);
        if (xml.name() == QLatin1String("title")) {
            svg.title = xml.readElementText();
            strokes.pop_back();
        } else if (xml.name() == QLatin1String("polyline")) {
            SvgLine line{stroke, {}};
            const QStringList pairs = attributes.value(QStringLiteral("points"))
                                          .toString()
                                          .split(u' ', Qt::SkipEmptyParts);
            for (const QString& pair : pairs) {
                const QStringList xy = pair.split(u',');
                if (xy.size() == 2) {
                    line.points.append(QPointF(xy[0].toDouble(), xy[1].toDouble()));
                }
            }
            svg.lines.push_back(line);
        }
    }
    if (xml.hasError()) {
        svg.error = xml.errorString();
    }
    return svg;
}

} // namespace

class GraphExportTest : public QObject {
    Q_OBJECT

private slots:
    void png_isThePictureTheWidgetShows();
    void svg_drawsTheShownSeriesAsLinesWhereThePictureHasThem();
    void print_toPdfGivesOnePage();
    void failures_sayWhyAndLeaveNoFile();
};

void GraphExportTest::png_isThePictureTheWidgetShows() {
    Fixture f;
    // Saved before the widget ever painted: the picture is made for the file.
    QString error;
    QVERIFY(kv840::saveGraph(*f.graph, f.path("graph.png"), QString(), error));
    const QImage saved(f.path("graph.png"), "PNG");
    QCOMPARE(saved.size(), QSize(445, 240));
    const QImage shown = rgb(f.graph->grab().toImage());
    QCOMPARE(rgb(saved), shown);
    QCOMPARE(saved.pixelColor(200, 85), QColor(81, 108, 238));

    // The cursor belongs to the pointer: the widget shows it, the file does not.
    QVERIFY(f.graph->GoToTime(100.5));
    const QImage withCursor = rgb(f.graph->grab().toImage());
    QVERIFY(kv840::saveGraph(*f.graph, f.path("cursor.PNG"), QString(), error));
    QVERIFY(f.graph->ToggleCursor());
    const QImage withoutCursor = rgb(f.graph->grab().toImage());
    QVERIFY(withCursor != withoutCursor);
    QCOMPARE(rgb(QImage(f.path("cursor.PNG"), "PNG")), withoutCursor);
}

void GraphExportTest::svg_drawsTheShownSeriesAsLinesWhereThePictureHasThem() {
    Fixture f;
    f.graph->grab();
    QString error;
    QVERIFY(kv840::saveGraph(*f.graph, f.path("graph.svg"), QStringLiteral("Day 100"), error));
    const SvgContent svg = readSvg(f.path("graph.svg"));
    QVERIFY2(svg.error.isEmpty(), qPrintable(svg.error));
    QCOMPARE(svg.title, QStringLiteral("Day 100"));

    std::vector<SvgLine> shown;
    for (const SvgLine& line : svg.lines) {
        QVERIFY2(line.stroke.compare(kHiddenColour, Qt::CaseInsensitive) != 0,
                 "the hidden series is drawn");
        if (line.stroke.compare(kShownColour, Qt::CaseInsensitive) == 0) {
            shown.push_back(line);
        }
    }
    // One line through the centres of the pixels the picture colours: row 85, columns 140
    // to 240.
    QCOMPARE(shown.size(), size_t{1});
    QVERIFY(shown[0].points.size() >= 2);
    QCOMPARE(shown[0].points.front(), QPointF(140.5, 85.5));
    QCOMPARE(shown[0].points.back(), QPointF(240.5, 85.5));
    for (const QPointF& point : shown[0].points) {
        QCOMPARE(point.y(), 85.5);
    }
}

void GraphExportTest::print_toPdfGivesOnePage() {
    Fixture f;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(f.path("graph.pdf"));
    printer.setPageOrientation(QPageLayout::Landscape);
    QString error;
    QVERIFY2(kv840::printGraph(*f.graph, printer, error), qPrintable(error));
    QFile pdf(f.path("graph.pdf"));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    QVERIFY(bytes.trimmed().endsWith("%%EOF"));
    // "/Type /Page" also starts "/Type /Pages": count the page objects alone.
    QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), 1);
    QVERIFY(bytes.contains("/Count 1"));
    // Frame, grid, labels and the series: more than a blank page printed the same way.
    QPrinter blankPrinter(QPrinter::HighResolution);
    blankPrinter.setOutputFormat(QPrinter::PdfFormat);
    blankPrinter.setOutputFileName(f.path("blank.pdf"));
    blankPrinter.setPageOrientation(QPageLayout::Landscape);
    QPainter blank;
    QVERIFY(blank.begin(&blankPrinter));
    QVERIFY(blank.end());
    const qint64 blankSize = QFileInfo(f.path("blank.pdf")).size();
    QVERIFY2(bytes.size() > blankSize + 1000,
             qPrintable(QStringLiteral("%1 against %2").arg(bytes.size()).arg(blankSize)));
}

void GraphExportTest::failures_sayWhyAndLeaveNoFile() {
    Fixture f;
    QString error;
    // A folder that does not exist.
    for (const char* name : {"missing/graph.png", "missing/graph.svg"}) {
        QVERIFY(!kv840::saveGraph(*f.graph, f.path(name), QString(), error));
        QVERIFY(!error.isEmpty());
        error.clear();
    }
    QVERIFY(!QDir(f.path("missing")).exists());
    // A graph without area has nothing to keep or print.
    f.graph->resize(0, 0);
    QVERIFY(!kv840::saveGraph(*f.graph, f.path("empty.png"), QString(), error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(f.path("empty.png")));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(f.path("empty.pdf"));
    error.clear();
    QVERIFY(!kv840::printGraph(*f.graph, printer, error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(f.path("empty.pdf")));
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_MAIN(GraphExportTest)
#include "graph_export_test.moc"
