// kv840-probe: a command-line check of the connection core. Connects through
// lum_io (to a simulator started in this process unless a port is given),
// identifies the device, prints the poll table and poll rate once a second for
// a few seconds and disconnects.
//
//   kv840-probe [--seconds N] [--udp] [--baud B] [--host A.B.C.D --port P] [--serial PATH]
//
// --baud makes the in-process simulator take as long as a serial line of that
// speed (8 data bits, no parity, 2 stop bits) would.

#include "app_settings.h"
#include "connection_manager.h"
#include "kv840sim/simulator.h"
#include "language.h"
#include "language_texts.h"
#include "panel_model.h"
#include "startup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace kv840;

// The flush shows each line at once, even when output is piped.
void print(const QString& text) {
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// Prints what the window would show while connecting and disconnecting.
class ConsoleObserver final : public ConnectionObserver {
public:
    void showMessage(const QString& text, const QString& caption, MessageIcon) override {
        print(QString("[message] %1: %2").arg(caption, text));
    }
    // Always answers Yes, so any question asked during a run goes ahead.
    bool askYesNo(const QString& text, const QString&, MessageIcon, bool) override {
        print(QString("[question] %1 -> Yes").arg(text));
        return true;
    }
    void showProgressWindow(const QString& caption) override {
        print(QString("[progress window] %1").arg(caption));
    }
    void setProgressText(const QString& text) override {
        print(QString("[progress] %1").arg(text));
    }
    void destroyProgressWindow() override { print("[progress window closed]"); }
    // Pauses really sleep, so ConnectionManager's step pauses take real time here.
    void pause(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
    void setConnectButtonText(const QString& text) override {
        print(QString("[button 1000] %1").arg(text));
    }
    // Window-only calls have nothing to print and do nothing.
    void setSettingsButtonEnabled(bool) override {}
    void setLoadManagementButtonEnabled(bool) override {}
    void showLinkIcon(LinkIcon) override {}
    void setChannelCaption(int, const QString&) override {}
    void startTrends() override {}
    void stopTrends() override {}
    void destroyDialogWindow(DialogWindow, const QString&) override {}
    void refreshDisplayNow() override {}
    void displayTick() override {}
};

int argInt(const char* text) {
    // Text that is not a number yields 0. For --port that means the in-process simulator is used
    // after all.
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 5;
    bool udp = false;
    std::string host = "127.0.0.1";
    int port = 0;
    int baud = 0;
    std::string serial;
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value but comes last falls through to the usage error.
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
            seconds = argInt(argv[++i]);
        } else if (std::strcmp(argv[i], "--udp") == 0) {
            udp = true;
        } else if (std::strcmp(argv[i], "--baud") == 0 && hasValue) {
            baud = argInt(argv[++i]);
        } else if (std::strcmp(argv[i], "--host") == 0 && hasValue) {
            host = argv[++i];
        } else if (std::strcmp(argv[i], "--port") == 0 && hasValue) {
            port = argInt(argv[++i]);
        } else if (std::strcmp(argv[i], "--serial") == 0 && hasValue) {
            serial = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--seconds N] [--udp] [--baud B] [--host A.B.C.D --port P] "
                         "[--serial PATH]\n",
                         argv[0]);
            return 2;
        }
    }

    std::unique_ptr<kv840sim::Simulator> simulator;
    // The simulator runs only when neither a port nor a serial path is given, and then --host is
    // the address it binds to.
    if (port == 0 && serial.empty()) {
        simulator = std::make_unique<kv840sim::Simulator>();
        const bool started = udp ? simulator->startUdp(host) : simulator->startTcp(host);
        if (!started) {
            std::fprintf(stderr, "simulator: %s\n", simulator->lastError().c_str());
            return 1;
        }
        port = udp ? simulator->udpPort() : simulator->tcpPort();
        if (baud > 0) {
            // Wire time applies only to the simulator, so --baud has no effect against an external
            // port.
            simulator->setWireTime(static_cast<unsigned>(baud), 8, kv840sim::Parity::None, 2);
        }
        std::printf("in-process simulator on %s %s:%d\n", udp ? "UDP" : "TCP", host.c_str(), port);
    }

    CAppSettings settings;
    settings.setDefaults();
    // A serial path wins over --udp, because transportFor takes any other name as a serial port.
    settings.com_name = !serial.empty() ? QString::fromStdString(serial)
                        : udp           ? QStringLiteral("UDP/IP")
                                        : QStringLiteral("TCP/IP");
    settings.tcp_adr = QString::fromStdString(host);
    settings.tcp_port = port;
    CLanguage language;
    language.chooseLanguage(kLanguageEnglish);
    LanguageTexts texts(language);

    LiveState live;
    WorkerSlots workers;
    CListErrors events(texts, SystemClock::instance());
    ConsoleObserver observer;
    ConnectionManager connection(settings, texts, live, workers, events, observer);
    PanelModel panel(settings, texts, live, events, SystemClock::instance());

    std::printf("lum_io version %s\n", ioLibraryVersionOk() ? "ok" : "WRONG");
    // The first call connects. On failure, fail has already printed the error message through the
    // observer.
    connection.OnConnect();
    if (!connection.connected()) {
        std::printf("not connected\n");
        return 1;
    }
    std::printf("connected: device id %d, firmware %d\n", live.deviceId.load(),
                live.firmware.load());
    for (int s = 1; s <= seconds; ++s) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // refresh runs first, so clockTick sees the shown link state that refresh has just stored.
        const RefreshResult shown = panel.refresh();
        const ClockTickResult tick = panel.clockTick();
        print(QString("t=%1  %2  link %3  events 0x%4")
                  .arg(tick.connectionTime, tick.title)
                  .arg(live.pollStatus.linkResult.load())
                  .arg(shown.eventMask, 0, 16));
        QString line;
        for (std::size_t i = 0; i < live.pollTable.size(); ++i) {
            const PollEntry& entry = live.pollTable.entry(i);
            line += QString("r%1=%2 ").arg(entry.reg).arg(entry.value.load());
        }
        print(line.trimmed());
        for (int ch = 0; ch < 4; ++ch) {
            const ChannelView& view = shown.channels[static_cast<std::size_t>(ch)];
            print(QString("  %1: %2%3")
                      .arg(view.caption, view.valueText,
                           view.unitShown ? language.text(row::kUnit) : ""));
        }
    }
    // The second call takes the disconnect path, after which the connected flag and link result
    // both read 0.
    connection.OnConnect();
    std::printf("disconnected: connected=%d, link result %d\n", live.connected.load(),
                live.pollStatus.linkResult.load());
    return 0;
}
