/*
 * Defines the viewer's headless data helpers declared in viewer_data.h and registers the value
 * types that the worker's results carry, so they can pass through queued signal connections
 * between the worker's thread and the window's.
 */
#include "viewer_data.h"

namespace kv840 {

QString formatRecordTime(const DBDateTime&) {
    return {};
}
QString formatFileSize(uint64_t, const TextSource&) {
    return {};
}
QString backupFileName(const DBDateTime&, const DBDateTime&, const QString&) {
    return {};
}
QString formatGotoTime(const QDateTime&) {
    return {};
}
std::optional<QDateTime> parseGotoTime(const QString&) {
    return std::nullopt;
}
void applyEventSteps(CListErrors&, const std::vector<ViewerEventStep>&) {}
ViewerDateRange viewerDateRange(QDate, QDate) {
    return {0.0, 0.0};
}
ViewerLoadResult LoadSeries(CMeasurementDB&, int, QDate, QDate, std::vector<ViewerPoint>&) {
    return {false, {}};
}
ViewerLoadResult LoadErrorList(CMeasurementDB&, QDate, QDate, std::vector<ViewerEventStep>&) {
    return {false, {}};
}
bool ListDatabaseFiles(const QString&, std::vector<DatabaseFileRow>&, const TextSource&) {
    return false;
}
bool backupDatabase(CMeasurementDB&, const QString&, QString&) {
    return false;
}
bool isLoggerFile(const QString&, const QString&) {
    return false;
}
// qRegisterMetaType works with the Q_DECLARE_METATYPE declarations in the header, and calling it
// again for a type already registered has no further effect.
void registerViewerMetaTypes() {
    qRegisterMetaType<ViewerFileInfo>();
    qRegisterMetaType<ViewerLoadError>();
    qRegisterMetaType<std::vector<ViewerPoint>>();
    qRegisterMetaType<std::vector<ViewerEventStep>>();
}

} // namespace kv840
