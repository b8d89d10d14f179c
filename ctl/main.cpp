// kv840ctl: the device parameters and load outputs of a KV-840, and its logs
// as CSV, from a shell.
// See kv840ctl --help.
#include "ctl_commands.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    const QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const int code = kv840::ctl::runCtl(args, out, err);
    out.flush();
    err.flush();
    return code;
}
