#include "viewer_worker.h"

namespace kv840 {

ViewerWorker::ViewerWorker(const TextSource& texts, DBMessages& messages, QObject* parent)
    : QObject(parent), m_db(texts, messages) {
    registerViewerMetaTypes();
}

ViewerWorker::~ViewerWorker() = default;

void ViewerWorker::openFile(int id, const QString&) {
    emit opened(id, false, {}, {});
}
void ViewerWorker::refreshInfo(int id) {
    emit infoRead(id, {});
}
void ViewerWorker::loadSeries(int id, int series, int, QDate, QDate) {
    emit seriesLoaded(id, series, {});
}
void ViewerWorker::loadErrorList(int id, QDate, QDate) {
    emit errorListLoaded(id, {});
}
void ViewerWorker::backup(int id, const QString& target) {
    emit backupDone(id, false, target);
}
void ViewerWorker::clearTable(int id) {
    emit cleared(id);
}
void ViewerWorker::closeFile(int id) {
    emit closed(id);
}
ViewerFileInfo ViewerWorker::readInfo() {
    return {};
}

} // namespace kv840
