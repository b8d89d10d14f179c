/*
 * Keeps the core's event list at one remove: attach installs a row-count listener that brings
 * resync onto the view's own thread, where EventListModel copies every display row and resets
 * itself. The delegate paints cells only from that copy. detach removes the listener and runs from
 * the destructor, so the core stops calling into the view before it is destroyed. Column widths
 * are recomputed as shares of the viewport on each resize.
 */
#include "event_list_view.h"

#include "colour_ref.h"
#include "kv840_icons.h"
#include "svg_pixmap.h"

#include <QHeaderView>
#include <QPainter>

namespace {

constexpr int kIconSide = 16;
constexpr int kTextColumnPercent = 70;
constexpr int kTimeColumnPercent = 27;

} // namespace

namespace kv840 {
void EventListModel::resync(const CListErrors& events) {
    // The rows change only between beginResetModel and endResetModel, so attached views never see
    // old and new rows mixed.
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(static_cast<size_t>(events.rowCount()));
    for (int r = 0; r < events.rowCount(); ++r) {
        m_rows.push_back(events.displayRow(r));
    }
    endResetModel();
}

int EventListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: items have no children, so any valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int EventListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant EventListModel::data(const QModelIndex& index, int role) const {
    // Rows past the copy give an empty value; a valid index never has a negative row.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const CListDataItem& row = item(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // Any column other than the text column shows the time.
        return index.column() == TextColumn ? row.text : row.timeText;
    case Qt::TextAlignmentRole:
        return index.column() == TextColumn
                   ? QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter))
                   : QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    case ActiveRole:
        return row.active != 0;
    case RowColourRole:
        return colourFromRef(row.colour);
    case CodeRole:
        return row.code;
    default:
        return {};
    }
}

// The icon is loaded once at 16 x 16 and shared by every row.
EventRowDelegate::EventRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent),
      m_icon(loadPicture(QString::fromLatin1(icons::kEventActive), QSize(kIconSide, kIconSide))) {}

void EventRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const bool active = index.data(EventListModel::ActiveRole).toBool();
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const bool listFocused = view != nullptr && view->hasFocus();
    // Precedence: an active row's own colour, then the highlight only while selected in a focused
    // list, else the Base colour, which the view sets to kBackground.
    QColor background = option.palette.color(QPalette::Base);
    if (active) {
        background = index.data(EventListModel::RowColourRole).value<QColor>();
    } else if ((option.state & QStyle::State_Selected) != 0 && listFocused) {
        background = option.palette.color(QPalette::Highlight);
    }
    painter->save();
    painter->fillRect(option.rect, background);

    QRect textRect = option.rect.adjusted(3, 0, -3, 0);
    if (index.column() == EventListModel::TextColumn) {
        // The icon slot is kept on inactive rows too, so texts line up; for a cell starting at x 0
        // the icon spans 2 to 17 and the text starts at 22.
        const QRect iconRect(option.rect.left() + 2,
                             option.rect.top() + (option.rect.height() - kIconSide) / 2, kIconSide,
                             kIconSide);
        if (active && !m_icon.isNull()) {
            painter->drawPixmap(iconRect, m_icon);
        }
        textRect.setLeft(iconRect.right() + 5);
    }
    const auto alignment = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    const QString text = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                       Qt::ElideRight, textRect.width());
    painter->setPen(Qt::black);
    painter->drawText(textRect, static_cast<int>(alignment | Qt::TextSingleLine), text);

    // Drawn for the view's current row, which need not be selected; the rectangle is pulled in one
    // pixel so its lines stay inside the cell.
    if (listFocused && view->currentIndex().row() == index.row()) {
        // One focus rectangle around the whole row: its top and bottom in every
        // cell, its ends in the first and last column.
        painter->setPen(QPen(Qt::black, 1, Qt::DotLine));
        const QRect r = option.rect.adjusted(0, 0, -1, -1);
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        if (index.column() == 0) {
            painter->drawLine(r.topLeft(), r.bottomLeft());
        }
        if (index.column() == index.model()->columnCount() - 1) {
            painter->drawLine(r.topRight(), r.bottomRight());
        }
    }
    painter->restore();
}

QSize EventRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // At least the 16-pixel icon plus 4 pixels.
    size.setHeight(std::max(size.height(), kIconSide + 4));
    return size;
}

} // namespace kv840

namespace kv840 {

EventListView::EventListView(QWidget* parent) : QTableView(parent) {
    setObjectName(QStringLiteral("ctl1063"));
    setModel(&m_model);
    setItemDelegate(new kv840::EventRowDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The same minimum row height, fixed so rows keep one height.
    verticalHeader()->setDefaultSectionSize(std::max(fontMetrics().height() + 4, kIconSide + 4));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, kBackground);
    pal.setColor(QPalette::Window, kBackground);
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);
    SetupColumns();
}

EventListView::~EventListView() {
    detach();
}

void EventListView::detach() {
    if (m_events != nullptr) {
        m_events->setRowCountListener(nullptr);
        m_events = nullptr;
    }
}

void EventListView::attach(kv840::CListErrors& events) {
    // Detaching first stops the previous list from notifying this view.
    detach();
    m_events = &events;
    // Told on the thread that changed the list; the copy is always taken on ours.
    events.setRowCountListener([this](int) {
        // The count passed in is ignored; every notice copies the whole list. With AutoConnection
        // the call runs at once on the view's thread and is queued from any other, and Qt drops a
        // queued call if the view is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { resync(); }, Qt::AutoConnection);
    });
    resync();
}

void EventListView::resync() {
    if (m_events != nullptr) {
        m_model.resync(*m_events);
    }
}

void EventListView::SetupColumns() {
    const int width = viewport()->width();
    // The shares sum to 97 %: a 400-pixel viewport gives 280 and 108 pixels.
    setColumnWidth(kv840::EventListModel::TextColumn, width * kTextColumnPercent / 100);
    setColumnWidth(kv840::EventListModel::TimeColumn, width * kTimeColumnPercent / 100);
}

void EventListView::resizeEvent(QResizeEvent* event) {
    // The base class runs first so viewport() already has the new width.
    QTableView::resizeEvent(event);
    SetupColumns();
}

} // namespace kv840
