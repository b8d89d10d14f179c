// The parameters grid's widgets: the tree view with group rows across both
// columns, the delegate that draws and edits the value column, and the
// description area under the list.
#pragma once

#include "param_grid_model.h"

#include <QStyledItemDelegate>
#include <QTreeView>
#include <QWidget>

namespace kv840::params {

class ParamGridView final : public QTreeView {
    Q_OBJECT

public:
    explicit ParamGridView(QWidget* parent = nullptr);
    // Takes the model, spans the group rows, expands every group.
    void setGridModel(ParamGridModel* model);
    // Name column: 80 % of the width.
    void fitColumns();

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void spanGroups();
    ParamGridModel* m_model = nullptr;
};

// Draws values bold and red while their cell is marked changed, greys
// disabled rows, offers the full text as a tooltip where it is cut, and runs
// the commit rule when an edit ends. A refused entry keeps its editor open.
class ParamGridDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    ParamGridDelegate(ParamGridModel& model, RangeMessageSink& sink, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The text of `index` does not fit its cell.
    bool isTruncated(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    static constexpr int kTextMargin = 3;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    ParamGridModel& m_model;
    RangeMessageSink& m_sink;
    // Set while a commit runs (its range message may be up).
    mutable bool m_committing = false;
    mutable CommitResult m_lastResult = CommitResult::Unchanged;
};

// The description area: the selected parameter's name in bold, its range and
// factory default, and its description, word-wrapped. Six text rows high.
class ParamDescriptionPane final : public QWidget {
    Q_OBJECT

public:
    ParamDescriptionPane(const TextSource& texts, const GridColours& colours,
                         QWidget* parent = nullptr);
    // The cell to describe; nullptr clears the area. The cell must outlive the
    // next call or paint.
    void setCell(const ParamCell* cell);
    const ParamCell* cell() const { return m_cell; }
    // The three texts as drawn (name, range line, description).
    QStringList lines() const;

    static constexpr int kRows = 6;
    int preferredHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TextSource& m_texts;
    GridColours m_colours;
    const ParamCell* m_cell = nullptr;
};

} // namespace kv840::params
