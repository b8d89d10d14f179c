// The viewer's file list: one row per database file with its name, creation
// date and size, full-row single selection, grid lines; the columns take 43,
// 25 and 25 % of the list's width. A row is known by its name.
#pragma once

#include "text_source.h"
#include "viewer_data.h"

#include <QTableWidget>
#include <vector>

namespace kv840 {

class FileListView final : public QTableWidget {
    Q_OBJECT

public:
    explicit FileListView(const TextSource& texts, QWidget* parent = nullptr);

    void setRows(const std::vector<DatabaseFileRow>& rows);
    QString rowName(int row) const;
    // The selected row, -1 when none.
    int selectedRow() const;
    void SetupColumns();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace kv840
