// KV-840: the control panel of the KV-840 four-channel digital temperature relay.
#include "kv840_app.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kUsage[] =
    "Usage: KV-840 [Qt options]\n"
    "The control panel of the KV-840 four-channel digital temperature relay.\n"
    "Everything is set in the program's settings window; the language applies from\n"
    "the next start, and F1 opens the help.\n"
    "\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "A copy of the program in a directory of its own keeps settings.ini and the\n"
    "Database folder beside itself; an installed one keeps them in\n"
    "~/.config/KV-840 and ~/.local/share/KV-840.\n";

// --help and --version are answered before Qt starts, so that they work
// without a display and open no window.
bool isArgument(const char* arg, const char* name) {
    return std::strcmp(arg, name) == 0;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (isArgument(argv[i], "--help") || isArgument(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (isArgument(argv[i], "--version")) {
            std::printf("KV-840 %s\n", KV840_VERSION);
            return 0;
        }
    }
    QApplication application(argc, argv);
    // Qt took its own options (-platform, -style, ...) out of argv; whatever
    // is left is not the program's.
    if (argc > 1) {
        std::fprintf(stderr, "KV-840: %s %s\nTry KV-840 --help.\n",
                     argv[1][0] == '-' ? "unknown option" : "unexpected argument", argv[1]);
        return 2;
    }
    QApplication::setApplicationName(QStringLiteral("KV-840"));
    CKV840App theApp;
    theApp.InitInstance();
    return theApp.exitCode();
}
