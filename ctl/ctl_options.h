// kv840ctl's command line: the command, its arguments and the connection
// options, checked before anything is opened.
#pragma once

#include "app_settings.h"
#include "clock.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace kv840::ctl {

enum class LinkKind { Tcp, Udp, Serial };

struct CtlOptions {
    QString command;  // "info", "read-params", "write-params", "load", "watch", "export"
    QStringList args; // the command's own arguments
    bool help = false;
    bool version = false;
    bool onlyChanged = false; // write-params
    int seconds = 5;          // watch

    // export: the first and last second taken (nullopt: open), the column
    // list as given, the output file (nullopt: the standard output).
    std::optional<LocalDateTime> from;
    std::optional<LocalDateTime> to;
    std::optional<QString> columns;
    std::optional<QString> output;

    std::optional<QString> settingsFile;
    std::optional<LinkKind> link;
    QString host;
    int port = 0;
    QString serialPath;
    std::optional<int> speedIndex;  // index of the settings' speed list
    std::optional<int> dataIndex;   // index of the settings' data bits list (5..8)
    std::optional<int> parityIndex; // 0 none, 1 odd, 2 even
    std::optional<int> stopIndex;   // 0 one stop bit, 2 two
    std::optional<int> address;
    std::optional<int> timeoutMs;
    std::optional<int> retries;
};

struct ParsedCommandLine {
    CtlOptions options;
    QString error; // empty when the command line is usable
};

// Parses the arguments after the program name. Options may stand before or
// after the command. An option that is not known is named as unknown, before
// any question of values.
ParsedCommandLine parseCommandLine(const QStringList& args);

// A local time of export's --from (`endOfPeriod` false) or --to (true):
// "2024-12-16", "2024-12-16T09:40:05" (or a blank for the T), "16.12.2024",
// "16.12.2024 09:40:05" or "16.12.2024 / 09:40:05" as the viewer shows times;
// seconds, or the whole time of day, may be left out, and then stand for the
// start (from) or the end (to) of the minute or day named. No zone: the log's
// times are local. nullopt for any other text or a part out of its range.
std::optional<LocalDateTime> parseExportTime(const QString& text, bool endOfPeriod);

// Puts the connection options given on the command line over the settings.
void applyConnectionOptions(const CtlOptions& options, CAppSettings& settings);

// Reads the keys of a settings file into `settings` without the side effects
// of the program's own start (no autostart entry is touched, nothing is
// written). Missing keys keep their defaults. False, with `error`, when the
// file is missing or cannot be read.
bool readSettingsFile(const QString& path, CAppSettings& settings, QString& error);

QString usageText();

} // namespace kv840::ctl
