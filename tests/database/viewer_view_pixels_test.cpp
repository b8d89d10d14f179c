// What the viewer draws from summaries against what the rows draw: the same range at the same
// size rendered off screen from every row of the chosen days (the points the viewer always
// handed the graph) and from LoadView at the graph's columns, compared pixel for pixel. The
// rows hold logging runs that start after a pause and a sensor without values for a while.
#include "graph_renderer.h"
#include "viewer_test_support.h"
#include "viewer_view_support.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

namespace kv840::test {
namespace {

struct PixelCase {
    const char* name;
    int width;
    int height;
    int lineWidth;
    QDate from;
    QDate to;
    int zoomIn;
    int scroll;
    int64_t rawRowLimit;
    ViewerViewKind kind; // what LoadView must have done
    // When above 0, the graph shows this many days from `windowFrom` within the chosen days,
    // as a zoom would.
    double windowDays = 0.0;
    double windowFrom = 0.0;
};

// The first row of the second logging run in the file below (a pause of ten minutes before
// it), and a hair before it.
constexpr double kSecondRun = 45000.0 + (70002.0 * 3.0 + 600.0) / 86400.0;
constexpr double kJustBeforeSecondRun = kSecondRun - 1e-7;

void PrintTo(const PixelCase& c, std::ostream* os) {
    *os << c.name;
}

class ViewerViewPixelsTest : public ::testing::TestWithParam<PixelCase> {
protected:
    static void SetUpTestSuite() {
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(s_dir->isValid());
        s_path = s_dir->filePath(QStringLiteral("pixels.mdb"));
        // Four days at one row every three seconds, from 15 March 2023.
        writeLog(s_path, {45000.0, 110000, 3, true});
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    // The picture of `points` per series on a graph set up for `c`.
    static QImage render(const PixelCase& c, const std::vector<std::vector<ViewerPoint>>& points) {
        GraphModel model;
        prepare(model, c);
        for (std::size_t s = 0; s < points.size(); ++s) {
            for (const ViewerPoint& p : points[s]) {
                model.AddPoint(static_cast<int>(s), p.time, p.value);
            }
        }
        model.RecalcValueRange(false);
        model.render();
        GraphAppearance look;
        look.lineWidth = c.lineWidth;
        GraphRenderer renderer;
        QImage picture = GraphRenderer::makePicture(QSize(c.width, c.height), model);
        renderer.render(picture, model, look);
        return picture;
    }

    static void prepare(GraphModel& model, const PixelCase& c) {
        const ViewerDateRange span = viewerDateRange(c.from, c.to);
        const ViewerDateRange shown =
            c.windowDays > 0.0 ? ViewerDateRange{c.windowFrom, c.windowFrom + c.windowDays} : span;
        setUpGraph(model, c.width, c.height, shown.from, shown.to,
                   static_cast<int>(std::size(kLogColumns)), c.zoomIn, c.scroll);
    }

    static QTemporaryDir* s_dir;
    static QString s_path;
};

QTemporaryDir* ViewerViewPixelsTest::s_dir = nullptr;
QString ViewerViewPixelsTest::s_path;

TEST_P(ViewerViewPixelsTest, SummariesDrawWhatTheRowsDraw) {
    const PixelCase& c = GetParam();
    EnglishTexts english;
    RecordingMessages messages;
    CMeasurementDB log(english.texts, messages);
    ASSERT_TRUE(log.SetPath(s_path, DBAccess::Reading));
    ASSERT_EQ(log.Open(false), db::kOk);
    ASSERT_EQ(log.OpenTable(false), db::kOk);
    const std::vector<int> columns(std::begin(kLogColumns), std::end(kLogColumns));
    const ViewerDateRange span = viewerDateRange(c.from, c.to);

    std::vector<std::vector<ViewerPoint>> rows;
    ASSERT_TRUE(LoadPeriod(log, columns, span, rows, nullptr).ok);

    GraphModel graph;
    prepare(graph, c);
    const std::optional<ViewerColumnGrid> grid = viewerColumnGrid(graph);
    ASSERT_TRUE(grid);
    std::vector<std::vector<ViewerPoint>> viewed;
    ViewerViewKind kind = ViewerViewKind::Span;
    ASSERT_TRUE(LoadView(log, &log.connection(), columns, span, &*grid, c.rawRowLimit, viewed,
                         nullptr, kind)
                    .ok);
    ASSERT_EQ(kind, c.kind);
    if (kind == ViewerViewKind::Visible) {
        // Four per column, or the rows of a view narrow enough to read them; beside them the
        // two that keep the scale, the row before the view and the drops of a run start.
        const auto bound =
            static_cast<std::size_t>(std::max<int64_t>(4 * grid->columns(), c.rawRowLimit) + 5);
        for (const std::vector<ViewerPoint>& points : viewed) {
            EXPECT_LE(points.size(), bound);
        }
    }

    const QImage fromRows = render(c, rows);
    const QImage fromView = render(c, viewed);
    ASSERT_EQ(fromRows.size(), fromView.size());
    int differing = 0;
    int firstX = -1;
    for (int y = 0; y < fromRows.height(); ++y) {
        for (int x = 0; x < fromRows.width(); ++x) {
            if (fromRows.pixel(x, y) != fromView.pixel(x, y)) {
                if (differing++ == 0) {
                    firstX = x;
                }
            }
        }
    }
    EXPECT_EQ(differing, 0) << "first at column " << firstX;
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ViewerViewPixelsTest,
    ::testing::Values(PixelCase{"FourDays", 641, 300, 1, QDate(2023, 3, 15), QDate(2023, 3, 18), 0,
                                0, 0, ViewerViewKind::Visible},
                      PixelCase{"FourDaysNarrow", 173, 120, 1, QDate(2023, 3, 15),
                                QDate(2023, 3, 18), 0, 0, 0, ViewerViewKind::Visible},
                      PixelCase{"TwoDaysWide", 1920, 500, 1, QDate(2023, 3, 16), QDate(2023, 3, 17),
                                0, 0, 0, ViewerViewKind::Visible},
                      PixelCase{"ThickPen", 800, 300, 3, QDate(2023, 3, 15), QDate(2023, 3, 18), 0,
                                0, 0, ViewerViewKind::Visible},
                      PixelCase{"Zoomed", 900, 300, 1, QDate(2023, 3, 15), QDate(2023, 3, 18), 2, 1,
                                0, ViewerViewKind::Visible},
                      PixelCase{"ZoomedToRows", 700, 300, 2, QDate(2023, 3, 15), QDate(2023, 3, 18),
                                10, 3, 20000, ViewerViewKind::Visible},
                      PixelCase{"OpensOnARunStart", 500, 300, 1, QDate(2023, 3, 15),
                                QDate(2023, 3, 18), 0, 0, 0, ViewerViewKind::Visible, 0.5,
                                kJustBeforeSecondRun},
                      PixelCase{"OpensOnARunStartInRows", 500, 300, 1, QDate(2023, 3, 15),
                                QDate(2023, 3, 18), 0, 0, 20000, ViewerViewKind::Visible, 0.1,
                                kJustBeforeSecondRun},
                      PixelCase{"DayView", 641, 300, 1, QDate(2023, 3, 16), QDate(2023, 3, 16), 0,
                                0, kViewerRawRowLimit, ViewerViewKind::Span}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kv840::test

int main(int argc, char** argv) {
    // The renderer's fonts need the GUI application; no screen is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
