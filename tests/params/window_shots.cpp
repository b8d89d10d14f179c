// Not a test: draws the parameters window against an in-process simulator and
// saves pictures of it, for the documentation and for looking at the window.
//
//   params_window_shots DIR [en|ru]
//
// Saves DIR/params-<lang>.png (the window after its opening read, SP.1 and
// KU.1 edited, ct.1 selected), DIR/params-<lang>-offline.png and
// DIR/params-<lang>-firmware.png. Run it on a real display or under Xvfb.
#include "firmware_dlg.h"
#include "kv840sim/simulator.h"
#include "language.h"
#include "language_texts.h"
#include "lum_io.h"
#include "param_grid_view.h"
#include "params_prompts.h"
#include "recording_prompts.h"
#include "settdev_dlg.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

// Answers every message at once; the pictures show the window, not the boxes.
class SilentPrompts final : public kv840::test::RecordingPrompts<kv840::params::ParamsPrompts> {
public:
    // Failures are answered Continue, so a failed read never stops the loop behind the pictures.
    SilentPrompts() {
        standing[kv840::PromptButtons::CancelTryAgainContinue] = kv840::PromptAnswer::Continue;
    }
    // Both file choosers answer with an empty name. The firmware chooser always picks 57.
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString openFileName(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<int> chooseFirmware(QWidget*, const kv840::TextSource&) override { return 57; }
};

// Draws the widget into a pixmap and saves it, printing one line per file; the result counts
// towards the exit code.
bool save(QWidget& widget, const QString& path) {
    const bool ok = widget.grab().save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The application object is made before the argument check, so it exists on every path.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [en|ru]\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // Any second argument other than "ru" gives English.
    const bool english = argc < 3 || QString::fromLatin1(argv[2]) != QLatin1String("ru");
    const QString suffix = english ? QStringLiteral("en") : QStringLiteral("ru");
    QDir().mkpath(dir);
    lang().chooseLanguage(english ? kv840::kLanguageEnglish : kv840::kLanguageRussian);
    const kv840::LanguageTexts texts(lang());

    kv840sim::Simulator sim;
    if (!sim.startTcp()) {
        std::fprintf(stderr, "simulator: %s\n", sim.lastError().c_str());
        return 1;
    }
    sim.setThermalModelRunning(false);
    // Register 32 set to 45 on the device, and register 44 to 3, before the window's opening read.
    sim.setReg(32, 45);
    sim.setReg(44, 3);
    DLL_SetIOTimeout(300);
    const std::wstring address = L"127.0.0.1";
    if (TCP_Open(address.c_str(), sim.tcpPort()) != 0) {
        return 1;
    }
    CAppSettings settings;
    settings.setDefaults();
    kv840::LiveState live;
    // Connected with firmware 55, the first window opens online and starts its opening read.
    live.connected.store(1);
    live.firmware.store(55);
    kv840::WorkerSlot slot;
    SilentPrompts prompts;

    bool ok = true;
    {
        CSettDevDlg window(settings, texts, live, slot, kv840::params::LumIoRegisters::instance(),
                           0, &prompts);
        window.show();
        // Waits up to 10000 ms for the opening read. If it does not end, ok turns false but the
        // pictures are still taken.
        ok = QTest::qWaitFor([&] { return !window.isBusy(); }, 10000);
        QTest::qWait(300);
        auto& model = window.model();
        kv840::params::ParamGridModel::Column value = kv840::params::ParamGridModel::ValueColumn;
        struct Quiet final : kv840::params::RangeMessageSink {
            void showRangeMessage(const QString&) override {}
        } sink;
        // Cell indices follow register order from 21: cell 11 is register 32 and cell 20 is
        // register 41, edited to 60 and 1.25; cell 23 is register 44.
        model.commitEdit(model.cellIndex(11, value), QStringLiteral("60"), sink);
        model.commitEdit(model.cellIndex(20, value), QStringLiteral("1.25"), sink);
        window.grid().setCurrentIndex(
            model.cellIndex(23, kv840::params::ParamGridModel::NameColumn));
        // The first edited row goes to the top of the view.
        window.grid().scrollTo(model.cellIndex(11, value), QAbstractItemView::PositionAtTop);
        QTest::qWait(200);
        // save is called before the && ok, so every picture is attempted even after an earlier one
        // failed.
        ok = save(window, dir + QStringLiteral("/params-%1.png").arg(suffix)) && ok;
    }
    // With the link closed and live marked disconnected, the second window opens offline with
    // firmware 57.
    TCP_Close();
    live.connected.store(0);
    {
        CSettDevDlg window(settings, texts, live, slot, kv840::params::LumIoRegisters::instance(),
                           57, &prompts);
        window.show();
        window.grid().setCurrentIndex(
            window.model().cellIndex(5, kv840::params::ParamGridModel::NameColumn));
        QTest::qWait(300);
        ok = save(window, dir + QStringLiteral("/params-%1-offline.png").arg(suffix)) && ok;
    }
    {
        CFirmwareDlg firmware(texts);
        firmware.show();
        QTest::qWait(200);
        ok = save(firmware, dir + QStringLiteral("/params-%1-firmware.png").arg(suffix)) && ok;
    }
    {
        // The program's own question box, grabbed while it is up.
        QWidget owner;
        owner.resize(400, 200);
        owner.show();
        // The single shot fires while askFailure's modal box runs its own event loop. It grabs the
        // active modal widget and closes it, which lets askFailure return.
        QTimer::singleShot(300, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                ok = save(*box, dir + QStringLiteral("/params-%1-question.png").arg(suffix)) && ok;
                box->close();
            }
        });
        // Text 44 gets "40" for its %d and text 286 for its %s; text 37 is the caption.
        kv840::params::QtParamsPrompts::instance().askFailure(
            &owner,
            texts.text(44)
                .replace(QStringLiteral("%d"), QStringLiteral("40"))
                .replace(QStringLiteral("%s"), texts.text(286)),
            texts.text(37));
    }
    // Exits 0 only if every picture was saved and the opening read ended in time.
    return ok ? 0 : 1;
}
