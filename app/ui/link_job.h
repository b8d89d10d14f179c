// The connect, disconnect and close sequences run off the window's thread:
// they pause, wait for workers and ask the user through blocking calls back
// into the window, which must keep painting meanwhile. One sequence at a
// time; the window keeps the id of the one under way.
#pragma once

#include <QObject>
#include <functional>

namespace kv840 {

class LinkJobWorker final : public QObject {
    Q_OBJECT

public:
    // Worker's thread: runs `job` and answers with its result.
    void run(int id, const std::function<bool()>& job) { emit finished(id, job()); }

signals:
    void finished(int id, bool result);
};

} // namespace kv840
