#include "param_file.h"

#include "profile_file.h"

#include <limits>

namespace kv840::params {
namespace {

QString section() {
    return QString::fromLatin1(kParamFileSection);
}

QString keyOf(int reg) {
    return QString::asprintf("%d", reg);
}

} // namespace

QString proposedFileName(const LocalDateTime& today) {
    return QString::asprintf("%.4d%.2d%.2d", today.year, today.month, today.day);
}

bool ParamFileContents::read(const QString& path) {
    m_texts.fill(std::nullopt);
    m_error.clear();
    ProfileFile file(path);
    if (!file.load()) {
        m_error = file.lastError();
        return false;
    }
    if (!file.existed()) {
        m_error = QStringLiteral("no such file");
        return false;
    }
    for (const DeviceParamDef& def : paramMap()) {
        const QString value = file.value(section(), keyOf(def.reg));
        if (!value.isEmpty()) {
            m_texts[static_cast<std::size_t>(def.reg - kFirstParamRegister)] = value;
        }
    }
    return true;
}

std::optional<QString> ParamFileContents::text(int reg) const {
    if (findParam(reg) == nullptr) {
        return std::nullopt;
    }
    return m_texts[static_cast<std::size_t>(reg - kFirstParamRegister)];
}

std::optional<int32_t> ParamFileContents::raw(int reg) const {
    const std::optional<QString> value = text(reg);
    if (!value) {
        return std::nullopt;
    }
    return ProfileFile::parseInt(*value);
}

bool ParamFileContents::isPlainNumber(const QString& text) {
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    return ok && value >= std::numeric_limits<int32_t>::min() &&
           value <= std::numeric_limits<int32_t>::max();
}

int ParamFileContents::keyCount() const {
    int count = 0;
    for (const auto& text : m_texts) {
        count += text ? 1 : 0;
    }
    return count;
}

int applyParamFile(const ParamFileContents& file, ParamCells& cells) {
    int taken = 0;
    for (ParamCell& cell : cells) {
        const std::optional<int32_t> newRaw = file.raw(cell.address());
        if (!newRaw) {
            // An absent key says nothing about the cell: an edit stays marked, so
            // loading a foreign file cannot make unsaved edits look saved.
            continue;
        }
        int32_t oldRaw = 0;
        if (!cell.raw(oldRaw)) {
            oldRaw = 0;
        }
        cell.setRaw(*newRaw);
        cell.setChanged(*newRaw != oldRaw);
        ++taken;
    }
    return taken;
}

bool SaveParamFile(const QString& path, ParamCells& cells, QString* error) {
    ProfileFile file(path);
    bool ok = file.load();
    std::vector<ParamCell*> written;
    for (ParamCell& cell : cells) {
        int32_t raw = 0;
        if (!ok || !cell.raw(raw)) {
            continue;
        }
        ok = file.setValue(section(), keyOf(cell.address()), QString::asprintf("%d", raw));
        written.push_back(&cell);
    }
    ok = ok && file.save();
    if (!ok) {
        if (error != nullptr) {
            *error = file.lastError();
        }
        return false;
    }
    for (ParamCell* cell : written) {
        cell->setChanged(false);
    }
    return true;
}

} // namespace kv840::params
