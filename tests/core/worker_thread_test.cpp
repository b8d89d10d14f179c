// WorkerThread: what every window's worker relies on. Answers come back on
// the owner's thread in request order, a stale answer is recognisable by its
// id, a cancel ends a running request between its steps (and wakes one that
// waits), and an owner destroyed while a request runs joins the thread and
// receives nothing afterwards.
#include "worker_thread.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QtCore/qtestsupport_core.h>
#include <atomic>
#include <gtest/gtest.h>
#include <vector>

namespace kv840 {
namespace {

constexpr int kWait = 20000; // generous: the machine is shared

// Runs requests of `count` steps. Step k (from 0) goes only once the test has
// opened k + 1 steps; the worker checks the cancel flag between steps.
class StepWorker final : public QObject {
    Q_OBJECT

public:
    StepWorker(const CancelFlag& cancel, std::atomic<bool>& destroyed)
        : m_cancel(cancel), m_destroyed(destroyed) {}
    ~StepWorker() override { m_destroyed.store(true); }

    void run(int id, int count) {
        m_thread.store(QThread::currentThread());
        int done = 0;
        for (int step = 0; step < count && !m_cancel.cancelled(id); ++step) {
            if (!m_cancel.waitUntil(id, [&] { return m_open > step; })) {
                break; // cancelled while waiting
            }
            ++m_steps;
            ++done;
            emit stepDone(id, step);
        }
        emit finished(id, done);
    }
    // Any thread.
    void open(int steps) {
        m_cancel.update([&] { m_open = steps; });
    }
    int steps() const { return m_steps.load(); }
    QThread* thread() const { return m_thread.load(); }

signals:
    void stepDone(int id, int step);
    void finished(int id, int steps);

private:
    const CancelFlag& m_cancel;
    std::atomic<bool>& m_destroyed;
    int m_open = 0; // under m_cancel's lock
    std::atomic<int> m_steps{0};
    std::atomic<QThread*> m_thread{nullptr};
};

struct Answer {
    int id;
    int steps;
    bool current;
    bool onOwnerThread;
};

// An owner as a window is one: the worker's answers connected with itself as
// context, the WorkerThread its last member.
class Owner final : public QObject {
public:
    Owner(std::atomic<bool>& workerDestroyed, std::vector<Answer>* log, int* received = nullptr)
        : m_work(QStringLiteral("test worker"), workerDestroyed), m_log(log), m_received(received) {
        connect(&m_work.worker(), &StepWorker::finished, this, [this](int id, int steps) {
            if (m_received != nullptr) {
                ++*m_received;
            }
            if (m_log != nullptr) {
                m_log->push_back(
                    {id, steps, m_work.isCurrent(id), QThread::currentThread() == thread()});
            }
        });
    }
    int run(int count) {
        return m_work.post([count](StepWorker& worker, int id) { worker.run(id, count); });
    }

    WorkerThread<StepWorker> m_work;

private:
    std::vector<Answer>* m_log;
    int* m_received;
};

TEST(WorkerThread, AnswersComeBackOnTheOwnersThreadInOrderAndOnlyTheLatestIsCurrent) {
    std::atomic<bool> destroyed{false};
    std::vector<Answer> log;
    Owner owner(destroyed, &log);
    owner.m_work.worker().open(100);

    const int first = owner.run(1);
    const int second = owner.run(2);
    const int third = owner.run(3);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() == 3; }, kWait));

    ASSERT_NE(owner.m_work.worker().thread(), nullptr);
    EXPECT_NE(owner.m_work.worker().thread(), QThread::currentThread());
    const std::vector<std::pair<int, int>> expected{{first, 1}, {second, 2}, {third, 3}};
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].id, expected[i].first);
        EXPECT_EQ(log[i].steps, expected[i].second);
        EXPECT_TRUE(log[i].onOwnerThread);
        // Superseded answers are stale; the owner drops them by id.
        EXPECT_EQ(log[i].current, i == 2);
    }
}

TEST(WorkerThread, StaleAnswerOfAnOlderRequestIsNotCurrent) {
    std::atomic<bool> destroyed{false};
    std::vector<Answer> log;
    Owner owner(destroyed, &log);
    StepWorker& worker = owner.m_work.worker();
    // The first request is under way when the second is posted; it finishes
    // (not cancelled), but its answer arrives after the owner moved on.
    const int older = owner.run(2);
    worker.open(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker.steps() == 1; }, kWait));
    const int newer = owner.run(1);
    worker.open(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() == 2; }, kWait));

    EXPECT_EQ(log[0].id, older);
    EXPECT_EQ(log[0].steps, 2);
    EXPECT_FALSE(log[0].current);
    EXPECT_EQ(log[1].id, newer);
    EXPECT_TRUE(log[1].current);
}

TEST(WorkerThread, CancelEndsTheRunningRequestBetweenStepsAndSparesLaterOnes) {
    std::atomic<bool> destroyed{false};
    std::vector<Answer> log;
    Owner owner(destroyed, &log);
    StepWorker& worker = owner.m_work.worker();
    const int cancelled = owner.run(10);
    worker.open(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker.steps() == 2; }, kWait));

    owner.m_work.cancel();
    EXPECT_FALSE(owner.m_work.isCurrent(cancelled));
    EXPECT_TRUE(owner.m_work.cancelFlag().cancelled(cancelled));
    // Opening every step now must not let the cancelled request go on.
    worker.open(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() == 1; }, kWait));
    EXPECT_EQ(log[0].id, cancelled);
    EXPECT_EQ(log[0].steps, 2);
    EXPECT_FALSE(log[0].current);

    const int later = owner.run(3);
    EXPECT_FALSE(owner.m_work.cancelFlag().cancelled(later));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() == 2; }, kWait));
    EXPECT_EQ(log[1].steps, 3);
    EXPECT_TRUE(log[1].current);
}

TEST(WorkerThread, CancelWakesARequestWaitingForItsOwner) {
    std::atomic<bool> destroyed{false};
    std::vector<Answer> log;
    Owner owner(destroyed, &log);
    const int id = owner.run(1); // waits for a step that is never opened
    QTest::qWait(50);
    EXPECT_TRUE(log.empty());
    owner.m_work.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() == 1; }, kWait));
    EXPECT_EQ(log[0].id, id);
    EXPECT_EQ(log[0].steps, 0);
}

TEST(WorkerThread, OwnerDestroyedWhileARequestRunsJoinsAndReceivesNothing) {
    std::atomic<bool> destroyed{false};
    int received = 0;
    {
        Owner owner(destroyed, nullptr, &received);
        StepWorker& worker = owner.m_work.worker();
        owner.run(10);
        owner.run(10); // queued behind the first, cancelled with it
        worker.open(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return worker.steps() == 1; }, kWait));
    }
    // The destructor returned only after the thread ended and took the worker.
    EXPECT_TRUE(destroyed.load());
    // The cancelled request answered while its owner went; that answer went
    // with the owner instead of running on a destroyed object.
    QTest::qWait(100);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(received, 0);
}

} // namespace
} // namespace kv840

int main(int argc, char** argv) {
    // Answers come back through the event loop.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "worker_thread_test.moc"
