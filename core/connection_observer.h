// What the connection needs of whoever runs it besides its published state
// (connection_state.h): message boxes and questions, and the pauses of its
// sequences. The main window in the program, a recording fake in the tests, a
// console in the command-line tool. The connection names no window: it asks
// with a null owner, and the implementation puts the box over its own window.
// Every call comes from the thread that called into the connection.
#pragma once

#include "prompts.h"

#include <chrono>

namespace kv840 {

class ConnectionObserver : public Prompts {
public:
    // The connect and disconnect sequences' pauses, also the steps of waiting
    // for the windows that use the link to close. A window keeps painting and
    // serving queued calls while it waits; tests need not wait at all.
    virtual void pause(std::chrono::milliseconds duration) = 0;
};

// For a connection run without a window (the command-line tool, long test
// runs): no pauses; the messages and questions are left to the subclass.
class WindowlessObserver : public ConnectionObserver {
public:
    void pause(std::chrono::milliseconds) override {}
};

} // namespace kv840
