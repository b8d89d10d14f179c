// db-crash-logger DB_PATH: logs into DB_PATH against an in-process simulator,
// as the program does, until it is killed. Time runs a hundred times faster
// for the logger, so "db_dwTime" = 1 gives a row every 10 ms. After each row
// is committed it prints "row <rowid>" and flushes, so a test that kills the
// process knows which rows must have survived.
#include "db_logger.h"
#include "device_link.h"
#include "kv840sim/simulator.h"
#include "language.h"
#include "language_texts.h"
#include "lum_io.h"
#include "measurement_db.h"
#include "modbus_reader.h"
#include "poll_loop.h"

#include <QString>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using namespace kv840;

// Steady time, scaled.
class FastClock final : public Clock {
public:
    uint32_t tickMs() override { return SystemClock::instance().tickMs() * kSpeed; }
    LocalDateTime localNow() override { return SystemClock::instance().localNow(); }
    void sleepMs(uint32_t ms) override { SystemClock::instance().sleepMs(ms); }

    static constexpr uint32_t kSpeed = 100;
};

class PrintingObserver final : public DBLoggerObserver {
public:
    void loggerStateChanged(const LoggerNotice& notice) override {
        std::printf("state %d\n", static_cast<int>(notice.state));
        std::fflush(stdout);
    }
    void loggerMessage(const DBMessage& message, std::shared_ptr<MessageAck> ack) override {
        std::fprintf(stderr, "message %d: %s\n", message.textRow,
                     message.text.toUtf8().constData());
        ack->acknowledge();
    }
    void loggerRowStored(int result, int64_t rowId) override {
        if (result == db::kOk) {
            std::printf("row %lld\n", static_cast<long long>(rowId));
            std::fflush(stdout);
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DB_PATH\n", argv[0]);
        return 2;
    }
    kv840sim::Simulator sim;
    if (!sim.startTcp()) {
        std::fprintf(stderr, "simulator: %s\n", sim.lastError().c_str());
        return 1;
    }
    DLL_SetIOTimeout(500);
    const std::wstring address = L"127.0.0.1";
    if (TCP_Open(address.c_str(), sim.tcpPort()) != 0) {
        std::fprintf(stderr, "cannot connect to the simulator\n");
        return 1;
    }

    CLanguage language;
    language.chooseLanguage(kLanguageEnglish);
    const LanguageTexts texts(language);
    CAppSettings settings;
    settings.setDefaults();
    settings.db_bEnable = 1;
    settings.db_dwTime = 1;
    settings.db_new_path = QString::fromLocal8Bit(argv[1]);

    LiveState live;
    live.deviceId.store(2);
    live.firmware.store(55);
    WorkerSlot poller;
    LumIoLink lumIoLink;
    PollLoop pollLoop(live.pollTable, live.pollStatus, lumIoLink, SystemClock::instance());
    startWorker(poller, [&](WorkerSlot& slot) { pollLoop.run(slot, {1, 3}); });

    FastClock clock;
    PrintingObserver observer;
    DBLoggerThread logger(settings, live, texts, observer, clock);
    WorkerSlot slot;
    if (!startWorker(slot, logger.body())) {
        std::fprintf(stderr, "logger did not start\n");
        return 1;
    }
    // Runs until killed.
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}
