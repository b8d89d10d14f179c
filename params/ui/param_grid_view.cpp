/*
 * Shows ParamGridModel as a tree of groups and parameters, with a delegate that paints and edits
 * the value column and a pane that describes the selected cell. An in-place edit ends in
 * setModelData, which commits through the model; a refused value's message is not shown there but
 * sent out through rangeRefused, and m_messagePending then keeps the editor open and drops further
 * commits. The description pane paints the cell's name, range line and word-wrapped description
 * into a fixed number of rows.
 */
#include "param_grid_view.h"

#include "row_format.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QToolTip>

namespace kv840::params {

// ---------------------------------------------------------------- view

ParamGridView::ParamGridView(QWidget* parent) : QTreeView(parent) {
    setObjectName(QStringLiteral("paramGrid"));
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // AnyKeyPressed starts an edit on the current index, but the delegate hands out an editor only
    // for an enabled value cell.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setFrameShape(QFrame::StyledPanel);
    header()->setStretchLastSection(true);
}

void ParamGridView::setGridModel(ParamGridModel* model) {
    m_model = model;
    setModel(model);
    // A reset from setCells clears spans and expansion, so they are set again each time.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { spanGroups(); });
    spanGroups();
}

void ParamGridView::spanGroups() {
    if (m_model == nullptr) {
        return;
    }
    for (int g = 0; g < m_model->rowCount(); ++g) {
        // Spanning lets a group's name run across both columns instead of being cut at the name
        // column.
        setFirstColumnSpanned(g, QModelIndex(), true);
    }
    // All groups stay open; the tree's collapsing is not used to hide parameters.
    expandAll();
    fitColumns();
}

void ParamGridView::fitColumns() {
    // The name column takes 80% of the viewport and the stretched last section takes the rest: a
    // 500 px viewport gives 400 px for names and 100 px for values.
    header()->resizeSection(ParamGridModel::NameColumn, viewport()->width() * 80 / 100);
}

void ParamGridView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    fitColumns();
}

void ParamGridView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    // Group rows take their colour across the whole width, branch area included.
    if (index.data(ParamGridModel::IsGroupRole).toBool()) {
        // Filled before the base drawing, so the branch arrow and the text are painted over it.
        painter->fillRect(option.rect, m_model->colours().groupBackground);
    }
    QTreeView::drawRow(painter, option, index);
}

// ---------------------------------------------------------------- delegate

ParamGridDelegate::ParamGridDelegate(ParamGridModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model) {}

void ParamGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Group rows take their background, text colour and bold font from the model's roles and the
    // style draws them unchanged.
    if (index.data(ParamGridModel::IsGroupRole).toBool()) {
        QStyledItemDelegate::paint(painter, opt, index);
        return;
    }
    const bool enabled = index.data(ParamGridModel::IsEnabledRole).toBool();
    QColor textColour = m_model.colours().text;
    // The grey of a disabled cell replaces the normal text colour for both columns.
    if (!enabled) {
        textColour = m_model.colours().disabledText;
    }
    if (index.column() == ParamGridModel::NameColumn) {
        opt.palette.setColor(QPalette::Text, textColour);
        QStyledItemDelegate::paint(painter, opt, index);
        return;
    }

    // The value: background and selection as the style draws them, the text
    // drawn here so that a changed value shows bold and red.
    const QString text = opt.text;
    // With the text cleared the style draws only the background, selection and focus frame; the
    // text follows by hand.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    QFont font = opt.font;
    // The changed mark takes precedence over selection, so a changed value stays red and bold even
    // in a selected row.
    if (index.data(ParamGridModel::IsChangedRole).toBool()) {
        font.setBold(true);
        textColour = m_model.colours().changedText;
    } else if (opt.state & QStyle::State_Selected) {
        textColour = opt.palette.color(QPalette::HighlightedText);
    }
    // The text keeps kTextMargin on each side and is elided at the right when it does not fit.
    const QRect textRect = opt.rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
    const QFontMetrics metrics(font);
    painter->save();
    painter->setFont(font);
    painter->setPen(textColour);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      metrics.elidedText(text, Qt::ElideRight, textRect.width()));
    painter->restore();
}

QSize ParamGridDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Two extra pixels per row; with uniform row heights the first row's hint sets them all.
    size.setHeight(size.height() + 2);
    return size;
}

bool ParamGridDelegate::isTruncated(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    // Measures the way paint() draws: bold when changed and within the rectangle minus both
    // margins, so the tooltip appears exactly when paint() elides.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QFont font = opt.font;
    if (index.data(ParamGridModel::IsChangedRole).toBool()) {
        font.setBold(true);
    }
    return QFontMetrics(font).horizontalAdvance(opt.text) > opt.rect.width() - 2 * kTextMargin;
}

bool ParamGridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Other help events, the name column and group rows go to the default handling.
    if (event->type() != QEvent::ToolTip || index.column() != ParamGridModel::ValueColumn ||
        index.data(ParamGridModel::IsGroupRole).toBool()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    // A value that fits gets no tooltip and any shown one is hidden; the event is consumed either
    // way.
    if (isTruncated(option, index)) {
        QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view,
                           option.rect);
    } else {
        QToolTip::hideText();
    }
    return true;
}

QWidget* ParamGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex& index) const {
    const ParamCell* cell = m_model.cell(index);
    // No editor for group rows, names or disabled cells, matching what flags() allows.
    if (cell == nullptr || !cell->enabled() || index.column() != ParamGridModel::ValueColumn) {
        return nullptr;
    }
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("valueEditor"));
    editor->setFrame(false);
    return editor;
}

void ParamGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(index.data(Qt::EditRole).toString());
    }
}

void ParamGridDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                     const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line == nullptr) {
        return;
    }
    // While a refusal's message is still to come or up, commits from focus loss or another key are
    // dropped without touching the model, and the Dropped result keeps the editor open.
    if (m_messagePending) {
        // The message of the last refusal is still to come or up.
        m_lastResult = CommitResult::Dropped;
        return;
    }
    // Takes the message text instead of showing it (see the class comment).
    struct Pending final : RangeMessageSink {
        void showRangeMessage(const QString& message) override { text = message; }
        QString text;
    } pending;
    m_lastResult = m_model.commitEdit(index, line->text(), pending);
    if (m_lastResult == CommitResult::Rejected) {
        // Set before the signal, so focus or hide events that its receiver causes on the editor
        // already find it set.
        m_messagePending = true;
        emit rangeRefused(pending.text);
    }
}

bool ParamGridDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor == nullptr) {
        return QStyledItemDelegate::eventFilter(object, event);
    }
    // Swallowing these stops the base filter from committing again or closing the editor while the
    // message is up.
    if (m_messagePending && (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide)) {
        // The range message took the focus; the entry is decided already.
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab ||
            key == Qt::Key_Backtab) {
            // Handlers of commitData may destroy the editor; the guard notices that and nothing
            // more is done with it.
            const QPointer<QWidget> guard(editor);
            emit commitData(editor);
            if (guard.isNull()) {
                return true;
            }
            // After a refusal or a dropped commit the editor stays open with the typed text.
            if (m_lastResult == CommitResult::Rejected || m_lastResult == CommitResult::Dropped) {
                // The typed text stays for the user to correct.
                return true;
            }
            // Tab and Backtab move editing to the next or previous item; Enter and Return just
            // close the editor.
            emit closeEditor(editor, key == Qt::Key_Tab       ? EditNextItem
                                     : key == Qt::Key_Backtab ? EditPreviousItem
                                                              : NoHint);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// ---------------------------------------------------------------- description

ParamDescriptionPane::ParamDescriptionPane(const TextSource& texts, const GridColours& colours,
                                           QWidget* parent)
    : QWidget(parent), m_texts(texts), m_colours(colours) {
    setObjectName(QStringLiteral("paramDescription"));
    // Keeps room for kRows text rows whatever the layout offers.
    setMinimumHeight(preferredHeight());
}

void ParamDescriptionPane::setCell(const ParamCell* cell) {
    // Only the pointer is kept, so the cell must stay alive while it is set here.
    m_cell = cell;
    update();
}

QStringList ParamDescriptionPane::lines() const {
    if (m_cell == nullptr) {
        return {};
    }
    // Three texts: the name, the range line, and the description, which paint() splits at '\n'
    // into paragraphs.
    return {m_cell->name(), m_cell->rangeLine(m_texts), plainLineBreaks(m_cell->description())};
}

int ParamDescriptionPane::preferredHeight() const {
    // Each row takes the font height plus 2 px spacing, and 4 px more cover the 2 px insets at top
    // and bottom: a 13 px font gives 15 px per row plus 4.
    return kRows * (fontMetrics().height() + 2) + 4;
}

void ParamDescriptionPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Background and border are drawn even when no cell is set.
    painter.fillRect(rect(), m_colours.descriptionBackground);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const QStringList texts = lines();
    if (texts.isEmpty()) {
        return;
    }
    // The text area is inset 4 px left and right and 2 px top and bottom.
    const QRect area = rect().adjusted(4, 2, -4, -2);
    if (area.width() <= 0 || area.height() <= 0) {
        return;
    }
    painter.setPen(m_colours.descriptionText);
    int y = area.top();

    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    painter.setFont(bold);
    painter.drawText(QRect(area.left(), y, area.width(), boldMetrics.height()),
                     Qt::AlignLeft | Qt::TextSingleLine,
                     boldMetrics.elidedText(texts[0], Qt::ElideRight, area.width()));
    y += boldMetrics.height() + 2;

    painter.setFont(font());
    const QFontMetrics metrics(font());
    painter.drawText(QRect(area.left(), y, area.width(), metrics.height()),
                     Qt::AlignLeft | Qt::TextSingleLine,
                     metrics.elidedText(texts[1], Qt::ElideRight, area.width()));
    y += metrics.height() + 2;

    // The description, word-wrapped; the last line that fits ends with an
    // ellipsis when text remains.
    const QStringList paragraphs = texts[2].split(u'\n');
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        QTextLayout layout(paragraphs[p], font());
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(area.width());
            // A line that would cross the area's bottom ends the drawing: with bottom 99 and a 13
            // px line, y 90 gives 103 > 100 and stops.
            if (y + metrics.height() > area.bottom() + 1) {
                layout.endLayout();
                return;
            }
            // This is the last line when a further one would not fit: bottom 99, height 13 and y
            // 80 give 106 > 99.
            const bool lastFits = y + 2 * metrics.height() > area.bottom();
            const bool more = line.textStart() + line.textLength() < paragraphs[p].size() ||
                              p + 1 < paragraphs.size();
            if (lastFits && more) {
                // The rest of this paragraph from the line's start and all later paragraphs,
                // joined by spaces, go into that last line, elided to its width.
                QStringList remaining{paragraphs[p].mid(line.textStart())};
                remaining += paragraphs.mid(p + 1);
                painter.drawText(
                    QPoint(area.left(), y + metrics.ascent()),
                    metrics.elidedText(remaining.join(u' '), Qt::ElideRight, area.width()));
                layout.endLayout();
                return;
            }
            // Drawn at the baseline, y plus the ascent, since the point form of drawText places
            // text by baseline.
            painter.drawText(QPoint(area.left(), y + metrics.ascent()),
                             paragraphs[p].mid(line.textStart(), line.textLength()));
            y += metrics.height();
        }
        // Each paragraph gets its own layout, so its lines start on fresh rows below the previous
        // one.
        layout.endLayout();
    }
}

} // namespace kv840::params
