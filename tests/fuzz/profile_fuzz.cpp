// Any bytes as a profile file ("settings.ini", "*.kv840"), then a few edits, a
// save and a reload: every key must read back as it read before, or as the
// last edit of it set it, and a file saved without edits must come back byte
// for byte.
//
// Input: two bytes giving the length of the file part (little endian, cut to
// what is there), the file, then edits separated by 0x01, each "section 0x02
// key 0x02 value" in UTF-8.
#include "fuzz_support.h"
#include "profile_file.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace {

using kv840::fuzz::require;
using kv840::fuzz::scratchFile;
constexpr qsizetype kMaxSections = 24;
constexpr qsizetype kMaxKeys = 48;
constexpr int kMaxEdits = 8;

struct Edit {
    QString section;
    QString key;
    QString value;
};

bool sameName(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

void addCandidate(QList<QString>& list, const QString& name, qsizetype limit) {
    if (list.size() < limit && !list.contains(name)) {
        list.append(name);
    }
}

// A rough idea of the names in the file, deliberately not the reader's own
// rules: every name between brackets and every text before an '=' is asked
// for. Names that are no section or key simply read as missing, before and
// after alike.
void collectCandidates(const QByteArray& file, QList<QString>& sections, QList<QString>& keys) {
    for (const QByteArray& raw : file.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype close = line.indexOf(u']');
        if (line.startsWith(u'[') && close > 0) {
            addCandidate(sections, line.mid(1, close - 1), kMaxSections);
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0) {
            addCandidate(keys, line.left(eq), kMaxKeys);
        }
    }
}

std::vector<Edit> parseEdits(const QByteArray& text) {
    std::vector<Edit> edits;
    for (const QByteArray& record : text.split('\x01')) {
        const QList<QByteArray> fields = record.split('\x02');
        if (fields.size() != 3 || static_cast<int>(edits.size()) >= kMaxEdits) {
            continue;
        }
        edits.push_back({QString::fromUtf8(fields[0]), QString::fromUtf8(fields[1]),
                         QString::fromUtf8(fields[2])});
    }
    return edits;
}

struct Reading {
    bool present;
    QString value;
};

// What every (section, key) pair reads in `file`.
std::vector<Reading> readAll(const kv840::ProfileFile& file, const QList<QString>& sections,
                             const QList<QString>& keys) {
    // A value never equal to anything a file can hold, so a missing key shows.
    const QString missing = QStringLiteral("\n<missing>\n");
    std::vector<Reading> readings;
    readings.reserve(static_cast<std::size_t>(sections.size() * keys.size()));
    for (const QString& section : sections) {
        for (const QString& key : keys) {
            const QString value = file.value(section, key, missing);
            const bool present = file.contains(section, key);
            require(present == (value != missing));
            readings.push_back({present, present ? value : QString()});
        }
    }
    return readings;
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString& path) {
    QFile in(path);
    require(in.open(QIODevice::ReadOnly));
    return in.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t fileLength = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    const QByteArray fileBytes(reinterpret_cast<const char*>(data + 2),
                               static_cast<qsizetype>(fileLength));
    const QByteArray editBytes(reinterpret_cast<const char*>(data + 2 + fileLength),
                               static_cast<qsizetype>(size - 2 - fileLength));

    const QString path = scratchFile(QStringLiteral("fuzz.ini"));
    require(writeBytes(path, fileBytes));
    kv840::ProfileFile file(path);
    require(file.load() && file.existed());

    QList<QString> sections;
    QList<QString> keys;
    collectCandidates(fileBytes, sections, keys);
    std::vector<Edit> edits = parseEdits(editBytes);
    for (const Edit& edit : edits) {
        addCandidate(sections, edit.section, kMaxSections + kMaxEdits);
        addCandidate(keys, edit.key, kMaxKeys + kMaxEdits);
    }

    std::vector<Reading> expected = readAll(file, sections, keys);
    bool edited = false;
    for (const Edit& edit : edits) {
        // The format has no room for some names and values (a line break anywhere,
        // '=' in a key, ']' in a section, ...): the reader refuses them and the
        // edit is left out of what the file must hold.
        if (!file.setValue(edit.section, edit.key, edit.value)) {
            continue;
        }
        edited = true;
        require(file.value(edit.section, edit.key) == edit.value);
        std::size_t i = 0;
        for (const QString& section : sections) {
            for (const QString& key : keys) {
                if (sameName(section, edit.section) && sameName(key, edit.key)) {
                    expected[i] = {true, edit.value};
                }
                ++i;
            }
        }
    }

    const auto matches = [&](const std::vector<Reading>& readings) {
        for (std::size_t i = 0; i < readings.size(); ++i) {
            if (readings[i].present != expected[i].present ||
                readings[i].value != expected[i].value) {
                return false;
            }
        }
        return true;
    };
    require(matches(readAll(file, sections, keys)));
    require(file.save());
    if (!edited) {
        require(readBytes(path) == fileBytes);
    }
    kv840::ProfileFile reloaded(path);
    require(reloaded.load());
    require(matches(readAll(reloaded, sections, keys)));
    return 0;
}
