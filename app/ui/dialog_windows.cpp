/*
 * Keeps one Entry per DialogWindow, indexed by the enum value, holding its worker slot, its
 * factory and a guarded pointer to its window. open() either raises the window already open or
 * asks the factory for a new one. A new window is deleted when closed, gets the next handle and
 * marks its slot running until its destroyed signal marks the slot ended.
 */
#include "dialog_windows.h"

namespace kv840 {

DialogWindows::DialogWindows(WorkerSlots& workerSlots, QWidget* owner, Prompts& prompts,
                             const TextSource& texts)
    : QObject(owner), m_owner(owner), m_prompts(prompts), m_texts(texts) {
    entry(DialogWindow::DeviceParameters).slot = &workerSlots.deviceParameters;
    entry(DialogWindow::LoadManagement).slot = &workerSlots.loadManagement;
    entry(DialogWindow::DatabaseViewer).slot = &workerSlots.databaseViewer;
}

DialogWindows::Entry& DialogWindows::entry(DialogWindow which) {
    return m_entries[static_cast<size_t>(which)];
}

const DialogWindows::Entry& DialogWindows::entry(DialogWindow which) const {
    return m_entries[static_cast<size_t>(which)];
}

void DialogWindows::setFactory(DialogWindow which, Factory factory) {
    entry(which).factory = std::move(factory);
}

bool DialogWindows::hasFactory(DialogWindow which) const {
    return static_cast<bool>(entry(which).factory);
}

bool DialogWindows::isOpen(DialogWindow which) const {
    const Entry& e = entry(which);
    // Both conditions must hold: a running slot whose window is already deleted counts as closed,
    // and so does a live window whose slot is not running.
    return e.slot->running() == 1 && !e.window.isNull();
}

QWidget* DialogWindows::window(DialogWindow which) const {
    return entry(which).window.data();
}

void DialogWindows::open(DialogWindow which) {
    Entry& e = entry(which);
    if (isOpen(which)) {
        QWidget* w = e.window.data();
        if (w->isMinimized()) {
            w->showNormal();
        }
        w->raise();
        w->activateWindow();
        return;
    }
    if (!e.factory) {
        return;
    }
    // No value means the user declined, so nothing is shown. A nullptr means the factory failed,
    // and that is reported.
    const std::optional<QWidget*> made = e.factory(m_owner);
    if (!made) {
        return;
    }
    QWidget* w = *made;
    if (w == nullptr) {
        m_prompts.ask(m_owner, messagePrompt(m_texts.text(row::kErrorThreadRun),
                                             m_texts.text(row::kErrorCaption), MessageIcon::Error));
        return;
    }
    // Closing the window destroys it, and its end frees the slot.
    w->setAttribute(Qt::WA_DeleteOnClose);
    e.window = w;
    // Handles start at 1 and rise by one for every window opened, across all three kinds.
    e.slot->setHandle(m_nextHandle++);
    e.slot->setRunning(1);
    WorkerSlot* slot = e.slot;
    connect(w, &QObject::destroyed, this, [slot] { slot->markEnded(); });
    w->show();
    w->raise();
    w->activateWindow();
}

void DialogWindows::destroyWindow(DialogWindow which) {
    Entry& e = entry(which);
    if (QWidget* w = e.window.data()) {
        // The pointer is cleared before delete, so isOpen reports closed at once. The destroyed
        // signal from delete still marks the slot ended.
        e.window.clear();
        w->hide();
        delete w;
    }
}

void DialogWindows::destroyAll() {
    for (DialogWindow which : {DialogWindow::DeviceParameters, DialogWindow::LoadManagement,
                               DialogWindow::DatabaseViewer}) {
        destroyWindow(which);
    }
}

void DialogWindows::closeWindow(DialogWindow which) {
    if (QWidget* w = entry(which).window.data()) {
        // close() goes through the window's own close handling. When the close is accepted,
        // WA_DeleteOnClose then deletes the window.
        w->close();
    }
}

} // namespace kv840
