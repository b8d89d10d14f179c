// What the viewer's labels, file list and go-to field show.
#include "ole_date.h"
#include "viewer_data.h"

#include <QRegularExpression>

namespace kv840 {
namespace {

// Only a Valid status is converted; Null and every other status give nullopt.
std::optional<LocalDateTime> validTime(const DBDateTime& t) {
    if (t.status != DBDateTime::Status::Valid) {
        return std::nullopt;
    }
    return fromOleDate(t.value);
}

// Day, month and year are joined unpadded with no separator; a time that does not convert gives
// the fixed text instead.
QString datePart(const DBDateTime& t) {
    const std::optional<LocalDateTime> when = validTime(t);
    if (!when) {
        return QStringLiteral("-1-1-1");
    }
    return QStringLiteral("%1%2%3").arg(when->day).arg(when->month).arg(when->year);
}

} // namespace

// A Null time shows as empty text, any other non-Valid status as the error text, and a valid time
// is zero-padded.
QString formatRecordTime(const DBDateTime& t) {
    if (t.status == DBDateTime::Status::Null) {
        return {};
    }
    const std::optional<LocalDateTime> when = validTime(t);
    if (!when) {
        return QStringLiteral("Invalid DateTime");
    }
    return QString::asprintf("%02d.%02d.%04d / %02d:%02d:%02d", when->day, when->month, when->year,
                             when->hour, when->minute, when->second);
}

// Divides by 1024 at most three times, taking the unit text from the rows after row::kDbSizeBytes.
// Example: 1536 bytes becomes 1.5 after one step, using row kDbSizeBytes + 1.
QString formatFileSize(uint64_t bytes, const TextSource& texts) {
    constexpr double kStep = 1024.0;
    double size = static_cast<double>(bytes);
    if (size < kStep) {
        return QString::asprintf("%.0f ", size) + texts.text(row::kDbSizeBytes);
    }
    for (int unit = 1; unit <= 3; ++unit) {
        size /= kStep;
        if (size < kStep) {
            return QString::asprintf("%.1f ", size) + texts.text(row::kDbSizeBytes + unit);
        }
    }
    return QStringLiteral("> 1024 ") + texts.text(row::kDbSizeBytes + 3);
}

QString backupFileName(const DBDateTime& first, const DBDateTime& last,
                       const QString& extensionWithDot) {
    return QStringLiteral("KV840(") + datePart(first) + QLatin1Char('-') + datePart(last) +
           QLatin1Char(')') + extensionWithDot;
}

// Day, month and year are unpadded, while hour, minute and second get at least two digits.
QString formatGotoTime(const QDateTime& local) {
    const QDate d = local.date();
    const QTime t = local.time();
    return QString::asprintf("%d.%d.%d %.2d:%.2d:%.2d", d.day(), d.month(), d.year(), t.hour(),
                             t.minute(), t.second());
}

std::optional<QDateTime> parseGotoTime(const QString& text) {
    // Six numbers as day.month.year hour:minute:second; blanks may stand
    // around each number, anything after the seconds is ignored.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*([+-]?\d+)\.\s*([+-]?\d+)\.\s*([+-]?\d+)\s+([+-]?\d+):\s*([+-]?\d+):\s*([+-]?\d+))"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // A number too long for an int makes toInt fail, and the whole text is rejected.
    int parts[6] = {};
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        parts[i] = match.captured(i + 1).toInt(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    // The pattern accepts signs, but every lower bound here rejects negative numbers.
    const auto in = [](int value, int low, int high) { return value >= low && value <= high; };
    if (!in(parts[0], 1, 31) || !in(parts[1], 1, 12) || !in(parts[2], 1970, 3000) ||
        !in(parts[3], 0, 23) || !in(parts[4], 0, 59) || !in(parts[5], 0, 59)) {
        return std::nullopt;
    }
    // A day past the month's end (31.4.) is a typing slip, not a moment.
    const QDate date(parts[2], parts[1], parts[0]);
    if (!date.isValid()) {
        return std::nullopt;
    }
    return QDateTime(date, QTime(parts[3], parts[4], parts[5]));
}

// Steps are replayed in order, raising a step's new bits before ending its cleared bits, so the
// list ends in the state the period left it.
void applyEventSteps(CListErrors& list, const std::vector<ViewerEventStep>& steps) {
    list.ClearAll();
    for (const ViewerEventStep& step : steps) {
        if (step.raised != 0) {
            list.RaiseEvents(step.raised, false, step.time);
        }
        if (step.ended != 0) {
            list.ClearEvents(step.ended, false);
        }
    }
    // An event still active in the last row of the period is over as far as
    // the viewer knows: it shows as past.
    list.ClearEvents(0xFFFFFFFFu, false);
    list.SortRows();
    list.notifyRowCount();
}

// Queued signals between threads can carry only registered types, so this must run before the
// worker's first answer.
void registerViewerMetaTypes() {
    qRegisterMetaType<ViewerFileInfo>();
    qRegisterMetaType<ViewerLoadError>();
    qRegisterMetaType<std::vector<ViewerPoint>>();
    qRegisterMetaType<ViewerPoints>();
    qRegisterMetaType<std::vector<ViewerEventStep>>();
    qRegisterMetaType<ViewerDeleteResult>();
}

} // namespace kv840
