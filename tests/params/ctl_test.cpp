// kv840ctl in-process against the simulator: exit codes, what reaches the
// device, and the files it writes.
#include "../settings/test_support.h"
#include "ctl_commands.h"
#include "ctl_options.h"
#include "kv840sim/simulator.h"
#include "link_support.h"
#include "param_file.h"
#include "test_texts.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kv840::ctl {
namespace {

using test::readBytes;
using test::writeBytes;

// The simulator on TCP, a temporary folder for files, and RecordingRegisters that runCtl uses. The
// tests inspect the recorded reads and writes, and some tests make chosen registers fail.
class CtlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.startTcp()) << sim.lastError();
        // The thermal model is stopped so registers change only through the tests and the commands
        // under test.
        sim.setThermalModelRunning(false);
        // An empty settings file keeps the tests away from any settings.ini
        // beside the test program.
        writeBytes(settingsPath(), "[SETTINGS]\n");
    }

    QString settingsPath() const { return dir.filePath("settings.ini"); }
    QString path(const char* name) const { return dir.filePath(name); }
    // Options that point kv840ctl at the simulator with a 200 ms timeout and two retries. Tests
    // append the command after them.
    QStringList link() const {
        return {
            "--settings", settingsPath(), "--tcp",     QString("127.0.0.1:%1").arg(sim.tcpPort()),
            "--timeout",  "200",          "--retries", "2"};
    }
    // Clears both buffers and runs the command with streams over them. The streams are flushed
    // before the code is returned, so out and err hold all output when the checks run.
    int run(const QStringList& args) {
        out.clear();
        err.clear();
        QTextStream o(&out);
        QTextStream e(&err);
        const int code = runCtl(args, o, e, io);
        o.flush();
        e.flush();
        return code;
    }
    // A parameter file as the factory grid of firmware 55 saves it, with changes.
    void writeParamFile(const QString& file, const std::vector<std::pair<int, QByteArray>>& keys) {
        // One line per parameter in paramMap's order. The value is the default, or 55 for
        // parameters that follow the firmware, unless a key overrides it. Replacements are copied
        // byte for byte, so invalid text can be written.
        QByteArray text = "[KV840config]\n";
        for (const params::DeviceParamDef& def : params::paramMap()) {
            QByteArray value = QByteArray::number(def.followsFirmware ? 55 : def.defaultRaw);
            for (const auto& [reg, replacement] : keys) {
                if (reg == def.reg) {
                    value = replacement;
                }
            }
            text += QByteArray::number(def.reg) + '=' + value + '\n';
        }
        writeBytes(file, text);
    }

    QTemporaryDir dir;
    kv840sim::Simulator sim;
    test::RecordingRegisters io;
    QString out;
    QString err;
};

TEST_F(CtlTest, BadCommandLinesExitTwoWithoutTouchingTheDevice) {
    // Missing or extra words, an address without a port or with port 0, both --tcp and --udp,
    // unknown values and options, and a settings file that does not exist are all refused.
    const QStringList cases[] = {
        {},
        {"bogus"},
        {"info", "extra"},
        {"read-params"},
        {"write-params", "a", "b"},
        {"--only-changed", "info"},
        {"--tcp", "127.0.0.1", "info"},
        {"--tcp", "127.0.0.1:0", "info"},
        {"--tcp", "127.0.0.1:5", "--udp", "127.0.0.1:6", "info"},
        {"--baud", "1234", "info"},
        {"--parity", "X", "info"},
        {"--stop", "3", "info"},
        {"--address", "0", "info"},
        {"--retries", "-1", "info"},
        {"--frobnicate", "1", "info"},
        {"info", "--timeout"},
        {"info", "--frobnicate"},
        {"-x", "info"},
        {"--settings", "/nonexistent/settings.ini", "info"},
    };
    for (const QStringList& args : cases) {
        EXPECT_EQ(run(args), kExitBadInput) << args.join(' ').toStdString();
        EXPECT_FALSE(err.isEmpty());
    }
    // These run with a working link. Channels 0 and 5, values 101 and -1, and non-numeric words
    // are refused, while the load test later accepts channels 1 to 4 and 55.
    const QStringList loads[] = {{"load", "0", "on"}, {"load", "5", "on"},   {"load", "1", "101"},
                                 {"load", "1", "-1"}, {"load", "1", "half"}, {"load", "x", "on"}};
    for (const QStringList& args : loads) {
        EXPECT_EQ(run(link() + args), kExitBadInput) << args.join(' ').toStdString();
    }
    // No frame reached the simulator in any case, so every check runs before a connection is made.
    EXPECT_EQ(sim.framesReceived(), 0u);
}

// An unknown option is named as unknown wherever it stands, even last where a
// known one would need a value.
TEST_F(CtlTest, UnknownOptionsAreNamedAndVersionAnswers) {
    const struct {
        QStringList args;
        QString error;
    } cases[] = {
        {{"info", "--frobnicate"}, "kv840ctl: unknown option --frobnicate"},
        {{"--frobnicate", "1", "info"}, "kv840ctl: unknown option --frobnicate"},
        {{"-x", "info"}, "kv840ctl: unknown option -x"},
        {{"info", "--timeout"}, "kv840ctl: --timeout needs a value"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.args), kExitBadInput) << c.args.join(' ').toStdString();
        EXPECT_TRUE(err.startsWith(c.error + u'\n')) << err.toStdString();
    }
    // --version is answered wherever it stands, even after a command, with no device contact.
    for (const QStringList& args : {QStringList{"--version"}, QStringList{"info", "--version"}}) {
        EXPECT_EQ(run(args), kExitDone);
        EXPECT_EQ(out, QStringLiteral("kv840ctl " KV840_VERSION "\n"));
        EXPECT_TRUE(err.isEmpty());
    }
    EXPECT_EQ(sim.framesReceived(), 0u);
}

TEST_F(CtlTest, HelpListsEveryCommandAndOption) {
    EXPECT_EQ(run({"--help"}), kExitDone);
    EXPECT_TRUE(out.startsWith(QLatin1String("Usage: kv840ctl "))) << "the manual's SYNOPSIS";
    for (const char* word :
         {"info", "read-params", "write-params", "--only-changed", "load", "watch", "--tcp",
          "--udp", "--serial", "--baud", "--data", "--parity", "--stop", "--address", "--timeout",
          "--retries", "--settings", "--version"}) {
        EXPECT_TRUE(out.contains(QLatin1String(word))) << word;
    }
}

TEST_F(CtlTest, SerialOptionsBecomeTheSettingsListIndices) {
    // Parses and applies the options without running a command, to see what lands in the settings.
    const ParsedCommandLine parsed =
        parseCommandLine({"--serial", "/dev/ttyUSB3", "--baud", "4800", "--data", "7", "--parity",
                          "e", "--stop", "1", "--address", "17", "info"});
    ASSERT_TRUE(parsed.error.isEmpty()) << parsed.error.toStdString();
    CAppSettings settings;
    settings.setDefaults();
    applyConnectionOptions(parsed.options, settings);
    EXPECT_EQ(settings.com_name, QStringLiteral("/dev/ttyUSB3"));
    // The settings store each serial option as its position in a list, not as the value typed.
    EXPECT_EQ(settings.com_speed, 1);
    EXPECT_EQ(settings.com_bits, 2);
    EXPECT_EQ(settings.com_parity, 2);
    EXPECT_EQ(settings.com_stop, 0);
    EXPECT_EQ(settings.modbus_adr, 17);
    EXPECT_EQ(settings.modbus_timeout, 500); // not given: the settings' value stays
}

TEST_F(CtlTest, InfoIdentifiesAndLinkFailureExitsOne) {
    EXPECT_EQ(run(link() + QStringList{"info"}), kExitDone) << err.toStdString();
    EXPECT_TRUE(out.contains("device id 2, firmware 55")) << out.toStdString();
    // The link came without a poller: the identification was all the device was asked.
    EXPECT_EQ(sim.requestsAnswered(), 1u);

    sim.setFirmware(57);
    // No link options this time: the settings file alone supplies the TCP link, and the new
    // firmware number is reported.
    writeBytes(settingsPath(), QString("[SETTINGS]\ncom_name=TCP/IP\ntcp_adr=127.0.0.1\n"
                                       "tcp_port=%1\nmodbus_timeout=200\n")
                                   .arg(sim.tcpPort())
                                   .toUtf8());
    EXPECT_EQ(run({"--settings", settingsPath(), "info"}), kExitDone) << err.toStdString();
    EXPECT_TRUE(out.contains("firmware 57"));

    const QStringList deadLink = link() + QStringList{"--retries", "1", "info"};
    sim.stop();
    // With the simulator stopped, the link fails and the exit is kExitDeviceFailure rather than
    // bad input.
    EXPECT_EQ(run(deadLink), kExitDeviceFailure) << err.toStdString();
    EXPECT_FALSE(err.isEmpty());
}

TEST_F(CtlTest, ReadParamsWritesTheFileTheWindowWould) {
    // 0xFFCE read as int16_t is -50, which the file must show as "32=-50".
    sim.setReg(32, 0xFFCE);
    sim.setReg(41, 57);
    writeBytes(path("out.kv840"), "[Mine]\nkeep=1\n");
    ASSERT_EQ(run(link() + QStringList{"read-params", path("out.kv840")}), kExitDone)
        << err.toStdString();

    test::Texts english;
    params::ParamCells cells = params::buildCells(55, english.texts);
    for (params::ParamCell& cell : cells) {
        cell.setRaw(static_cast<int16_t>(sim.reg(static_cast<uint16_t>(cell.address()))));
    }
    writeBytes(path("expected.kv840"), "[Mine]\nkeep=1\n");
    ASSERT_TRUE(params::SaveParamFile(path("expected.kv840"), cells));
    // Both files start with the same [Mine] section, so the byte-for-byte equality with
    // SaveParamFile's output also covers what becomes of it.
    EXPECT_EQ(readBytes(path("out.kv840")), readBytes(path("expected.kv840")));
    EXPECT_TRUE(readBytes(path("out.kv840")).contains("\n32=-50\n"));
    EXPECT_TRUE(readBytes(path("out.kv840")).contains("\n41=57\n"));

    // A path in a missing folder fails as a device failure, not as bad input.
    EXPECT_EQ(run(link() + QStringList{"read-params", dir.filePath("missing/dir/out.kv840")}),
              kExitDeviceFailure);

    // A register that cannot be read stops the run before anything is written.
    io.failReads(40, 2);
    // Reads of register 40 fail on both attempts the two retries allow. The run stops with no file
    // created.
    EXPECT_EQ(run(link() + QStringList{"read-params", path("partial.kv840")}), kExitDeviceFailure);
    EXPECT_TRUE(err.contains("address:40")) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("partial.kv840")));
}

TEST_F(CtlTest, WriteParamsChecksTheWholeFileFirst) {
    // 250 is out of range, "abc" and "12abc" are not numbers, and 1.5 is not a raw integer. The
    // grid's commit would take 12 from "12abc"; the file check refuses it.
    writeParamFile(
        path("bad.kv840"),
        {{32, "250"}, {33, "abc"}, {41, "1.5"}, {30, "12abc"}, {26, "99"}, {23, "5000"}});
    EXPECT_EQ(run(link() + QStringList{"write-params", path("bad.kv840")}), kExitBadInput);
    // All four keys are named, so checking continues past the first bad key instead of stopping
    // there.
    for (const char* key : {"key 32", "key 33", "key 41", "key 30"}) {
        EXPECT_TRUE(err.contains(QLatin1String(key))) << key << "\n" << err.toStdString();
    }
    // Read-only keys are never written, so they are not checked either.
    EXPECT_FALSE(err.contains("key 26"));
    EXPECT_FALSE(err.contains("key 23"));
    EXPECT_EQ(sim.framesReceived(), 0u);

    EXPECT_EQ(run(link() + QStringList{"write-params", path("none.kv840")}), kExitBadInput);
}

struct WriteCase {
    const char* name;
    QByteArray file;
    int exitCode;
    std::vector<std::pair<int, int>> writes; // register, value
};

QByteArray section(const QByteArray& keys) {
    return "[KV840config]\n" + keys;
}

// A device that logs every write: a file is written as it reads, or not at
// all.
TEST_F(CtlTest, WriteParamsWritesOnlyWhatTheFileHolds) {
    // UTF-16LE text: the byte order mark, then each ASCII byte followed by a zero byte.
    QByteArray utf16("\xff\xfe");
    for (const char c : QByteArray("[KV840config]\n32=40\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    const WriteCase cases[] = {
        {"nul inside",
         section(QByteArray("32=4\0"
                            "5\n",
                            7)),
         kExitBadInput,
         {}},
        {"nul after", section(QByteArray("32=45\0\n", 7)), kExitBadInput, {}},
        {"lone lead byte", section("32=45\xc3\n"), kExitBadInput, {}},
        {"20 characters", section("32=00000000000000000045\n"), kExitDone, {{32, 45}}},
        {"24 characters", section("32=000000000000000000000045\n"), kExitDone, {{32, 45}}},
        {"twice, different", section("32=40\n32=250\n"), kExitBadInput, {}},
        {"twice, the same", section("32=40\n32=40\n33=-5\n"), kExitDone, {{32, 40}, {33, -5}}},
        {"empty", "", kExitBadInput, {}},
        {"random bytes", QByteArray("\x8f\x01\xfe\x9c\x00\x13=]\x7f", 9), kExitBadInput, {}},
        {"settings.ini", "[SETTINGS]\ntcp_port=23\ncom_name=TCP/IP\n", kExitBadInput, {}},
        {"utf-16", utf16, kExitBadInput, {}},
        {"nul in key",
         section(QByteArray("3\0"
                            "2=40\n",
                            6)),
         kExitBadInput,
         {}},
    };
    // io is cleared per case so each case's list of writes is its own.
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        io.clear();
        writeBytes(path("case.kv840"), c.file);
        EXPECT_EQ(run(link() + QStringList{"write-params", path("case.kv840")}), c.exitCode)
            << err.toStdString();
        EXPECT_EQ(io.writes(), c.writes);
        if (c.exitCode != kExitDone) {
            EXPECT_TRUE(err.contains("nothing written")) << err.toStdString();
            EXPECT_FALSE(out.contains("wrote"));
        }
    }
    // The registers hold the last values written, from the "twice, the same" case; its 32=40
    // overwrote the 45 written by earlier cases.
    EXPECT_EQ(sim.reg(32), 40);
    EXPECT_EQ(static_cast<int16_t>(sim.reg(33)), -5);
}

TEST_F(CtlTest, WriteParamsOnlyChangedWritesWhatDiffers) {
    // 41's 125 is a raw value. 26 follows the firmware and is read-only, so the file's 59 for it
    // is ignored.
    writeParamFile(path("set.kv840"), {{32, "45"}, {41, "125"}, {26, "59"}});
    ASSERT_EQ(run(link() + QStringList{"write-params", path("set.kv840"), "--only-changed"}),
              kExitDone)
        << err.toStdString();
    // With --only-changed all 66 registers are read first, and only 32 and 41 differ and get
    // written.
    EXPECT_EQ(io.readRegisters().size(), 66u);
    EXPECT_EQ(io.writes(), (std::vector<std::pair<int, int>>{{32, 45}, {41, 125}}));
    EXPECT_EQ(sim.reg(32), 45);
    EXPECT_EQ(sim.reg(41), 125);
    EXPECT_EQ(sim.reg(26), 55);
    EXPECT_TRUE(out.contains("wrote 2 parameters"));
}

TEST_F(CtlTest, WriteParamsWritesEveryEditableKeyOfTheFile) {
    writeParamFile(path("set.kv840"), {{32, "-7"}});
    ASSERT_EQ(run(link() + QStringList{"write-params", path("set.kv840")}), kExitDone)
        << err.toStdString();
    std::vector<int> written;
    for (const auto& [reg, value] : io.writes()) {
        written.push_back(reg);
    }
    std::vector<int> editable;
    // Registers 21 to 86 in ascending order, without the read-only 23 to 26: 62 writes. No
    // register is read in this mode.
    for (int reg = 21; reg <= 86; ++reg) {
        if (reg < 23 || reg > 26) {
            editable.push_back(reg);
        }
    }
    EXPECT_EQ(written, editable);
    EXPECT_TRUE(io.readRegisters().empty());
    EXPECT_EQ(static_cast<int16_t>(sim.reg(32)), -7);

    // A file with a few keys writes those only.
    io.clear();
    // The lower-case section name is accepted too.
    writeBytes(path("few.kv840"), "[kv840config]\n45=0\n46=150\n");
    ASSERT_EQ(run(link() + QStringList{"write-params", path("few.kv840")}), kExitDone);
    EXPECT_EQ(io.writes(), (std::vector<std::pair<int, int>>{{45, 0}, {46, 150}}));
    EXPECT_EQ(sim.reg(46), 150);
}

TEST_F(CtlTest, FailedWriteStopsTheRunAndNamesTheRegister) {
    writeParamFile(path("set.kv840"), {{29, "1"}});
    // Writes to register 28 fail on both attempts. It comes before 29 in the file, so the run
    // stops before 29, which keeps its 2.
    io.failWrites(28, 2);
    EXPECT_EQ(run(link() + QStringList{"write-params", path("set.kv840")}), kExitDeviceFailure);
    EXPECT_TRUE(err.contains("address:28")) << err.toStdString();
    EXPECT_TRUE(err.contains("No answer from the device within the answer timeout."))
        << err.toStdString();
    EXPECT_EQ(io.writeAttemptsOf(28), 2);
    EXPECT_EQ(io.writeAttemptsOf(29), 0);
    EXPECT_EQ(sim.reg(29), 2); // never reached
}

TEST_F(CtlTest, LoadNeedsRemoteControlAndWritesTheOutputRegister) {
    // The "rS.A = 0" message shows that register 27 is 0 here, and channel 3's output stays
    // untouched.
    sim.setReg(10, 0);
    EXPECT_EQ(run(link() + QStringList{"load", "3", "on"}), kExitBadInput);
    EXPECT_TRUE(err.contains("rS.A = 0")) << err.toStdString();
    EXPECT_EQ(sim.reg(10), 0);

    // With 27 at 2, the load writes succeed: channel 3 goes to register 10, channel 4 to 11 and
    // channel 2 to 9. "on" writes 1, "OFF" writes 0 in any case, and a number is written as given.
    sim.setReg(27, 2);
    EXPECT_EQ(run(link() + QStringList{"load", "3", "on"}), kExitDone) << err.toStdString();
    EXPECT_EQ(sim.reg(10), 1);
    sim.setReg(11, 1);
    EXPECT_EQ(run(link() + QStringList{"load", "4", "OFF"}), kExitDone);
    EXPECT_EQ(sim.reg(11), 0);
    EXPECT_EQ(run(link() + QStringList{"load", "2", "55"}), kExitDone);
    EXPECT_EQ(sim.reg(9), 55);

    // A write that fails every attempt names the register and the reason.
    io.failWrites(9, 100);
    EXPECT_EQ(run(link() + QStringList{"load", "2", "off"}), kExitDeviceFailure);
    EXPECT_TRUE(err.contains(
        "cannot write register 9: No answer from the device within the answer timeout."))
        << err.toStdString();
    EXPECT_EQ(sim.reg(9), 55);
}

TEST_F(CtlTest, WatchPrintsTheLiveTable) {
    // One second of watching is enough for the identity line, a register value and the per-channel
    // lines to appear.
    ASSERT_EQ(run(link() + QStringList{"watch", "--seconds", "1"}), kExitDone) << err.toStdString();
    EXPECT_TRUE(out.contains("firmware 55"));
    EXPECT_TRUE(out.contains("r32=30")) << out.toStdString();
    EXPECT_TRUE(out.contains("Channel 4"));
}

} // namespace
} // namespace kv840::ctl
