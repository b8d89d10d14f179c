// The database viewer's controls, made and placed in the window's design
// units (594 x 431 dialog units), with the texts that never change.
#pragma once

#include "text_source.h"

#include <array>

class CAppSettings;
class CDlgToolBar;
namespace kv840 {
class EventListView;
}
class CUltraGraph;
class CXLabel;
class QDateEdit;
class QDialog;
class QGroupBox;
class QLabel;
class QWidget;

namespace kv840 {

class FileListView;
class SeriesChoiceBox;

struct DBDialogControls {
    CUltraGraph* graph = nullptr;       // 1109
    CDlgToolBar* graphTools = nullptr;  // 10003
    CDlgToolBar* fileTools = nullptr;   // 10004
    QGroupBox* databaseGroup = nullptr; // 1110
    QLabel* icon = nullptr;
    FileListView* fileList = nullptr; // 1111
    QGroupBox* recordGroup = nullptr;
    std::array<QLabel*, 3> captions{};         // 1134..1136
    std::array<CXLabel*, 3> values{};          // 1137..1139: first, last, count
    QGroupBox* dateGroup = nullptr;            // 1140
    QLabel* fromLabel = nullptr;               // 1143
    QLabel* toLabel = nullptr;                 // 1144
    QDateEdit* from = nullptr;                 // 1141
    QDateEdit* to = nullptr;                   // 1142
    SeriesChoiceBox* series = nullptr;         // 1118
    QGroupBox* errorGroup = nullptr;           // 1116
    kv840::EventListView* errorView = nullptr; // 1117
};

// Makes every control as a child of `window` and fixes the window's size;
// the window's icon must be set first (the icon beside the file toolbar
// shows it). `settings` gives the record lines' colours and the graph's
// appearance and must outlive the window.
DBDialogControls buildDBDialogControls(QDialog& window, const TextSource& texts,
                                       CAppSettings& settings);

// The background of the viewer's two lists.
void setListBackground(QWidget& list);

} // namespace kv840
