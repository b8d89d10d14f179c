/*
 * Builds and runs the device parameters window: a grid of parameter cells with a description pane
 * under it, and buttons to reset to factory values, save or load a file, and read or write every
 * cell over the link. At most one window is open, tracked by s_openWindow; openOrRaise() brings it
 * forward or, when there is no connection, asks for a firmware first. Device and file jobs go to
 * one worker thread through m_work.post(), and their results come back as signals carrying the
 * request id, dropped unless that id is still current. While a job runs, isBusy() refuses new jobs
 * and the close.
 */
#include "settdev_dlg.h"

#include "clock.h"
#include "device_map.h"
#include "dialog_style.h"
#include "dialog_units.h"
#include "kv840_icons.h"
#include "param_file.h"
#include "param_grid_view.h"
#include "params_prompts.h"
#include "row_format.h"
#include "settings_dialog_colours.h"
#include "settings_dlg_rules.h"
#include "text_rows.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <memory>

namespace row = kv840::row;
using kv840::params::FailureAnswer;
using kv840::params::ParamCell;
using kv840::params::ParamCells;
using kv840::params::ParamsWorker;

namespace {

// A guarded pointer: it clears itself when the window is destroyed, so openWindow() never returns
// a deleted window.
QPointer<CSettDevDlg> s_openWindow;

// The window's template, in dialog units.
constexpr int kWidthDu = 398;
constexpr int kHeightDu = 375;
using kv840::DuRect;
// Converted to pixels by DialogUnits in buildControls(), so the layout follows the dialog font.
constexpr DuRect kGridRect{3, 4, 390, 316}; // 1065, the grid's place
constexpr DuRect kResetRect{8, 324, 132, 14};
constexpr DuRect kOnlyChangedRect{169, 324, 168, 14};
constexpr DuRect kSaveRect{8, 340, 87, 14};
constexpr DuRect kLoadRect{8, 354, 87, 14};
constexpr DuRect kWriteAllRect{104, 340, 105, 28};
constexpr DuRect kReadAllRect{216, 340, 105, 28};
constexpr DuRect kCloseRect{329, 352, 58, 16};

// A multi-line button's text: broken at the blank that best balances two
// lines, when one line does not fit.
QString wrapToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    // Fits on one line: returned unbroken.
    if (metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    // Stays the unbroken text when there is no blank to break at.
    QString best = text;
    int bestWidth = std::numeric_limits<int>::max();
    // Each blank is tried in turn and both halves are measured; the split whose wider half is
    // narrowest wins. With halves 60/90 px at one blank and 110/40 px at another, the first wins
    // (90 < 110).
    for (qsizetype at = text.indexOf(u' '); at >= 0; at = text.indexOf(u' ', at + 1)) {
        const QString first = text.left(at);
        const QString second = text.mid(at + 1);
        const int widest =
            std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        // Strictly less, so of two equally wide splits the earlier blank is kept.
        if (widest < bestWidth) {
            bestWidth = widest;
            best = first + u'\n' + second;
        }
    }
    return best;
}

QPushButton* makeButton(QWidget* parent, const char* name) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    // Enter does nothing in this window, not even on a focused button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

CSettDevDlg::CSettDevDlg(CAppSettings& settings, const kv840::TextSource& texts,
                         const kv840::LiveState& live, kv840::WorkerSlot& slot,
                         kv840::params::RegisterAccess& registers, int offlineFirmware,
                         kv840::params::ParamsPrompts* prompts)
    : QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint),
      m_settings(settings), m_texts(texts), m_slot(slot),
      m_prompts(prompts != nullptr ? *prompts : kv840::params::QtParamsPrompts::instance()),
      m_online(live.connected.load() != 0),
      m_firmware(m_online ? live.firmware.load() : offlineFirmware),
      m_work(QStringLiteral("parameters worker"), registers, texts) {
    setObjectName(QStringLiteral("settDevDlg"));
    setWindowIcon(QIcon(QString::fromLatin1(kv840::icons::kDeviceParams)));
    // Created before buildControls(), which hands its colours to the pane and a reference to the
    // delegate.
    m_model = new kv840::params::ParamGridModel(texts, this);
    buildControls();
    setTexts();
    kv840::applyDialogColours(*this, kv840::dialogColoursOf(settings));
    if (!m_online) {
        // Reading and writing need the device.
        m_writeAll->setEnabled(false);
        m_readAll->setEnabled(false);
    }
    // The grid starts with the cells built for this firmware; an online window then reads the
    // device's values from showEvent().
    m_model->setCells(kv840::params::buildCells(m_firmware, texts));
    connectSignals();

    // The slot gets the window's address as its handle and is marked running; the destructor marks
    // it ended.
    m_slot.setHandle(static_cast<int64_t>(reinterpret_cast<quintptr>(this)));
    m_slot.setRunning(1);
    // Set last, once construction has succeeded.
    s_openWindow = this;
}

CSettDevDlg::~CSettDevDlg() {
    // The job ends before its next cell; m_work joins its thread right after.
    m_work.cancel();
    kv840::DestroyProgressWindow(m_progress);
    m_slot.markEnded();
}

void CSettDevDlg::buildControls() {
    const kv840::DialogUnits du = kv840::DialogUnits::forFont(font());
    // Fixed, so the layout computed below from dialog units holds.
    setFixedSize(du.size(kWidthDu, kHeightDu));

    // The grid takes the placeholder's rectangle: the list above, the
    // description area six text rows high below.
    const QRect gridRect = du.rect(kGridRect);
    m_description = new kv840::params::ParamDescriptionPane(m_texts, m_model->colours(), this);
    const int paneHeight = m_description->preferredHeight();
    m_grid = new kv840::params::ParamGridView(this);
    // The grid loses the pane's height plus 2 px at the bottom. With a 500 px rectangle and a 90
    // px pane, the grid is 408 px high, and the pane's top is bottom() − 89, so it ends on the
    // rectangle's last row, leaving a 2 px gap between them.
    m_grid->setGeometry(gridRect.adjusted(0, 0, 0, -paneHeight - 2));
    m_description->setGeometry(gridRect.left(), gridRect.bottom() - paneHeight + 1,
                               gridRect.width(), paneHeight);
    // Base and AlternateBase are the same colour, so rows are never striped.
    QPalette pal = m_grid->palette();
    pal.setColor(QPalette::Base, m_model->colours().background);
    pal.setColor(QPalette::AlternateBase, m_model->colours().background);
    pal.setColor(QPalette::Text, m_model->colours().text);
    m_grid->setPalette(pal);
    // Parented to the grid, so it goes with the grid.
    m_delegate = new kv840::params::ParamGridDelegate(*m_model, m_grid);
    m_grid->setItemDelegate(m_delegate);
    m_grid->setGridModel(m_model);

    m_reset = makeButton(this, "ctl1007");
    m_reset->setGeometry(du.rect(kResetRect));
    m_onlyChangedBox = new QCheckBox(this);
    m_onlyChangedBox->setObjectName(QStringLiteral("ctl1006"));
    m_onlyChangedBox->setGeometry(du.rect(kOnlyChangedRect));
    // Starts from m_onlyChanged; the toggled connection keeps the two in step from then on.
    m_onlyChangedBox->setChecked(m_onlyChanged);
    m_save = makeButton(this, "ctl1008");
    m_save->setGeometry(du.rect(kSaveRect));
    m_load = makeButton(this, "ctl1009");
    m_load->setGeometry(du.rect(kLoadRect));
    m_writeAll = makeButton(this, "ctl1069");
    m_writeAll->setGeometry(du.rect(kWriteAllRect));
    m_readAll = makeButton(this, "ctl1004");
    m_readAll->setGeometry(du.rect(kReadAllRect));
    m_close = makeButton(this, "ctl1070");
    m_close->setGeometry(du.rect(kCloseRect));
}

void CSettDevDlg::setTexts() {
    setWindowTitle(m_texts.text(row::kSettingsDevice));
    m_reset->setText(m_texts.text(row::kResetDefaults));
    m_onlyChangedBox->setText(m_texts.text(row::kOnlyChanged));
    // The Russian text is longer than the template's box: let it run to the
    // window's right margin rather than cut it.
    const QRect box = m_onlyChangedBox->geometry();
    // The width is never below the template's and never past 4 px from the window's right edge;
    // between those it is the text's own hint. With left 300, window 660, template 280 and hint
    // 350, it becomes 350.
    m_onlyChangedBox->resize(
        std::clamp(m_onlyChangedBox->sizeHint().width(), box.width(), width() - box.left() - 4),
        box.height());
    m_save->setText(m_texts.text(row::kSaveToFile));
    m_load->setText(m_texts.text(row::kLoadFromFile));
    const QFontMetrics metrics(font());
    for (auto [button, textRow] :
         {std::pair{m_writeAll, row::kWriteAll}, std::pair{m_readAll, row::kReadAll}}) {
        // Measured against 8 px less than the button's width.
        button->setText(wrapToWidth(m_texts.text(textRow), metrics, button->width() - 8));
    }
    m_close->setText(m_texts.text(row::kParamsClose));
}

void CSettDevDlg::connectSignals() {
    connect(m_readAll, &QPushButton::clicked, this, &CSettDevDlg::OnReadAll);
    connect(m_writeAll, &QPushButton::clicked, this, &CSettDevDlg::OnWriteAll);
    connect(m_onlyChangedBox, &QCheckBox::toggled, this,
            [this](bool checked) { m_onlyChanged = checked; });
    connect(m_reset, &QPushButton::clicked, this, &CSettDevDlg::OnResetDefaults);
    connect(m_save, &QPushButton::clicked, this, &CSettDevDlg::OnSaveFile);
    connect(m_load, &QPushButton::clicked, this, &CSettDevDlg::OnLoadFile);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    // Queued: the message runs from the event loop, not from inside the commit.
    connect(m_delegate, &kv840::params::ParamGridDelegate::rangeRefused, this,
            &CSettDevDlg::showRangeMessage, Qt::QueuedConnection);
    // The selection model exists only once setGridModel() has run in buildControls(), so this
    // connection must come after it.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CSettDevDlg::describeCurrent);
    // The pane draws its cell through a pointer, so any data change repaints it; on a reset that
    // pointer may no longer be valid, so the pane is cleared.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { m_description->update(); });
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this] { m_description->setCell(nullptr); });

    const ParamsWorker* worker = &m_work.worker();
    connect(worker, &ParamsWorker::cellUpdated, this,
            [this](int id, std::size_t index, const ParamCell& cell) {
                // Cells from a cancelled or superseded request are dropped.
                if (m_work.isCurrent(id)) {
                    m_model->updateCell(index, cell);
                }
            });
    connect(worker, &ParamsWorker::failureQuestion, this, &CSettDevDlg::askFailure);
    connect(worker, &ParamsWorker::finished, this, &CSettDevDlg::jobFinished);
    connect(worker, &ParamsWorker::fileJobDone, this, &CSettDevDlg::fileJobDone);
}

CSettDevDlg* CSettDevDlg::openOrRaise(CAppSettings& settings, const kv840::TextSource& texts,
                                      const kv840::LiveState& live, kv840::WorkerSlot& slot,
                                      kv840::params::RegisterAccess& registers,
                                      kv840::params::ParamsPrompts* prompts,
                                      QWidget* questionOwner) {
    // An open window is only brought forward; no firmware question is asked again.
    if (CSettDevDlg* open = s_openWindow.data()) {
        if (open->isMinimized()) {
            open->showNormal();
        }
        open->raise();
        open->activateWindow();
        return open;
    }
    // Used only when there is no connection; an online window takes the live firmware in its
    // constructor instead.
    int firmware = kv840::device::kFirmwareMax;
    if (live.connected.load() == 0) {
        kv840::params::ParamsPrompts& ask =
            prompts != nullptr ? *prompts : kv840::params::QtParamsPrompts::instance();
        const std::optional<int> chosen = ask.chooseFirmware(questionOwner, texts);
        if (!chosen) {
            // Closing the firmware question opens no window.
            return nullptr;
        }
        firmware = *chosen;
    }
    auto* window = new CSettDevDlg(settings, texts, live, slot, registers, firmware, prompts);
    // Deleted on close; s_openWindow then clears itself.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

CSettDevDlg* CSettDevDlg::openWindow() {
    return s_openWindow.data();
}

void CSettDevDlg::destroyOpenWindow() {
    if (CSettDevDlg* open = s_openWindow.data()) {
        // Cleared before the deletion, so openWindow() returns nothing while the window is going.
        s_openWindow.clear();
        open->hide();
        delete open;
    }
}

bool CSettDevDlg::isBusy() const {
    // An id of 0 means that no job of that kind is running.
    return m_deviceJobId != 0 || m_fileJobId != 0;
}

void CSettDevDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only on the first show; restoring a minimized window does not read again.
    if (m_online && !m_initialReadDone) {
        // An online window opens showing the device's values.
        m_initialReadDone = true;
        // A zero timer starts the read from the event loop, after the show has completed.
        QTimer::singleShot(0, this, &CSettDevDlg::OnReadAll);
    }
}

void CSettDevDlg::OnReadAll() {
    startJob(ParamsWorker::Job::Read);
}

void CSettDevDlg::OnWriteAll() {
    startJob(ParamsWorker::Job::Write);
}

void CSettDevDlg::startJob(ParamsWorker::Job job) {
    if (isBusy()) {
        return;
    }
    // An edit still open is decided first (its editor loses the focus), so that
    // it takes part.
    m_grid->setFocus();
    kv840::ShowProgressWindow(m_texts.text(row::kParamsLinkCaption), m_progress, this);
    kv840::SetProgressText(
        m_texts.text(job == ParamsWorker::Job::Read ? row::kReading : row::kWriting), m_progress);
    // Taken from the settings when the job starts, so changed link settings apply to the next job.
    const kv840::params::LinkSettings link{static_cast<uint32_t>(m_settings.modbus_adr),
                                           m_settings.modbus_responce};
    // The cells and the only-changed choice are copied into the job; the loop works on the copy
    // and sends each changed cell back through cellUpdated.
    m_deviceJobId = m_work.post([job, cells = m_model->cells(), onlyChanged = m_onlyChanged,
                                 link](ParamsWorker& worker, int id) mutable {
        worker.run(id, job, std::move(cells), onlyChanged, link);
    });
}

void CSettDevDlg::askFailure(int id, const QString& text, const QString& caption) {
    if (!m_work.isCurrent(id)) {
        return; // cancelled: the loop no longer waits
    }
    // The window may go while the question is on screen (the connection
    // closed); the worker goes with it, and its loop has been cancelled.
    const QPointer<CSettDevDlg> self(this);
    // Blocks here while the worker's loop waits in Host::askFailure().
    const FailureAnswer answer = m_prompts.askFailure(this, text, caption);
    if (!self.isNull()) {
        m_work.worker().answerFailure(id, answer);
    }
}

void CSettDevDlg::jobFinished(int id, ParamsWorker::Job job,
                              const kv840::params::LoopResult& result) {
    // The id must be this window's device job and still current in m_work.
    if (id != m_deviceJobId || !m_work.isCurrent(id)) {
        return;
    }
    m_deviceJobId = 0;
    kv840::DestroyProgressWindow(m_progress);
    if (!result.outOfRange.empty()) {
        QStringList refused;
        // The indexes refer to the window's own cells; each gets its own text, and the texts are
        // joined with a blank line between them.
        for (std::size_t index : result.outOfRange) {
            refused << kv840::params::outOfRangeText(m_model->cells()[index], m_texts);
        }
        // Every message may outlast the window (the connection closes meanwhile).
        const QPointer<CSettDevDlg> self(this);
        m_prompts.showMessage(this, refused.join(QStringLiteral("\r\n\r\n")),
                              m_texts.text(row::kWarningCaption), kv840::MessageIcon::Warning);
        if (self.isNull()) {
            return;
        }
    }
    // The completion message follows any range warning.
    m_prompts.showMessage(
        this,
        m_texts.text(job == ParamsWorker::Job::Read ? row::kReadComplete : row::kWriteComplete),
        m_texts.text(row::kSettingsDevice), kv840::MessageIcon::Information);
}

void CSettDevDlg::OnResetDefaults() {
    const QPointer<CSettDevDlg> self(this);
    // No is the default; the reset is also skipped when the window went while the question was up.
    if (!m_prompts.askYesNo(this, m_texts.text(row::kResetQuestion),
                            m_texts.text(row::kWarningCaption), false) ||
        self.isNull()) {
        return;
    }
    m_model->changeCells([](ParamCells& cells) { kv840::params::resetToFactory(cells); });
}

void CSettDevDlg::runFileJob(int textRow, std::function<void()> work, std::function<void()> done) {
    kv840::ShowProgressWindow(m_texts.text(row::kSettingsDevice), m_progress, this);
    kv840::SetProgressText(m_texts.text(textRow), m_progress);
    // `work` holds nothing of the window: a window destroyed meanwhile (the
    // connection closed) waits for the file and drops the answer.
    m_fileJobDone = std::move(done);
    m_fileJobId = m_work.post(
        [work = std::move(work)](ParamsWorker& worker, int id) { worker.runFileJob(id, work); });
}

void CSettDevDlg::fileJobDone(int id) {
    if (id != m_fileJobId || !m_work.isCurrent(id)) {
        return;
    }
    m_fileJobId = 0;
    kv840::DestroyProgressWindow(m_progress);
    // Moved out first: `done` may start the next file job.
    const std::function<void()> done = std::move(m_fileJobDone);
    // A moved-from std::function is left in a valid but unspecified state, so it is emptied
    // explicitly.
    m_fileJobDone = nullptr;
    done();
}

void CSettDevDlg::OnSaveFile() {
    if (isBusy()) {
        return;
    }
    // The proposed file name is built from the local date and time.
    const kv840::LocalDateTime today = kv840::SystemClock::instance().localNow();
    const QString path =
        m_prompts.saveFileName(this, kv840::params::proposedFileName(today),
                               kv840::qtFileFilter(m_texts.text(row::kParamFileFilter)),
                               QString::fromLatin1(kv840::params::kParamFileSuffix));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) {
        return;
    }
    saveFile(path);
}

void CSettDevDlg::saveFile(const QString& path) {
    struct Job {
        ParamCells cells;
        bool saved = false;
        QString error;
    };
    // The file is written from a copy; the progress window keeps edits away
    // until the marks of the copy come back.
    auto job = std::make_shared<Job>();
    job->cells = m_model->cells();
    runFileJob(
        row::kWriting,
        [job, path] { job->saved = kv840::params::SaveParamFile(path, job->cells, &job->error); },
        [this, job, path] {
            if (job->saved) {
                m_model->changeCells([&](ParamCells& cells) {
                    // Only the changed marks come back from the copy, as the save left them;
                    // values are untouched, and the loop stops at the shorter of the two lists.
                    for (std::size_t i = 0; i < cells.size() && i < job->cells.size(); ++i) {
                        cells[i].setChanged(job->cells[i].IsChanged());
                    }
                });
                m_prompts.showMessage(this, m_texts.text(row::kParamFileSaved),
                                      m_texts.text(row::kSettingsDevice),
                                      kv840::MessageIcon::Information);
                return;
            }
            // The file is written whole or not at all: one question for all of it.
            const QString text = m_texts.text(row::kParamFileCannotSave).arg(path, job->error);
            const QPointer<CSettDevDlg> self(this);
            const FailureAnswer answer =
                m_prompts.askFailure(this, text, m_texts.text(row::kWarningCaption));
            // Try Again runs the whole save again with a fresh copy of the cells; Continue and
            // Cancel both drop it.
            if (!self.isNull() && answer == FailureAnswer::TryAgain) {
                saveFile(path);
            }
        });
}

void CSettDevDlg::OnLoadFile() {
    if (isBusy()) {
        return;
    }
    // The file dialog is modal and may outlast the window.
    const QPointer<CSettDevDlg> self(this);
    const QString path =
        m_prompts.openFileName(this, kv840::qtFileFilter(m_texts.text(row::kParamFileFilter)),
                               QString::fromLatin1(kv840::params::kParamFileSuffix));
    if (path.isEmpty() || self.isNull()) {
        return;
    }
    struct Job {
        kv840::params::ParamFileContents contents;
        bool read = false;
    };
    auto job = std::make_shared<Job>();
    runFileJob(
        row::kReading, [job, path] { job->read = job->contents.read(path); },
        [this, job, path] {
            if (!job->read) {
                // A refused file loads nothing: half of a doubtful file is no
                // parameter set.
                constexpr int kFaultLines = 10;
                m_prompts.showMessage(this,
                                      m_texts.text(row::kParamFileCannotRead)
                                          .arg(path, job->contents.error(kFaultLines)),
                                      m_texts.text(row::kErrorCaption), kv840::MessageIcon::Error);
                return;
            }
            // Applied only when the whole file was read.
            m_model->changeCells(
                [&](ParamCells& cells) { kv840::params::applyParamFile(job->contents, cells); });
            m_prompts.showMessage(this, m_texts.text(row::kParamFileLoaded),
                                  m_texts.text(row::kSettingsDevice),
                                  kv840::MessageIcon::Information);
        });
}

void CSettDevDlg::showRangeMessage(const QString& text) {
    const QPointer<CSettDevDlg> self(this);
    // Blocks until the box is closed; afterwards the delegate lets its editor commit again.
    m_prompts.showRangeMessage(this, text);
    if (self.isNull()) {
        return;
    }
    m_delegate->rangeMessageClosed();
    // Back to the entry, if its editor is still open.
    if (QWidget* editor = m_grid->indexWidget(m_grid->currentIndex())) {
        editor->setFocus();
    }
}

void CSettDevDlg::describeCurrent() {
    // The pane gets whatever m_model->cell() returns for the current index; a model reset clears
    // it again.
    m_description->setCell(m_model->cell(m_grid->currentIndex()));
}

void CSettDevDlg::keyPressEvent(QKeyEvent* event) {
    // Both keys are swallowed, so neither closes the dialog.
    if (kv840::isEnterOrEscape(*event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CSettDevDlg::closeEvent(QCloseEvent* event) {
    if (isBusy()) {
        // The loop ends the progress window itself; until then the window stays.
        event->ignore();
        return;
    }
    // Asked only when some cell is still marked changed; No, the default, keeps the window open.
    if (kv840::params::anyChanged(m_model->cells()) &&
        !m_prompts.askYesNo(this, m_texts.text(row::kNotAllSaved),
                            m_texts.text(row::kWarningCaption), false)) {
        event->ignore();
        return;
    }
    event->accept();
}
