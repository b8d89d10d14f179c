// The main window's event list (control 1063): a view over the event list
// model of the core, drawn row by row: active rows in their event's colour
// with an icon, the newest active event on top, then the other active ones,
// then the past events from the most recent down. Two columns: the event text
// (70 % of the width) and the time it was raised (27 %), no header.
//
// The view paints from a copy of the rows taken on the user-interface thread
// whenever the model reports a change, so a change made elsewhere (the
// disconnect sequence empties the list on its own thread) never pulls rows
// out from under a paint.
#pragma once

#include "event_list.h"

#include <QAbstractTableModel>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTableView>
#include <vector>

namespace kv840 {

class EventListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { TextColumn = 0, TimeColumn = 1, ColumnCount = 2 };
    enum Role { ActiveRole = Qt::UserRole + 1, RowColourRole, CodeRole };

    explicit EventListModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Takes the rows of `events` in display order.
    void resync(const CListErrors& events);
    const CListDataItem& item(int viewRow) const { return m_rows[static_cast<size_t>(viewRow)]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<CListDataItem> m_rows;
};

// Draws one cell of a row: the row's background (its colour while active, the
// selection colour when selected in a focused list, else the list's own), the
// icon of an active row, the text in black on one line with an ellipsis.
class EventRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit EventRowDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPixmap m_icon;
};

} // namespace kv840

namespace kv840 {

class EventListView : public QTableView {
    Q_OBJECT

public:
    static constexpr QColor kBackground{191, 193, 255};

    explicit EventListView(QWidget* parent = nullptr);
    ~EventListView() override;

    // Shows `events` from now on; the model reports its changes to the view.
    void attach(kv840::CListErrors& events);
    // Stops listening; the owner calls it before the list goes away.
    void detach();
    // Column widths from the client width.
    void SetupColumns();
    kv840::EventListModel& model() { return m_model; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void resync();

    kv840::EventListModel m_model;
    kv840::CListErrors* m_events = nullptr;
};

} // namespace kv840
