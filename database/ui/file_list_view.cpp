/*
 * A read-only table with three columns, refilled as a whole by setRows. Rows are told apart only
 * by the text in column 0. Column widths are recomputed from the viewport's width on every resize.
 */
#include "file_list_view.h"

#include "viewer_commands.h"

#include <QHeaderView>

namespace kv840 {
namespace {

// Each column's share of the viewport width; integer division rounds each width down.
constexpr std::array<int, 3> kColumnPercent{43, 25, 25};

} // namespace

FileListView::FileListView(const TextSource& texts, QWidget* parent) : QTableWidget(parent) {
    setObjectName(QStringLiteral("ctl1111"));
    setColumnCount(3);
    // The three headers are three consecutive text rows, starting at kViewerFileName.
    setHorizontalHeaderLabels({texts.text(row::kViewerFileName),
                               texts.text(row::kViewerFileName + 1),
                               texts.text(row::kViewerFileName + 2)});
    verticalHeader()->hide();
    // Rows are exactly as tall as the font plus 4 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
}

void FileListView::setRows(const std::vector<DatabaseFileRow>& rows) {
    // clearContents deletes the old items before the row count changes.
    clearContents();
    setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rowCount(); ++r) {
        const DatabaseFileRow& file = rows[static_cast<size_t>(r)];
        setItem(r, 0, new QTableWidgetItem(file.name));
        setItem(r, 1, new QTableWidgetItem(file.created));
        setItem(r, 2, new QTableWidgetItem(file.size));
    }
    // After a refill nothing is current or selected, so selectedRow returns -1 until the user
    // picks a row.
    setCurrentCell(-1, -1);
    clearSelection();
}

// A row without an item, or one out of range, gives an empty name.
QString FileListView::rowName(int row) const {
    const QTableWidgetItem* cell = item(row, 0);
    return cell != nullptr ? cell->text() : QString();
}

int FileListView::selectedRow() const {
    const QList<QTableWidgetItem*> selected = selectedItems();
    // Selection is single and covers whole rows, so the first selected item's row is the selected
    // row.
    return selected.isEmpty() ? -1 : selected.first()->row();
}

void FileListView::SetupColumns() {
    const int width = viewport()->width();
    for (int c = 0; c < columnCount(); ++c) {
        // For a viewport 400 pixels wide, the widths are 172, 100 and 100.
        setColumnWidth(c, width * kColumnPercent[static_cast<size_t>(c)] / 100);
    }
}

void FileListView::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    // The base class runs first so the viewport already has its new width.
    SetupColumns();
}

} // namespace kv840
