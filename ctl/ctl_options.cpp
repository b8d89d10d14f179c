/*
 * Turns kv840ctl's argument list into a CtlOptions value and checks every option value and the
 * command's argument count before anything is opened. parseCommandLine walks the words once. It
 * uses number and splitHostPort for numeric values and parseExportTime for --from and --to, and
 * the first fault ends parsing with a message. applyConnectionOptions then overrides only the
 * settings whose options were given. readSettingsFile fills CAppSettings from a file's settings
 * section. usageText holds the help printed for --help and after a usage error.
 */
#include "ctl_options.h"

#include "profile_file.h"
#include "settings_dlg_rules.h"
#include "settings_paths.h"

#include <QDate>
#include <QRegularExpression>
#include <tuple>

namespace kv840::ctl {
namespace {

// The commands runCtl can dispatch; any other first non-option word is refused after the loop.
const QStringList kCommands = {QStringLiteral("info"),         QStringLiteral("read-params"),
                               QStringLiteral("write-params"), QStringLiteral("load"),
                               QStringLiteral("watch"),        QStringLiteral("export")};

// The options that take a value; every other "--" word is a switch or unknown.
const QStringList kValueOptions = {
    QStringLiteral("--tcp"),     QStringLiteral("--udp"),      QStringLiteral("--serial"),
    QStringLiteral("--baud"),    QStringLiteral("--data"),     QStringLiteral("--parity"),
    QStringLiteral("--stop"),    QStringLiteral("--address"),  QStringLiteral("--timeout"),
    QStringLiteral("--retries"), QStringLiteral("--settings"), QStringLiteral("--seconds"),
    QStringLiteral("--from"),    QStringLiteral("--to"),       QStringLiteral("--columns"),
    QStringLiteral("--output")};

// The exact argument count per command: a file for read-params, write-params and export, a channel
// and a value for load, none for info and watch.
int argumentCount(const QString& command) {
    if (command == QLatin1String("read-params") || command == QLatin1String("write-params") ||
        command == QLatin1String("export")) {
        return 1;
    }
    if (command == QLatin1String("load")) {
        return 2;
    }
    return 0;
}

// A whole decimal number in [low, high]; nullopt otherwise.
std::optional<int> number(const QString& text, int low, int high) {
    bool ok = false;
    // Base 10 with an ok check, so 08 gives 8 while 1e3 or an empty text fails.
    const int value = text.toInt(&ok, 10);
    if (!ok || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// "HOST:PORT" with a port 1..65535.
bool splitHostPort(const QString& text, QString& host, int& port) {
    // The last colon splits, so host:1:502 keeps host:1 as the host; no colon (-1) or a leading
    // colon (0, an empty host) fails.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0) {
        return false;
    }
    const std::optional<int> p = number(text.mid(colon + 1), 1, 65535);
    if (!p) {
        return false;
    }
    host = text.left(colon);
    port = *p;
    return true;
}

// A tuple of references in field order, so comparing two of them compares the times year first,
// then month, down to the second.
auto timeOrder(const LocalDateTime& t) {
    return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

} // namespace

std::optional<LocalDateTime> parseExportTime(const QString& text, bool endOfPeriod) {
    // Year, month, day, then hour, minute and second when given.
    static const QRegularExpression iso(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2}))?)?$)"));
    static const QRegularExpression shown(QStringLiteral(
        R"(^(\d{1,2})\.(\d{1,2})\.(\d{4})(?:(?:\s+|\s*/\s*)(\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"));
    const QString trimmed = text.trimmed();
    // Year, month, day, hour, minute and second, in that order, for both accepted forms.
    int parts[6] = {};
    QRegularExpressionMatch match = iso.match(trimmed);
    if (match.hasMatch()) {
        parts[0] = match.captured(1).toInt();
        parts[1] = match.captured(2).toInt();
        parts[2] = match.captured(3).toInt();
    } else if ((match = shown.match(trimmed)).hasMatch()) {
        parts[0] = match.captured(3).toInt();
        parts[1] = match.captured(2).toInt();
        parts[2] = match.captured(1).toInt();
    } else {
        return std::nullopt;
    }
    // Capture 4 stands for hour and minute together, while seconds may be absent alone:
    // 2024-12-16T09:40 gives 09:40:59 for --to and 09:40:00 for --from.
    const bool hasTime = match.hasCaptured(4);
    const bool hasSeconds = match.hasCaptured(6);
    parts[3] = hasTime ? match.captured(4).toInt() : (endOfPeriod ? 23 : 0);
    parts[4] = hasTime ? match.captured(5).toInt() : (endOfPeriod ? 59 : 0);
    parts[5] = hasSeconds ? match.captured(6).toInt() : (endOfPeriod ? 59 : 0);
    // QDate refuses days such as 31.02; years below 100 are refused too, and the time limits catch
    // an hour of 24 or a minute of 60 that the patterns let through.
    if (!QDate(parts[0], parts[1], parts[2]).isValid() || parts[0] < 100 || parts[3] > 23 ||
        parts[4] > 59 || parts[5] > 59) {
        return std::nullopt;
    }
    return LocalDateTime{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]};
}

ParsedCommandLine parseCommandLine(const QStringList& args) {
    ParsedCommandLine parsed;
    CtlOptions& o = parsed.options;
    // Records the error and returns the partly filled result; every caller returns it at once, so
    // parsing stops at the first fault.
    auto fail = [&parsed](const QString& error) {
        parsed.error = error;
        return parsed;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            o.help = true;
            continue;
        }
        if (arg == QLatin1String("--version")) {
            o.version = true;
            continue;
        }
        if (arg == QLatin1String("--only-changed")) {
            o.onlyChanged = true;
            continue;
        }
        // A negative number ("load 1 -5") is an argument, for its command to refuse.
        const bool option = arg.startsWith(u'-') && arg.size() > 1 && !number(arg, -1000, -1);
        if (!option) {
            // The first non-option word is the command wherever it stands; later ones are its
            // arguments, counted after the loop.
            if (o.command.isEmpty()) {
                o.command = arg;
            } else {
                o.args << arg;
            }
            continue;
        }
        // -h is the only short form; any other dash word that reaches this line is unknown, even
        // when a value follows it.
        if (!kValueOptions.contains(arg)) {
            return fail(QStringLiteral("unknown option %1").arg(arg));
        }
        if (i + 1 >= args.size()) {
            return fail(QStringLiteral("%1 needs a value").arg(arg));
        }
        // The next word is taken as the value even when it starts with a dash, so --output -x
        // names the file -x.
        const QString value = args[++i];
        // Refuses a link option of another kind than one already given; the first link option sets
        // o.link.
        auto needLink = [&](LinkKind kind) {
            if (o.link && *o.link != kind) {
                return false;
            }
            o.link = kind;
            return true;
        };
        if (arg == QLatin1String("--tcp") || arg == QLatin1String("--udp")) {
            const LinkKind kind = arg == QLatin1String("--tcp") ? LinkKind::Tcp : LinkKind::Udp;
            if (!needLink(kind) || !splitHostPort(value, o.host, o.port)) {
                return fail(QStringLiteral("%1 takes HOST:PORT, once, and no other link").arg(arg));
            }
        } else if (arg == QLatin1String("--serial")) {
            if (!needLink(LinkKind::Serial) || value.isEmpty()) {
                return fail(QStringLiteral("--serial takes a port, once, and no other link"));
            }
            o.serialPath = value;
        } else if (arg == QLatin1String("--baud")) {
            // The value must match an entry of the settings' speed list exactly, and its index,
            // not the rate, is stored.
            const qsizetype index = speedItems().indexOf(value);
            if (index < 0) {
                return fail(QStringLiteral("--baud takes one of %1")
                                .arg(speedItems().join(QStringLiteral(", "))));
            }
            o.speedIndex = static_cast<int>(index);
        } else if (arg == QLatin1String("--data")) {
            const qsizetype index = dataBitsItems().indexOf(value);
            if (index < 0) {
                return fail(QStringLiteral("--data takes 5, 6, 7 or 8"));
            }
            o.dataIndex = static_cast<int>(index);
        } else if (arg == QLatin1String("--parity")) {
            // Case-insensitive; the list order N, O, E gives e the index 2.
            const qsizetype index = QStringList{"N", "O", "E"}.indexOf(value.toUpper());
            if (index < 0) {
                return fail(QStringLiteral("--parity takes N, E or O"));
            }
            o.parityIndex = static_cast<int>(index);
        } else if (arg == QLatin1String("--stop")) {
            if (value != QLatin1String("1") && value != QLatin1String("2")) {
                return fail(QStringLiteral("--stop takes 1 or 2"));
            }
            // Stores the index of the exact text 1 or 2 in the settings' stop-bits list.
            o.stopIndex = static_cast<int>(stopBitsItems().indexOf(value));
        } else if (arg == QLatin1String("--address")) {
            // number yields nullopt on failure, so this assignment both stores the value and tests
            // it; the same holds for timeout and retries.
            if (!(o.address = number(value, 1, 247))) {
                return fail(QStringLiteral("--address takes 1..247"));
            }
        } else if (arg == QLatin1String("--timeout")) {
            if (!(o.timeoutMs = number(value, 1, 60000))) {
                return fail(QStringLiteral("--timeout takes 1..60000 ms"));
            }
        } else if (arg == QLatin1String("--retries")) {
            if (!(o.retries = number(value, 0, 100))) {
                return fail(QStringLiteral("--retries takes 0..100"));
            }
        } else if (arg == QLatin1String("--settings")) {
            o.settingsFile = value;
        } else if (arg == QLatin1String("--seconds")) {
            // 24 * 3600 is 86400, so watch runs for at most one day.
            const std::optional<int> seconds = number(value, 1, 24 * 3600);
            if (!seconds) {
                return fail(QStringLiteral("--seconds takes 1..86400"));
            }
            o.seconds = *seconds;
        } else if (arg == QLatin1String("--from") || arg == QLatin1String("--to")) {
            const bool end = arg == QLatin1String("--to");
            // --to fills the parts left out with the end of the period, so --to 2024-12-16 takes
            // the whole day up to 23:59:59.
            const std::optional<LocalDateTime> when = parseExportTime(value, end);
            if (!when) {
                return fail(QStringLiteral("%1 takes a local date or date and time: 2024-12-16, "
                                           "2024-12-16T09:40[:05], 16.12.2024 or 16.12.2024 "
                                           "09:40[:05]")
                                .arg(arg));
            }
            (end ? o.to : o.from) = when;
        } else if (arg == QLatin1String("--columns")) {
            o.columns = value;
        } else if (arg == QLatin1String("--output")) {
            if (value.isEmpty()) {
                return fail(QStringLiteral("--output takes a file name"));
            }
            o.output = value;
        } else {
            return fail(QStringLiteral("unknown option %1").arg(arg));
        }
    }
    // Help and version skip the command checks, so kv840ctl --version needs no command.
    if (o.help || o.version) {
        return parsed;
    }
    if (o.command.isEmpty()) {
        return fail(QStringLiteral("no command given"));
    }
    if (!kCommands.contains(o.command)) {
        return fail(QStringLiteral("unknown command %1").arg(o.command));
    }
    // The counts are exact, so extra words are refused as well; load 1 gives "load takes 2
    // argument(s)".
    if (o.args.size() != argumentCount(o.command)) {
        return fail(
            QStringLiteral("%1 takes %2 argument(s)").arg(o.command).arg(argumentCount(o.command)));
    }
    if (o.onlyChanged && o.command != QLatin1String("write-params")) {
        return fail(QStringLiteral("--only-changed belongs to write-params"));
    }
    // Any export-only option given to another command refuses the whole line.
    const bool exportOptions = o.from || o.to || o.columns || o.output;
    if (exportOptions && o.command != QLatin1String("export")) {
        return fail(QStringLiteral("--from, --to, --columns and --output belong to export"));
    }
    // Equal times pass, so --from and --to naming the same day cover that day from 00:00:00 to
    // 23:59:59.
    if (o.from && o.to && timeOrder(*o.from) > timeOrder(*o.to)) {
        return fail(QStringLiteral("--from is later than --to"));
    }
    return parsed;
}

// Only options that were given change the settings; --address 5 alone changes modbus_adr and keeps
// the port and speed as read. TCP and UDP store a fixed link name with the host and port, and
// serial stores the path as the port name.
void applyConnectionOptions(const CtlOptions& o, CAppSettings& s) {
    if (o.link == LinkKind::Tcp || o.link == LinkKind::Udp) {
        s.com_name = QString::fromLatin1(o.link == LinkKind::Tcp ? kLinkTcp : kLinkUdp);
        s.tcp_adr = o.host;
        s.tcp_port = o.port;
    } else if (o.link == LinkKind::Serial) {
        s.com_name = o.serialPath;
    }
    s.com_speed = o.speedIndex.value_or(s.com_speed);
    s.com_bits = o.dataIndex.value_or(s.com_bits);
    s.com_parity = o.parityIndex.value_or(s.com_parity);
    s.com_stop = o.stopIndex.value_or(s.com_stop);
    s.modbus_adr = o.address.value_or(s.modbus_adr);
    s.modbus_timeout = o.timeoutMs.value_or(s.modbus_timeout);
    // --retries is stored in modbus_responce, the field link() reads back as the retry count.
    s.modbus_responce = o.retries.value_or(s.modbus_responce);
}

bool readSettingsFile(const QString& path, CAppSettings& settings, QString& error) {
    // Defaults are set first, so the settings are usable even when this returns false, and keys
    // the file lacks keep them.
    settings.setDefaults();
    kv840::ProfileFile file(path);
    if (!file.load()) {
        error = file.lastError();
        return false;
    }
    // A load that succeeds on a missing file is still reported as an error; runCtl lets it pass
    // only for a default path that does not exist.
    if (!file.existed()) {
        error = QStringLiteral("no such file");
        return false;
    }
    const QString section = QString::fromLatin1(kSettingsSection);
    for (const SettingKey& key : settingKeys()) {
        const QString name = QString::fromLatin1(key.name);
        if (key.kind == SettingKind::Text) {
            // Text keys are copied whenever present, even when empty, and cut to kMaxTextSetting
            // characters.
            if (file.contains(section, name)) {
                settings.*key.textField = file.value(section, name).left(kMaxTextSetting);
            }
            continue;
        }
        const QString text = file.value(section, name);
        // Numeric keys are decoded only when non-empty, so an empty value keeps the default set
        // above.
        if (!text.isEmpty()) {
            settings.*key.intField = decodeSetting(key.kind, text, key.intDefault);
        }
    }
    return true;
}

// Printed by runCtl for --help, and after the message of every command-line error.
QString usageText() {
    return QStringLiteral(
        "Usage: kv840ctl [connection options] COMMAND [arguments]\n"
        "\n"
        "Commands:\n"
        "  info                       identify the device: id and firmware version\n"
        "  read-params FILE           read the 66 parameters into a parameter file (*.kv840)\n"
        "  write-params FILE [--only-changed]\n"
        "                             write the file's editable parameters to the device;\n"
        "                             the whole file is checked first (numbers, ranges);\n"
        "                             --only-changed reads the device first and writes only\n"
        "                             the registers whose value differs\n"
        "  load CHANNEL on|off|PERCENT\n"
        "                             switch a channel's load output (1..4) on or off, or set\n"
        "                             its PID power 0..100; needs remote load control on the\n"
        "                             device (register 27 rS.A = 2)\n"
        "  watch [--seconds N]        print the live values once a second (default 5 s)\n"
        "  export LOG [--from T] [--to T] [--columns LIST] [--output FILE]\n"
        "                             write the rows of a measurement log from T to T (both\n"
        "                             included; without them, from the first or to the last\n"
        "                             row) as CSV (RFC 4180) into FILE, or to the standard\n"
        "                             output; no device is used. T is a local date (the\n"
        "                             whole day) or date and time: 2024-12-16,\n"
        "                             2024-12-16T09:40[:05], 16.12.2024 or\n"
        "                             16.12.2024 09:40[:05]. Each row starts with its time\n"
        "                             twice, in ISO 8601 (Time) and as the program shows it\n"
        "                             (Time_display), both the log's local time without a\n"
        "                             zone; then the columns of LIST, named as the header\n"
        "                             names them (default all: Event, temp1..temp4,\n"
        "                             sp1..sp4, device_status, device_error, lumora_error\n"
        "                             (the event mask), device_id, device_firmware), with\n"
        "                             the values as stored and NULL as an empty field\n"
        "\n"
        "Connection (default: the connection settings of the program's settings.ini):\n"
        "  --settings FILE            take the connection settings from this settings.ini\n"
        "  --tcp HOST:PORT            RTU frames over TCP (dotted IPv4 address)\n"
        "  --udp HOST:PORT            RTU frames over UDP\n"
        "  --serial PATH              serial port (/dev/ttyUSB0, COM1 = /dev/ttyS0)\n"
        "  --baud 2400|4800|9600  --data 5..8  --parity N|E|O  --stop 1|2\n"
        "  --address N                device address 1..247\n"
        "  --timeout MS               answer timeout\n"
        "  --retries N                attempts per request (0 and 1: one)\n"
        "  --help                     this text\n"
        "  --version                  the program's version\n"
        "\n"
        "Options given override the settings file one by one.\n"
        "Exit codes: 0 done, 1 device, link or output file failure, 2 bad usage or input.\n");
}

} // namespace kv840::ctl
