// Not a test: draws the load management window and saves a picture of it, for
// looking at the window.
//
//   load_window_shots DIR [en|ru]
//
// Saves DIR/load-<lang>.png: the window with power values in the boxes and
// the mouse over channel 2's ON. Run it on a real display or under Xvfb.
#include "language.h"
#include "load_manual_dlg.h"
#include "load_num_edit.h"
#include "panel_core.h"
#include "recording_prompts.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [en|ru]\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const bool english = argc < 3 || QString::fromLatin1(argv[2]) != QLatin1String("ru");
    QDir().mkpath(dir);
    CLanguage language;
    language.chooseLanguage(english ? kv840::kLanguageEnglish : kv840::kLanguageRussian);
    CAppSettings settings;
    settings.setDefaults();
    settings.setFilePath(dir + QStringLiteral("/load-shots-settings.ini"));
    kv840::PanelCore core(settings, language);
    const int32_t outputs[] = {1, 35, 100, 0};
    for (int c = 1; c <= 4; ++c) {
        core.live().pollTable.entry(kv840::poll::loadOutput(c)).value.store(outputs[c - 1]);
    }
    // Answers every message at once; the picture shows the window, not the boxes.
    kv840::test::RecordingPrompts<> prompts;
    CDialogManualControl window(core, kv840::params::LumIoRegisters::instance(), &prompts);
    window.show();
    QTest::qWait(200);
    auto* on = window.findChild<QPushButton*>(QStringLiteral("ctl1040"));
    QTest::mouseMove(on, on->rect().center());
    QTest::qWait(200);
    const QString path =
        dir +
        QStringLiteral("/load-%1.png").arg(english ? QStringLiteral("en") : QStringLiteral("ru"));
    const bool ok = window.grab().save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    QFile::remove(settings.filePath());
    return ok ? 0 : 1;
}
