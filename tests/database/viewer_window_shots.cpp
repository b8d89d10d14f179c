// Not a test: draws the database viewer over a day of simulated history and
// saves a picture of it, for the documentation and for looking at the window.
//
//   viewer_window_shots DIR [en|ru]
//
// Writes DIR/viewer-data/KV840_db.mdb (24 hours ending 16.12.2026 23:59:50)
// and saves DIR/viewer-<lang>.png: the file open, four columns drawn, the
// events of the day listed. Run it on a real display or under Xvfb.
#include "app_settings.h"
#include "clock.h"
#include "db_dialog.h"
#include "demo_history.h"
#include "file_list_view.h"
#include "kv840_icons.h"
#include "language.h"
#include "language_texts.h"
#include "measurement_db.h"
#include "ole_date.h"
#include "recording_prompts.h"
#include "series_choice.h"
#include "viewer_prompts.h"
#include "viewer_session.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTest>
#include <cstdio>

namespace {

class NoMessages final : public kv840::DBMessages {
public:
    void showDatabaseMessage(const kv840::DBMessage& message) override {
        std::fprintf(stderr, "%s\n", qPrintable(message.text));
    }
};

// The picture shows the window, not boxes.
class SilentPrompts final : public kv840::test::RecordingPrompts<kv840::ViewerPrompts> {
public:
    kv840::PromptAnswer ask(QWidget* owner, const kv840::Prompt& prompt) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(prompt.text));
        return RecordingPrompts::ask(owner, prompt);
    }
    bool confirm(QWidget*, const kv840::TextSource&) override { return false; }
    QString chooseFile(QWidget*, const QString&, const QString&, const QString&,
                       const QString&) override {
        return {};
    }
    std::optional<QDateTime> chooseTime(QWidget*, const kv840::TextSource&,
                                        const kv840::DialogColours&, const QDateTime&) override {
        return std::nullopt;
    }
    void editGraphSettings(QWidget*, CAppSettings&, const CLanguage&) override {}
};

bool makeHistory(const QString& path, const kv840::TextSource& texts) {
    NoMessages messages;
    kv840::CMeasurementDB db(texts, messages);
    QFile::remove(path);
    if (!db.SetPath(path) || db.Open(true) != kv840::db::kOk ||
        db.OpenTable(true) != kv840::db::kOk) {
        return false;
    }
    kv840::DemoHistoryOptions options;
    options.end = kv840::toOleDate({2026, 12, 16, 23, 59, 50});
    options.hours = 24.0;
    options.stepSeconds = 5;
    return writeDemoHistory(db, options).ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [en|ru]\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const bool english = argc < 3 || QByteArray(argv[2]) != "ru";
    kv840::initResources();

    CLanguage language;
    language.chooseLanguage(english ? kv840::kLanguageEnglish : kv840::kLanguageRussian);
    const kv840::LanguageTexts texts(language);
    const QString dataDir = QDir(dir).filePath(QStringLiteral("viewer-data"));
    QDir().mkpath(dataDir);
    const QString file = QDir(dataDir).filePath(QStringLiteral("KV840_db.mdb"));
    if (!makeHistory(file, texts)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }

    CAppSettings settings;
    settings.setDefaults();
    settings.db_new_path = file;
    SilentPrompts prompts;
    kv840::DBDialogEnv env;
    env.settings = &settings;
    env.language = &language;
    env.texts = &texts;
    env.clock = &kv840::SystemClock::instance();
    env.prompts = &prompts;
    CDBDialog window(env);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        return 1;
    }
    const auto settle = [&window] {
        return QTest::qWaitFor([&window] { return !window.session().busy(); }, 30000);
    };
    window.fileList()->selectRow(0);
    window.OpenDatabaseFile(0);
    if (!settle()) {
        return 1;
    }
    // As the demo's settings preset them: the oven's setpoint under the oven's line, the
    // tank and the freezer.
    const int choices[] = {5, 2, 3, 1};
    for (int n = 0; n < 4; ++n) {
        window.seriesChoice()->chooser(n)->setCurrentIndex(choices[n]);
        if (!settle()) {
            return 1;
        }
    }
    QTest::qWait(300);
    const QString target =
        QDir(dir).filePath(QStringLiteral("viewer-%1.png").arg(english ? "en" : "ru"));
    if (!window.grab().save(target)) {
        std::fprintf(stderr, "cannot save %s\n", qPrintable(target));
        return 1;
    }
    std::printf("%s\n", qPrintable(target));
    return 0;
}
