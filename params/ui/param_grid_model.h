// The parameters grid as a tree model: the seven groups of the map at the top
// level, their parameters below, two columns (name, value). The model owns the
// cells; the delegate edits them through commitEdit().
#pragma once

#include "param_cell.h"
#include "text_source.h"

#include <QAbstractItemModel>
#include <QColor>

namespace kv840::params {

// The grid's colours.
struct GridColours {
    QColor background{242, 250, 255};
    QColor text{3, 75, 155};
    QColor groupBackground{200, 236, 209};
    QColor groupText{0, 0, 0};
    QColor descriptionBackground{242, 250, 255};
    QColor descriptionText{3, 75, 155};
    QColor changedText{255, 0, 0};
    QColor disabledText{128, 128, 128};
};

class ParamGridModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Column { NameColumn = 0, ValueColumn = 1, ColumnCount = 2 };
    // Roles beyond Qt's: whether a row is a group, whether a cell carries the
    // changed mark, whether it is enabled.
    enum Role { IsGroupRole = Qt::UserRole + 1, IsChangedRole, IsEnabledRole };

    explicit ParamGridModel(const TextSource& texts, QObject* parent = nullptr);

    // Replaces every cell (the map's rows in grid order).
    void setCells(ParamCells cells);
    const ParamCells& cells() const { return m_cells; }
    // Replaces one cell with a copy that a worker changed, and redraws it.
    void updateCell(std::size_t index, const ParamCell& cell);
    // Runs `change` over the cells, then redraws them all.
    template <typename Change>
    void changeCells(Change change) {
        change(m_cells);
        cellsChanged();
    }

    QModelIndex cellIndex(std::size_t cell, int column = ValueColumn) const;
    QModelIndex groupIndex(int group) const;
    // Index into cells() of a parameter row; -1 for group rows.
    int cellAt(const QModelIndex& index) const;
    const ParamCell* cell(const QModelIndex& index) const;

    // An in-place edit ends with `text` (see ParamCell::commitEdit); redraws the cell.
    CommitResult commitEdit(const QModelIndex& index, const QString& text, RangeMessageSink& sink);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const GridColours& colours() const { return m_colours; }

private:
    void cellsChanged();

    const TextSource& m_texts;
    ParamCells m_cells;
    GridColours m_colours;
};

} // namespace kv840::params
