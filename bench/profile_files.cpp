// Large profile files: a parameter file of 10 MB (junk keys in its section
// around a few parameters) read as kv840ctl and the parameters window read it,
// and a settings.ini of 300,000 lines loaded and saved as the program saves
// its settings. Both must stay linear in the file's size.
#include "app_settings.h"
#include "param_file.h"
#include "profile_file.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The file starts with the section header and parameter 32 and ends with parameter 41, with
// numbered junk keys in between until the size reaches `bytes`. A reader has to get past all the
// junk to find the last parameter, and the file ends up a little longer than `bytes`.
QByteArray junkParamFile(qsizetype bytes) {
    QByteArray text = "[KV840config]\n32=45\n";
    text.reserve(bytes + 64);
    for (int i = 0; text.size() < bytes; ++i) {
        text += "junk" + QByteArray::number(i) + "=1\n";
    }
    text += "41=57\n";
    return text;
}

// One known key followed by `lines` foreign keys. For example, lines = 2 gives "foreign_0=value 0"
// and "foreign_1=value 1".
QByteArray longSettingsFile(int lines) {
    QByteArray text = "[SETTINGS]\ntcp_port=23\n";
    for (int i = 0; i < lines; ++i) {
        text += "foreign_" + QByteArray::number(i) + "=value " + QByteArray::number(i) + '\n';
    }
    return text;
}

// A short write counts as failure, the same as a failed open.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// range(0) is in megabytes, so Arg(10) asks for 10 × 1024 × 1024 = 10,485,760 bytes. Each
// iteration reads into fresh contents and checks both the first and the last parameter, so a
// reader that stops early or loses values ends the run instead of being timed.
void BM_ReadParamFile(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.kv840"));
    const QByteArray bytes = junkParamFile(state.range(0) * 1024 * 1024);
    if (!writeFile(path, bytes)) {
        state.SkipWithError("cannot write the file");
        return;
    }
    for (auto _ : state) {
        kv840::params::ParamFileContents contents;
        const bool read = contents.read(path);
        benchmark::DoNotOptimize(read);
        if (!read || contents.raw(32) != 45 || contents.raw(41) != 57) {
            state.SkipWithError("the file did not read as written");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}
BENCHMARK(BM_ReadParamFile)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// The file is rewritten with timing paused, so every load starts from the same full file rather
// than from what the previous save left. Only the load and the save are timed. m_bModified is
// raised after each load, before SaveSettings, whose nonzero result counts as failure.
void BM_SaveSettings(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    const QByteArray bytes = longSettingsFile(static_cast<int>(state.range(0)));
    CAppSettings settings;
    settings.setFilePath(path);
    // Points the autostart directory into the temporary directory as well, which QTemporaryDir
    // removes when `dir` goes out of scope.
    settings.setAutostartDirectory(dir.filePath(QStringLiteral("autostart")));
    for (auto _ : state) {
        state.PauseTiming();
        if (!writeFile(path, bytes)) {
            state.SkipWithError("cannot write the file");
            return;
        }
        state.ResumeTiming();
        settings.LoadSettings();
        settings.m_bModified = 1;
        if (settings.SaveSettings() != 0) {
            state.SkipWithError("the save failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}
// The two sizes differ tenfold, so linear behaviour shows as about ten times the time per
// iteration.
BENCHMARK(BM_SaveSettings)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
