/*
 * Builds every control of the database viewer as a child of the dialog and places each one from a
 * rectangle in dialog units, which DialogUnits turns into pixels for the window's font. Group
 * boxes are made first, then the graph, a separator line, two toolbars placed from that line and
 * from a minimum rectangle, the icon, the file list, three caption and value pairs, the two date
 * pickers, the series group and the error list. The texts that never change are set last. The
 * window owns every widget through Qt parenting, and the returned struct only holds pointers to
 * them.
 */
#include "db_dialog_layout.h"

#include "app_settings.h"
#include "colour_ref.h"
#include "dialog_units.h"
#include "dlg_toolbar.h"
#include "event_list_view.h"
#include "file_list_view.h"
#include "graph_settings_rules.h"
#include "series_choice.h"
#include "ultra_graph.h"
#include "viewer_commands.h"
#include "xlabel.h"

#include <QDateEdit>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <tuple>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerViewerIcons() {
    Q_INIT_RESOURCE(viewer_icons);
}

namespace kv840 {
namespace {

constexpr int kWidthDu = 594;
constexpr int kHeightDu = 431;
constexpr DuRect kGraphRect{2, 3, 589, 219};
// Only the x, y and width of this rectangle are used: the line is always made 2 pixels high.
constexpr DuRect kToolLineRect{4, 248, 221, 1}; // 1145
// Measured in pixels, not dialog units, so this offset does not scale with the font.
constexpr int kGraphToolsAbove = 35;            // pixels above the line
constexpr DuRect kDatabaseGroupRect{4, 253, 221, 173};
constexpr DuRect kIconRect{14, 262, 20, 20};
constexpr DuRect kFileToolsRect{62, 263, 159, 22}; // 1146
constexpr DuRect kFileListRect{9, 287, 210, 64};
constexpr DuRect kRecordGroupRect{8, 351, 213, 43};
// The y of the three record lines; each caption and its value share one 8-unit row.
constexpr std::array<int, 3> kRecordY{358, 369, 380};
constexpr DuRect kDateGroupRect{8, 395, 213, 27};
constexpr DuRect kFromLabelRect{12, 406, 22, 8};
constexpr DuRect kFromRect{38, 405, 73, 12};
constexpr DuRect kToLabelRect{119, 406, 16, 8};
constexpr DuRect kToRect{141, 405, 73, 12};
constexpr DuRect kSeriesGroupRect{231, 225, 358, 99};
constexpr DuRect kErrorGroupRect{231, 328, 358, 98};
constexpr DuRect kErrorListRect{235, 341, 350, 82};
// Button sides in pixels, handed to CDlgToolBar.
constexpr int kGraphToolButton = 32;
constexpr int kFileToolButton = 36;
// Background of the two lists.
constexpr QColor kListBackground{191, 192, 255};

} // namespace

// Sets Base as well as Window, because item views paint their cells with Base and other widgets
// paint with Window.
void setListBackground(QWidget& list) {
    QPalette pal = list.palette();
    pal.setColor(QPalette::Base, kListBackground);
    pal.setColor(QPalette::Window, kListBackground);
    list.setPalette(pal);
}

DBDialogControls buildDBDialogControls(QDialog& window, const TextSource& texts,
                                       CAppSettings& settings) {
    // Registers the viewer_icons resource before any control is made.
    registerViewerIcons();
    DBDialogControls ui;
    QDialog* const host = &window;
    // Every rectangle below is converted with this, so the whole layout scales with the window's
    // font.
    const DialogUnits du = DialogUnits::forFont(window.font());
    // The window cannot be resized, so the absolute geometries set below stay valid.
    window.setFixedSize(du.size(kWidthDu, kHeightDu));

    // Group boxes first: what is made later is drawn over them.
    ui.databaseGroup = new QGroupBox(host);
    ui.databaseGroup->setObjectName(QStringLiteral("ctl1110"));
    ui.databaseGroup->setGeometry(du.rect(kDatabaseGroupRect));
    ui.recordGroup = new QGroupBox(host);
    ui.recordGroup->setGeometry(du.rect(kRecordGroupRect));
    ui.dateGroup = new QGroupBox(host);
    ui.dateGroup->setObjectName(QStringLiteral("ctl1140"));
    ui.dateGroup->setGeometry(du.rect(kDateGroupRect));
    ui.errorGroup = new QGroupBox(host);
    ui.errorGroup->setObjectName(QStringLiteral("ctl1116"));
    ui.errorGroup->setGeometry(du.rect(kErrorGroupRect));

    ui.graph = new CUltraGraph(host);
    ui.graph->setAppearance(graphAppearanceOf(settings));
    ui.graph->setObjectName(QStringLiteral("ctl1109"));
    ui.graph->setGeometry(du.rect(kGraphRect));

    auto* line = new QFrame(host);
    line->setObjectName(QStringLiteral("ctl1145"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    const QRect lineRect = du.rect(kToolLineRect);
    // The height is forced to 2 pixels so the sunken line shows both edges whatever the font.
    line->setGeometry(lineRect.x(), lineRect.y(), lineRect.width(), 2);

    ui.graphTools =
        new CDlgToolBar(kFirstGraphCommand, kLastGraphCommand, kGraphToolButton, texts, host);
    ui.graphTools->setObjectName(QStringLiteral("ctl10003"));
    // The graph toolbar starts at the line's left edge, 35 pixels above it, and is exactly as
    // large as its buttons, so three 32-pixel buttons give 96 x 32.
    ui.graphTools->setGeometry(
        QRect(QPoint(lineRect.x(), lineRect.y() - kGraphToolsAbove), ui.graphTools->buttonsSize()));
    ui.fileTools =
        new CDlgToolBar(kFirstFileCommand, kLastFileCommand, kFileToolButton, texts, host);
    ui.fileTools->setObjectName(QStringLiteral("ctl10004"));
    const QRect fileToolsRect = du.rect(kFileToolsRect);
    // Each side takes the larger of the rectangle and the buttons, so if the rectangle comes out
    // 30 pixels tall, the toolbar is 36 pixels tall and the buttons are not clipped.
    ui.fileTools->setGeometry(
        QRect(fileToolsRect.topLeft(),
              QSize(std::max(fileToolsRect.width(), ui.fileTools->buttonsSize().width()),
                    std::max(fileToolsRect.height(), kFileToolButton))));

    ui.icon = new QLabel(host);
    ui.icon->setObjectName(QStringLiteral("icon143"));
    const QRect iconRect = du.rect(kIconRect);
    ui.icon->setGeometry(iconRect);
    // The picture is taken from the window icon at the label's size, so a window with no icon yet
    // gets an empty label.
    ui.icon->setPixmap(window.windowIcon().pixmap(iconRect.size()));

    ui.fileList = new FileListView(texts, host);
    ui.fileList->setGeometry(du.rect(kFileListRect));

    // These numbers only become object names, like the others in this function.
    constexpr std::array<int, 3> kCaptionIds{1134, 1135, 1136};
    constexpr std::array<int, 3> kValueIds{1137, 1138, 1139};
    // Each pass makes one record line: the caption at x 14, 83 units wide, and the value at x 111,
    // 107 units wide, both on the same y.
    for (size_t i = 0; i < 3; ++i) {
        ui.captions[i] = new QLabel(host);
        ui.captions[i]->setObjectName(QStringLiteral("ctl%1").arg(kCaptionIds[i]));
        ui.captions[i]->setGeometry(du.rect({14, kRecordY[i], 83, 8}));
        ui.values[i] = new CXLabel(host);
        ui.values[i]->setObjectName(QStringLiteral("ctl%1").arg(kValueIds[i]));
        ui.values[i]->setGeometry(du.rect({111, kRecordY[i], 107, 8}));
        // The stored 32-bit colour values are read from the settings once, here, and converted by
        // colourFromRef.
        ui.values[i]->setTextColour(
            colourFromRef(static_cast<uint32_t>(settings.gdi_color_text_value)));
        ui.values[i]->setBackgroundColour(
            colourFromRef(static_cast<uint32_t>(settings.gdi_color_bk_value)));
    }

    ui.fromLabel = new QLabel(host);
    ui.fromLabel->setObjectName(QStringLiteral("ctl1143"));
    ui.fromLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui.fromLabel->setGeometry(du.rect(kFromLabelRect));
    ui.toLabel = new QLabel(host);
    ui.toLabel->setObjectName(QStringLiteral("ctl1144"));
    ui.toLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui.toLabel->setGeometry(du.rect(kToLabelRect));
    // Each tuple holds the address of a member of ui, so writing through *picker fills ui.from and
    // ui.to even though the tuple itself is a copy.
    for (auto [picker, rect, id] :
         {std::tuple{&ui.from, kFromRect, 1141}, std::tuple{&ui.to, kToRect, 1142}}) {
        *picker = new QDateEdit(host);
        (*picker)->setObjectName(QStringLiteral("ctl%1").arg(id));
        (*picker)->setCalendarPopup(true);
        (*picker)->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        (*picker)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        (*picker)->setGeometry(du.rect(rect));
    }

    // The series group receives du so it can place its own children; its own rectangle is set on
    // the next line.
    ui.series = new SeriesChoiceBox(du, texts, host);
    ui.series->setGeometry(du.rect(kSeriesGroupRect));

    ui.errorView = new kv840::EventListView(host);
    ui.errorView->setObjectName(QStringLiteral("ctl1117"));
    ui.errorView->setGeometry(du.rect(kErrorListRect));

    // The texts that do not change.
    window.setWindowTitle(texts.text(row::kDatabaseTitle));
    ui.databaseGroup->setTitle(texts.text(row::kViewerDatabaseGroup));
    for (size_t i = 0; i < 3; ++i) {
        // The three captions use three consecutive text rows, starting at kViewerFirstRecord.
        ui.captions[i]->setText(texts.text(row::kViewerFirstRecord + static_cast<int>(i)));
    }
    ui.dateGroup->setTitle(texts.text(row::kViewerDateFilter));
    ui.fromLabel->setText(texts.text(row::kViewerFrom));
    ui.toLabel->setText(texts.text(row::kViewerTo));
    ui.errorGroup->setTitle(texts.text(row::kViewerErrorList));
    // Returned by value: only the pointers are copied, and the widgets stay owned by the window.
    return ui;
}

} // namespace kv840
