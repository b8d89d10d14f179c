// KV-840: the control panel of the KV-840 four-channel digital temperature relay.
#include "kv840_app.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KV-840"));
    CKV840App theApp;
    theApp.InitInstance();
    return theApp.exitCode();
}
