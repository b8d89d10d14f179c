/*
 * Carries out kv840ctl's commands. runCtl parses the command line and answers help and version. It
 * sends export to a log reader that uses no device or settings. For every other command it reads
 * the settings file, lays the command-line connection options over it and hands a Context to one
 * handler. Device commands open a CtlSession and connect before any request, and parameter and
 * load requests go through the Context's register access. Parameter loops report failures to a
 * FirstFailureStops host, whose recorded text is printed when a loop comes back cancelled.
 */
#include "ctl_commands.h"

#include "csv_export.h"
#include "ctl_options.h"
#include "ctl_session.h"
#include "io_error_text.h"
#include "language.h"
#include "language_texts.h"
#include "lum_io.h"
#include "panel_model.h"
#include "param_file.h"
#include "param_loops.h"
#include "row_format.h"
#include "settings_paths.h"
#include "startup.h"

#include <QBuffer>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <thread>

namespace kv840::ctl {
namespace {

using namespace kv840::params;

// Stops a loop at the first request that fails on every attempt; a shell has
// nobody to ask.
class FirstFailureStops final : public LoopHost {
public:
    FailureAnswer askFailure(const QString& text, const QString&) override {
        // Keeps the text so the command can print it once the loop has returned; the second
        // argument is ignored.
        failure = plainLineBreaks(text);
        return FailureAnswer::Cancel;
    }
    QString failure;
};

// Holds only references to objects built in runCtl, so it must not outlive that call; every
// handler shares its streams, settings and register access.
struct Context {
    const CtlOptions& options;
    CAppSettings& settings;
    const TextSource& texts;
    QTextStream& out;
    QTextStream& err;
    RegisterAccess& io;

    LinkSettings link() const {
        // The device address and the retry count from the settings, in that order, as used by the
        // parameter loops and single register requests.
        return {static_cast<uint32_t>(settings.modbus_adr), settings.modbus_responce};
    }
    QString paramName(int reg) const {
        const DeviceParamDef* def = findParam(reg);
        // Empty when the register is not in the parameter map, so a message still names the key by
        // its number.
        return def != nullptr ? texts.text(def->nameRow) : QString();
    }
};

// Why a request failed, on one line.
QString reasonOf(Context& c, int result) {
    // The device's own error code is asked for only when the request ended in a device exception;
    // any other result passes 0.
    const uint32_t deviceError = result == LUM_ERR_EXCEPTION ? c.io.deviceError() : 0;
    return plainLineBreaks(ioErrorText(c.texts, result, deviceError));
}

int info(Context& c) {
    CtlSession session(c.settings, c.texts, c.err);
    // Every one-shot command connects with false; only watch passes true.
    if (!session.connect(false)) {
        return kExitDeviceFailure;
    }
    c.out << "device id " << session.live().deviceId.load() << ", firmware "
          << session.live().firmware.load() << '\n';
    return kExitDone;
}

int readParams(Context& c) {
    const QString path = c.options.args[0];
    CtlSession session(c.settings, c.texts, c.err);
    if (!session.connect(false)) {
        return kExitDeviceFailure;
    }
    // The cells are built from the firmware the session reported on connecting.
    ParamCells cells = buildCells(session.live().firmware.load(), c.texts);
    FirstFailureStops host;
    const LoopResult result = ReadAllParams(cells, c.io, c.link(), c.texts, host);
    // The session is closed before the file is written, so the file step runs with no link open.
    session.disconnect();
    // A cancelled read leaves the file untouched, so partial values are never saved.
    if (result.cancelled) {
        c.err << host.failure << '\n' << "nothing written to " << path << '\n';
        return kExitDeviceFailure;
    }
    QString error;
    if (!SaveParamFile(path, cells, &error)) {
        c.err << "cannot write " << path << ": " << error << '\n';
        return kExitDeviceFailure;
    }
    c.out << "read " << result.done << " parameters into " << path << '\n';
    return kExitDone;
}

// Every editable key the file holds must be inside its range; that each one
// is a number was settled when the file was read.
bool checkParamFile(Context& c, const ParamFileContents& file) {
    bool ok = true;
    // Walks the whole map; read-only keys and keys the file lacks are skipped.
    for (const DeviceParamDef& def : paramMap()) {
        const std::optional<int32_t> raw = file.raw(def.reg);
        if (!def.editable || !raw) {
            continue;
        }
        // InRange is called with 0 as its third argument, the same value the cell below is built
        // with.
        if (!InRange(def, *raw, 0)) {
            c.err << "key " << def.reg << " (" << c.paramName(def.reg) << "): " << *raw
                  << " is out of range. "
                  << plainLineBreaks(ParamCell(def, 0, {}, {}).rangeMessage(c.texts)) << '\n';
            ok = false;
        }
    }
    return ok;
}

int writeParams(Context& c) {
    const QString path = c.options.args[0];
    ParamFileContents file;
    const bool readable = file.read(path);
    if (!readable) {
        c.err << "cannot use " << path << ":\n";
        for (const QString& fault : file.faults()) {
            c.err << "  " << fault << '\n';
        }
    }
    // Ranges are checked even in a refused file, so that one run names every fault.
    const bool inRange = checkParamFile(c, file);
    if (!readable || !inRange) {
        c.err << "nothing written\n";
        return kExitBadInput;
    }
    CtlSession session(c.settings, c.texts, c.err);
    if (!session.connect(false)) {
        return kExitDeviceFailure;
    }
    ParamCells cells = buildCells(session.live().firmware.load(), c.texts);
    FirstFailureStops host;
    if (c.options.onlyChanged) {
        // The file marks what differs from the device.
        if (ReadAllParams(cells, c.io, c.link(), c.texts, host).cancelled) {
            c.err << host.failure << '\n' << "nothing written\n";
            return kExitDeviceFailure;
        }
        applyParamFile(file, cells);
    } else {
        applyParamFile(file, cells);
        // Without --only-changed, every register the file names is marked changed, whether or not
        // its value differs from the device's, and every other cell unchanged.
        for (ParamCell& cell : cells) {
            cell.setChanged(file.text(cell.address()).has_value());
        }
    }
    const LoopResult result = WriteAllParams(cells, true, c.io, c.link(), c.texts, host);
    // A cancelled write can leave earlier registers already written; stoppedAt and done tell how
    // far it got.
    if (result.cancelled) {
        c.err << host.failure << '\n'
              << "stopped at register " << result.stoppedAt << " after " << result.done
              << " written\n";
        return kExitDeviceFailure;
    }
    c.out << "wrote " << result.done << " parameters\n";
    return kExitDone;
}

int load(Context& c) {
    bool ok = false;
    // Base 10 only, so a text such as 0x2 is refused.
    const int channel = c.options.args[0].toInt(&ok, 10);
    if (!ok || !isLoadChannel(channel)) {
        c.err << "CHANNEL is 1..4\n";
        return kExitBadInput;
    }
    // Lower-cased, so ON and Off are accepted; any other word must be a whole number.
    const QString what = c.options.args[1].toLower();
    int value = 0;
    if (what == QLatin1String("on")) {
        value = 1;
    } else if (what == QLatin1String("off")) {
        value = 0;
    } else {
        // ok is reused here; a text such as 50% fails toInt and is refused.
        value = what.toInt(&ok, 10);
        if (!ok || !isLoadValue(value)) {
            c.err << "the load is on, off or a power of 0..100 %\n";
            return kExitBadInput;
        }
    }
    CtlSession session(c.settings, c.texts, c.err);
    if (!session.connect(false)) {
        return kExitDeviceFailure;
    }
    int32_t linkMode = 0;
    // The link mode is read before anything is written, so a load register is written only when
    // remote load control is set; a failed read is a device failure.
    if (const int result = ReadParamRegister(c.io, c.link(), device::reg::kLinkMode, linkMode);
        result != 0) {
        c.err << "cannot read register " << device::reg::kLinkMode << ": " << reasonOf(c, result)
              << '\n';
        return kExitDeviceFailure;
    }
    // A wrong mode is the device's configuration, not a link fault, so it returns kExitBadInput.
    if (linkMode != device::kRemoteLoadControl) {
        c.err << "remote load control is off on the device (register " << device::reg::kLinkMode
              << " rS.A = " << linkMode << ", needs " << device::kRemoteLoadControl << ")\n";
        return kExitBadInput;
    }
    if (const int result = WriteLoadRegister(c.io, c.link(), channel, value); result != 0) {
        c.err << "cannot write register " << device::reg::loadOutput(channel) << ": "
              << reasonOf(c, result) << '\n';
        return kExitDeviceFailure;
    }
    // Reports the register number and the value written, 1 or 0 for on and off.
    c.out << "register " << device::reg::loadOutput(channel) << " = " << value << '\n';
    return kExitDone;
}

int watch(Context& c) {
    CtlSession session(c.settings, c.texts, c.err);
    if (!session.connect(true)) {
        return kExitDeviceFailure;
    }
    LiveState& live = session.live();
    PanelModel panel(c.settings, c.texts, live, session.events(), SystemClock::instance(),
                     &session.connection().mainSession());
    c.out << "device id " << live.deviceId.load() << ", firmware " << live.firmware.load() << '\n';
    // Sleeps before each round, so the first block appears after one second and the default of 5
    // prints five blocks.
    for (int s = 1; s <= c.options.seconds; ++s) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const RefreshResult shown = panel.refresh();
        const ClockTickResult tick = panel.clockTick();
        c.out << "t=" << tick.connectionTime << "  " << tick.title << "  link "
              << live.pollStatus.linkResult.load() << "  events 0x"
              << QString::number(shown.eventMask, 16) << '\n';
        QString line;
        for (std::size_t i = 0; i < live.pollTable.size(); ++i) {
            const PollEntry& entry = live.pollTable.entry(i);
            // One entry per polled register as r<reg>=<value>; the trailing space is trimmed when
            // printed.
            line += QStringLiteral("r%1=%2 ").arg(entry.reg).arg(entry.value.load());
        }
        c.out << line.trimmed() << '\n';
        for (const ChannelView& view : shown.channels) {
            c.out << "  " << view.caption << ": " << view.valueText
                  << (view.unitShown ? c.texts.text(row::kUnit) : QString()) << '\n';
        }
        // Flushed each round, so a pipe or terminal sees each block as it is made.
        c.out.flush();
    }
    return kExitDone;
}

// The database layer's messages (a file that cannot be opened or is no log)
// go to the shell's error output.
class ErrorOutput final : public DBMessages {
public:
    explicit ErrorOutput(QTextStream& err) : m_err(err) {}
    void showDatabaseMessage(const DBMessage& message) override {
        m_err << "kv840ctl: " << plainLineBreaks(message.text) << '\n';
    }

private:
    QTextStream& m_err;
};

// Cancelled and WriteFailed count as output failures (1); the other statuses, and any value
// outside the switch, fall through to bad input (2).
int exitCodeOf(CsvExportStatus status) {
    switch (status) {
    case CsvExportStatus::Done:
        return kExitDone;
    case CsvExportStatus::Cancelled:
    case CsvExportStatus::WriteFailed:
        return kExitDeviceFailure;
    case CsvExportStatus::NotOpen:
    case CsvExportStatus::BadColumn:
    case CsvExportStatus::ReadFailed:
    case CsvExportStatus::WouldReplaceLog:
        break;
    }
    return kExitBadInput;
}

// Reads a log file; no device, no settings.
int exportLog(const CtlOptions& options, const TextSource& texts, QTextStream& out,
              QTextStream& err) {
    ErrorOutput messages(err);
    // Built before any file is opened, because the column names are looked up through it.
    CMeasurementDB db(texts, messages);
    // Starts with every column; a side of the time range whose option was not given stays open.
    CsvExportRequest request{csvSecondsRange(options.from, options.to), csvAllColumns()};
    if (options.columns) {
        request.columns.clear();
        for (const QString& name : options.columns->split(u',')) {
            const int index = csvColumnByName(db, name.trimmed());
            // An unknown name or one given twice refuses the whole command and lists every column
            // name; --columns temp1,temp1 fails on the second temp1.
            if (index < 0 || std::find(request.columns.begin(), request.columns.end(), index) !=
                                 request.columns.end()) {
                QStringList names;
                for (const int column : csvAllColumns()) {
                    names << db.columns()[static_cast<std::size_t>(column)].name;
                }
                err << "kv840ctl: --columns: " << (index < 0 ? "no column " : "twice: ")
                    << name.trimmed() << " (the columns: " << names.join(u',') << ")\n";
                return kExitBadInput;
            }
            request.columns.push_back(index);
        }
    }
    // A relative name means the working directory here, not the program's data directory.
    const QString path = QFileInfo(options.args[0]).absoluteFilePath();
    if (!QFileInfo(path).isFile()) {
        err << "kv840ctl: no log file " << options.args[0] << '\n';
        return kExitBadInput;
    }
    if (!db.SetPath(path, DBAccess::Reading) || db.Open(false) != db::kOk ||
        db.OpenTable(false) != db::kOk) {
        return kExitBadInput; // the layer has said why
    }
    CsvExportResult result;
    QString target;
    if (options.output) {
        target = *options.output;
        result = exportCsvFile(db, request, target, {});
        if (result.status == CsvExportStatus::Done) {
            out << "exported " << result.rows << " rows into " << target << '\n';
        }
    } else {
        target = QStringLiteral("standard output");
        // Text already queued on the stream is flushed before writeCsv writes to the device
        // directly, so earlier output stays in order.
        out.flush();
        if (QIODevice* device = out.device()) {
            result = writeCsv(db, request, *device, {});
        } else {
            // A stream on a string (as the tests give) takes the text at the end.
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            result = writeCsv(db, request, buffer, {});
            // The buffer's bytes are taken as UTF-8.
            out << QString::fromUtf8(buffer.data());
        }
    }
    if (result.status != CsvExportStatus::Done) {
        // Any status other than Done gets one message line naming the target, the file or standard
        // output.
        err << "kv840ctl: " << plainLineBreaks(csvExportMessage(texts, result, target)) << '\n';
    }
    return exitCodeOf(result.status);
}

} // namespace

int runCtl(const QStringList& args, QTextStream& out, QTextStream& err, RegisterAccess& io) {
    const ParsedCommandLine parsed = parseCommandLine(args);
    // Help wins over version and over a parse error that came after it: --help --bogus prints the
    // usage and exits 0, while --bogus --help stops at --bogus before --help is seen.
    if (parsed.options.help) {
        out << usageText();
        return kExitDone;
    }
    if (parsed.options.version) {
        out << "kv840ctl " KV840_VERSION "\n";
        return kExitDone;
    }
    if (!parsed.error.isEmpty()) {
        err << "kv840ctl: " << parsed.error << "\n\n" << usageText();
        return kExitBadInput;
    }
    const CtlOptions& options = parsed.options;
    // export is dispatched before the settings file is read and the I/O library's version is
    // checked, so it needs neither.
    if (options.command == QLatin1String("export")) {
        CLanguage english;
        english.chooseLanguage(kLanguageEnglish);
        return exportLog(options, LanguageTexts(english), out, err);
    }

    CAppSettings settings;
    const QString settingsPath = options.settingsFile.value_or(defaultSettingsPath());
    QString error;
    // A read failure ends the run only when the file was named with --settings or exists; a
    // missing default file leaves the defaults readSettingsFile set.
    if (!readSettingsFile(settingsPath, settings, error) &&
        (options.settingsFile || QFileInfo::exists(settingsPath))) {
        err << "kv840ctl: cannot read the settings file " << settingsPath << ": " << error << '\n';
        return kExitBadInput;
    }
    // Command-line connection options override the file's values one by one.
    applyConnectionOptions(options, settings);

    if (!ioLibraryVersionOk()) {
        err << "kv840ctl: lum_io reports an interface version other than this program's\n";
        return kExitDeviceFailure;
    }
    CLanguage english;
    english.chooseLanguage(kLanguageEnglish);
    const LanguageTexts texts(english);
    Context context{options, settings, texts, out, err, io};
    if (options.command == QLatin1String("info")) {
        return info(context);
    }
    if (options.command == QLatin1String("read-params")) {
        return readParams(context);
    }
    if (options.command == QLatin1String("write-params")) {
        return writeParams(context);
    }
    if (options.command == QLatin1String("load")) {
        return load(context);
    }
    // parseCommandLine accepts only the six known commands, so anything reaching this line is
    // watch.
    return watch(context);
}

} // namespace kv840::ctl
