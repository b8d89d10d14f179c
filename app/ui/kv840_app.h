// The application object: the start-up sequence of the program and the save
// of the settings at its end. There is no loop of its own after the main
// window: InitInstance runs the window and returns when the program must end.
#pragma once

#include "prompts.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class CKV840Dlg;

namespace kv840 {

// What the start-up works with; every member left empty takes the program's own.
struct AppEnv {
    QString lockDirectory;                      // SingleInstanceLock::defaultDirectory()
    kv840::Prompts* prompts = nullptr;          // message boxes (start-up and main window)
    std::function<int()> ioVersion;             // lum_io's DLL_GetVersion
    std::chrono::milliseconds splashTime{4000}; // how long the splash stays
    // Runs the main window until it ends; the program's is a modal exec().
    std::function<void(CKV840Dlg&)> runMainWindow;
};

} // namespace kv840

class CKV840App {
public:
    enum class Outcome {
        NotStarted,
        SettingsFailed, // "Error initialize settings. Program is terminated."
        SecondCopy,     // "Discovered running the second copy. Running impossible."
        LibraryVersion, // "Error lum_io.dll version."
        Ran,            // the main window ran and closed
    };

    explicit CKV840App(kv840::AppEnv env = {});
    ~CKV840App();

    // Settings, language, single copy, splash, main window, settings saved.
    // Returns false: the program ends when it returns.
    bool InitInstance();

    Outcome outcome() const { return m_outcome; }
    // The program's exit status: 0 after a normal run, 1 when it could not run.
    int exitCode() const { return m_outcome == Outcome::Ran ? 0 : 1; }

private:
    kv840::AppEnv m_env;
    Outcome m_outcome = Outcome::NotStarted;
};
