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
//
// The range message of a refused entry is not shown from inside the commit:
// the commit runs deep in the view's own code, and the window may be destroyed
// while a message is up (the connection closes). rangeRefused() hands the text
// to the window, which shows it from the event loop, queued, and reports its
// end with rangeMessageClosed(). Until then further commits of the editor are
// ignored, so the focus the message takes cannot commit the entry again.
class ParamGridDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ParamGridDelegate(ParamGridModel& model, QObject* parent = nullptr);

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

    // The window has shown the message of the last refusal and closed it.
    void rangeMessageClosed() { m_messagePending = false; }
    bool rangeMessagePending() const { return m_messagePending; }

signals:
    // An entry was refused; `text` is the range message to show.
    void rangeRefused(const QString& text) const;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    ParamGridModel& m_model;
    // From a refusal until the window has closed its message.
    mutable bool m_messagePending = false;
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
