// The windows that run beside the main window without blocking it: device
// parameters (button 1001), load management (1055) and the database viewer
// (1074). Each has a worker slot that tells whether its window is open; a
// second press of its button brings the open window to the front instead of
// opening another.
//
// The windows themselves are made by factories that their subsystems
// register; a window without a factory cannot be opened yet, and its button
// does nothing beyond asking.
#pragma once

#include "live_state.h"
#include "prompts.h"
#include "text_source.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

namespace kv840 {

enum class DialogWindow { DeviceParameters, LoadManagement, DatabaseViewer };

class DialogWindows final : public QObject {
    Q_OBJECT

public:
    // Makes the window (top-level); nullptr when it cannot, which is reported,
    // and no value when the user declined a question the factory asked first
    // (nothing to report).
    using Factory = std::function<std::optional<QWidget*>(QWidget* owner)>;

    DialogWindows(WorkerSlots& workerSlots, QWidget* owner, Prompts& prompts,
                  const TextSource& texts);

    void setFactory(DialogWindow which, Factory factory);
    bool hasFactory(DialogWindow which) const;

    // The button: raises the open window, else opens a new one. A factory that
    // makes no window is reported as "Error thread run.".
    void open(DialogWindow which);
    bool isOpen(DialogWindow which) const;
    QWidget* window(DialogWindow which) const;
    // Destroys the open window at once (disconnecting).
    void destroyWindow(DialogWindow which);
    // Destroys every open window (the owner is going away).
    void destroyAll();
    // Asks the open window to close, as its close box would (leaving the program).
    void closeWindow(DialogWindow which);

private:
    struct Entry {
        WorkerSlot* slot = nullptr;
        Factory factory;
        QPointer<QWidget> window;
    };
    Entry& entry(DialogWindow which);
    const Entry& entry(DialogWindow which) const;

    std::array<Entry, 3> m_entries;
    QWidget* m_owner;
    Prompts& m_prompts;
    const TextSource& m_texts;
    int64_t m_nextHandle = 1;
};

} // namespace kv840
