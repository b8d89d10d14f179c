/*
 * Exposes the flat list of parameter cells as a two-level tree: one top-level row per entry of
 * paramGroups(), with that group's cells as children. A child index carries its group number plus
 * one as internal id, and a group row carries zero. cellAt() turns a child back into a flat cell
 * number as the group's firstIndex plus the row. Each change path (setCells, updateCell,
 * changeCells, commitEdit) announces what it changed, so attached views repaint or, after a full
 * reset, rebuild their rows.
 */
#include "param_grid_model.h"

#include <QFont>

namespace kv840::params {
namespace {

// Internal ids: 0 for group rows, group + 1 for the parameters of a group.
constexpr quintptr kGroupRowId = 0;

} // namespace

// Only a reference to the text source is kept, so it must outlive the model.
ParamGridModel::ParamGridModel(const TextSource& texts, QObject* parent)
    : QAbstractItemModel(parent), m_texts(texts) {}

void ParamGridModel::setCells(ParamCells cells) {
    // A full reset makes views drop every index they hold; the grid view listens for modelReset to
    // span and expand the group rows again.
    beginResetModel();
    m_cells = std::move(cells);
    endResetModel();
}

void ParamGridModel::updateCell(std::size_t index, const ParamCell& cell) {
    // An index past the last cell is ignored without a signal.
    if (index >= m_cells.size()) {
        return;
    }
    m_cells[index] = cell;
    // Both columns of the one row are announced, since a change can alter the name's font as well
    // as the value.
    emit dataChanged(cellIndex(index, NameColumn), cellIndex(index, ValueColumn));
}

void ParamGridModel::cellsChanged() {
    // dataChanged needs its two corners to share a parent, so one signal goes out per group rather
    // than one for the whole tree.
    for (int g = 0; g < rowCount(); ++g) {
        const QModelIndex group = groupIndex(g);
        const int rows = rowCount(group);
        // An empty group is skipped because index(-1, ...) would be invalid.
        if (rows > 0) {
            emit dataChanged(index(0, NameColumn, group), index(rows - 1, ValueColumn, group));
        }
    }
}

QModelIndex ParamGridModel::cellIndex(std::size_t cell, int column) const {
    if (cell >= m_cells.size()) {
        return {};
    }
    // The row is the cell's position inside its group: a group with firstIndex 10 puts cell 12 at
    // row 2, with internal id group + 1.
    const int group = m_cells[cell].def().group;
    const int row =
        static_cast<int>(cell) - paramGroups()[static_cast<std::size_t>(group)].firstIndex;
    return createIndex(row, column, static_cast<quintptr>(group + 1));
}

QModelIndex ParamGridModel::groupIndex(int group) const {
    return index(group, NameColumn);
}

int ParamGridModel::cellAt(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() == kGroupRowId) {
        return -1;
    }
    // Internal id minus one is the group: id 3 is group 2, so row 4 of a group with firstIndex 20
    // is cell 24.
    const auto& group = paramGroups()[static_cast<std::size_t>(index.internalId() - 1)];
    const int cell = group.firstIndex + index.row();
    // The group table may describe more rows than the cells loaded, so cells past the end map to
    // -1.
    return cell < static_cast<int>(m_cells.size()) ? cell : -1;
}

const ParamCell* ParamGridModel::cell(const QModelIndex& index) const {
    const int at = cellAt(index);
    return at < 0 ? nullptr : &m_cells[static_cast<std::size_t>(at)];
}

CommitResult ParamGridModel::commitEdit(const QModelIndex& index, const QString& text,
                                        RangeMessageSink& sink) {
    const int at = cellAt(index);
    // Disabled cells and group rows never take an edit and report Unchanged.
    if (at < 0 || !m_cells[static_cast<std::size_t>(at)].enabled()) {
        return CommitResult::Unchanged;
    }
    const CommitResult result =
        m_cells[static_cast<std::size_t>(at)].commitEdit(text, m_texts, sink);
    // Only a stored value is redrawn; other results leave the cell as it was shown.
    if (result == CommitResult::Stored) {
        emit dataChanged(cellIndex(static_cast<std::size_t>(at), NameColumn),
                         cellIndex(static_cast<std::size_t>(at), ValueColumn));
    }
    return result;
}

QModelIndex ParamGridModel::index(int row, int column, const QModelIndex& parent) const {
    // Rows are checked against rowCount(parent), so a row beyond a group's count yields an invalid
    // index.
    if (column < 0 || column >= ColumnCount || row < 0 || row >= rowCount(parent)) {
        return {};
    }
    if (!parent.isValid()) {
        return createIndex(row, column, kGroupRowId);
    }
    // A child's internal id records its parent's row plus one, which parent() reads back.
    return createIndex(row, column, static_cast<quintptr>(parent.row() + 1));
}

QModelIndex ParamGridModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kGroupRowId) {
        return {};
    }
    // The parent is always the group row in the name column, matching what index() hands out for
    // top-level rows.
    return createIndex(static_cast<int>(child.internalId() - 1), NameColumn, kGroupRowId);
}

int ParamGridModel::rowCount(const QModelIndex& parent) const {
    // With no cells loaded the tree has no rows at all, not even empty groups.
    if (m_cells.empty()) {
        return 0;
    }
    if (!parent.isValid()) {
        return static_cast<int>(paramGroups().size());
    }
    // Only the name-column index of a group row has children; parameter rows and a group row's
    // value column report none.
    if (parent.internalId() != kGroupRowId || parent.column() != NameColumn) {
        return 0;
    }
    return paramGroups()[static_cast<std::size_t>(parent.row())].count;
}

int ParamGridModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

QVariant ParamGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    if (index.internalId() == kGroupRowId) {
        switch (role) {
        case Qt::DisplayRole:
            // A group shows its name only in the name column; the view spans that column across
            // the row.
            return index.column() == NameColumn
                       ? m_texts.text(paramGroups()[static_cast<std::size_t>(index.row())].textRow)
                       : QVariant();
        case Qt::BackgroundRole:
            return m_colours.groupBackground;
        case Qt::ForegroundRole:
            return m_colours.groupText;
        case Qt::FontRole: {
            QFont font;
            font.setBold(true);
            return font;
        }
        case IsGroupRole:
            return true;
        default:
            return {};
        }
    }
    const ParamCell* c = cell(index);
    if (c == nullptr) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Display and edit give the same formatted text, so an editor starts from what the grid
        // shows.
        return index.column() == NameColumn ? c->name() : c->FormatValue();
    case Qt::FontRole: {
        // The grid marks a value other than the factory default in bold.
        QFont font;
        font.setBold(c->differsFromDefault());
        return font;
    }
    case IsGroupRole:
        return false;
    case IsChangedRole:
        return c->IsChanged();
    case IsEnabledRole:
        return c->enabled();
    default:
        return {};
    }
}

Qt::ItemFlags ParamGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const ParamCell* c = cell(index);
    // Only the value column of an enabled parameter is editable; names and group rows can be
    // selected but not edited.
    if (c != nullptr && c->enabled() && index.column() == ValueColumn) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

} // namespace kv840::params
