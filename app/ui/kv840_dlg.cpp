/*
 * The main window. It builds four channel groups, an event list and a command panel inside a
 * scroll area sized from dialog units. OnInitDialog then checks the I/O library version, fills in
 * texts, colours and groups, and starts the clock. Connect, disconnect and close confirmation run
 * one at a time as jobs on a link worker: m_linkRequest holds the pending job's id and
 * onLinkJobFinished hands back the result. Connection states published by the core are applied on
 * the window's thread in serial order, switching buttons, lamps and trends. The refresh timer
 * hands each channel group its view from the panel model.
 */
#include "kv840_dlg.h"

#include "about_dlg.h"
#include "about_texts.h"
#include "app_settings.h"
#include "db_logger_tray.h"
#include "dialog_style.h"
#include "kv840_icons.h"
#include "language.h"
#include "lum_io.h"
#include "message_box.h"
#include "range_dlg.h"
#include "settings_dialog_colours.h"
#include "settings_dlg.h"
#include "settings_paths.h"
#include "svg_pixmap.h"
#include "temperature_bar.h"
#include "trend_strip.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

namespace {

using kv840::DialogWindow;
using kv840::LinkIcon;

// The range dialog edits one bar per channel group.
static_assert(kv840::RangeValues::kChannels == kv840::device::kChannelCount);

// Template of the window, in dialog units.
constexpr int kMarginDu = 7;
constexpr int kGapDu = 5;
constexpr int kCommandPanelWidthDu = 333;
constexpr int kEventListWidthDu = 326;
constexpr int kEventListHeightDu = 76;
constexpr int kButtonHeightDu = 23;
constexpr int kLinkIconDu = 18;
constexpr int kButtonIconPx = 24;

// Object names follow the template ids: id 1001 gives "ctl1001".
QString controlName(int id) {
    return QStringLiteral("ctl%1").arg(id);
}

// Any icon other than Failure or Success falls through to the idle picture.
const char* linkIconPath(LinkIcon icon) {
    switch (icon) {
    case LinkIcon::Failure:
        return kv840::icons::kLinkFailed;
    case LinkIcon::Success:
        return kv840::icons::kLinkOk;
    case LinkIcon::Idle:
        break;
    }
    return kv840::icons::kLinkIdle;
}

// Uses the same mapping as linkIconPath, but as a word stored in the label's linkIcon property.
const char* linkIconName(LinkIcon icon) {
    switch (icon) {
    case LinkIcon::Failure:
        return "failure";
    case LinkIcon::Success:
        return "success";
    case LinkIcon::Idle:
        break;
    }
    return "idle";
}

} // namespace

// Members are initialised in declaration order. m_prompts reads m_ownPrompts and the observer
// reads *m_prompts, so each must be declared after the one it reads. Without env.prompts, the
// window owns an OwnerMessages; with it, the window only borrows it.
CKV840Dlg::CKV840Dlg(kv840::PanelCore& core, const kv840::MainWindowEnv& env, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      m_core(core), m_settings(core.settings()), m_texts(core.texts()),
      m_ownPrompts(env.prompts == nullptr ? std::make_unique<kv840::OwnerMessages>(this) : nullptr),
      m_prompts(env.prompts != nullptr ? env.prompts : m_ownPrompts.get()),
      m_ioVersion(env.ioVersion ? env.ioVersion : [] { return DLL_GetVersion(); }),
      m_programDir(env.programDirectory.isEmpty() ? kv840::programDirectory()
                                                  : env.programDirectory),
      m_observer(std::make_unique<kv840::MainWindowObserver>(*this, *m_prompts, env.pause)),
      m_panel(std::make_unique<kv840::PanelModel>(m_settings, m_texts, core.live(), core.events(),
                                                  core.clock(), &core.connection().mainSession())),
      m_units(kv840::DialogUnits::forFont(font())) {
    setObjectName(QStringLiteral("mainWindow"));
    // Must follow m_units, which is set from the window's font in the initialiser list.
    m_designSize = m_units.size(kv840::kMainWindowWidthDu, kv840::kMainWindowHeightDu);
    setWindowIcon(QIcon(QString::fromLatin1(kv840::icons::kApp)));
    m_core.setObserver(*m_observer);
    if (env.loggerSignals != nullptr) {
        // The tray exists only when logger signals are supplied. buildCommandPanel checks
        // m_loggerTray, so the tray must be made before buildControls.
        m_loggerTray = std::make_unique<kv840::DBLoggerTray>(m_settings, m_units.y(kLinkIconDu));
        m_loggerTray->connectTo(*env.loggerSignals);
    }
    buildControls();
    // Made after buildControls and parented to the window, so Qt deletes it with the window. The
    // destructor still destroys its windows first.
    m_dialogWindows = new kv840::DialogWindows(m_core.workers(), this, *m_prompts, m_texts);
    m_refreshTimer.setInterval(kRefreshPeriod);
    m_clockTimer.setInterval(kClockPeriod);
    connectSignals();
    connect(&m_linkWork.worker(), &kv840::LinkJobWorker::finished, this,
            &CKV840Dlg::onLinkJobFinished);
    // The sequences publish from the link worker: a copy of each state is
    // applied here, in the order published.
    m_stateSubscription =
        m_core.connection().subscribe([this](const kv840::ConnectionState& state) {
            // Called on the window's thread, the state is applied at once. From the link worker, a
            // queued call applies a copy of it later on the window's thread, in posting order.
            if (QThread::currentThread() == thread()) {
                applyConnectionState(state);
                return;
            }
            QMetaObject::invokeMethod(
                this, [this, state] { applyConnectionState(state); }, Qt::QueuedConnection);
        });
}

CKV840Dlg::~CKV840Dlg() {
    // A sequence still running calls back into this window: let it end first.
    while (m_linkRequest != 0) {
        // Pumps events for up to 50 ms per pass, so the worker's finished signal can arrive and
        // clear m_linkRequest.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // Unsubscribed first, so the core publishes no further states to this window while it is torn
    // down.
    m_core.connection().unsubscribe(m_stateSubscription);
    m_refreshTimer.stop();
    m_clockTimer.stop();
    m_core.detachObserver(); // stops the workers before the observer they call goes
    kv840::DestroyProgressWindow(m_progress);
    // The child widgets outlive the members: nothing of them may reach back.
    m_dialogWindows->destroyAll();
    m_eventList->detach();
}

// ---------------------------------------------------------------------------
// Layout

QPushButton* CKV840Dlg::makeButton(int id, const char* icon, QWidget* parent) {
    // The button is neither default nor auto-default, so Enter never presses a command.
    auto* button = new QPushButton(parent);
    button->setObjectName(controlName(id));
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(kButtonIconPx, kButtonIconPx));
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setMinimumHeight(m_units.y(kButtonHeightDu));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

void CKV840Dlg::buildControls() {
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("mainScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("mainContent"));
    // The minimum size is the whole design, so a smaller window scrolls instead of squeezing the
    // groups.
    m_content->setMinimumSize(m_designSize);
    m_content->setAutoFillBackground(true);

    auto* groups = new QGridLayout;
    groups->setHorizontalSpacing(m_units.x(kGapDu));
    groups->setVerticalSpacing(m_units.y(kGapDu));
    // Channels fill a two-column grid: 1 goes to (0,0), 2 to (0,1), 3 to (1,0) and 4 to (1,1).
    for (int n = 1; n <= kv840::device::kChannelCount; ++n) {
        auto* group = new kv840::ChannelGroup(n, m_units, m_content);
        m_groups[static_cast<size_t>(n - 1)] = group;
        groups->addWidget(group, (n - 1) / 2, (n - 1) % 2);
    }

    m_eventList = new kv840::EventListView(m_content);
    m_eventList->setMinimumSize(m_units.size(kEventListWidthDu, kEventListHeightDu));
    m_eventList->setFixedHeight(m_units.y(kEventListHeightDu));

    QWidget* commands = buildCommandPanel(m_content);
    commands->setFixedWidth(m_units.x(kCommandPanelWidthDu));

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(m_units.x(kGapDu));
    bottom->addWidget(commands);
    // The event list takes all extra width, while the command panel stays fixed at 333 units.
    bottom->addWidget(m_eventList, 1);

    auto* page = new QVBoxLayout(m_content);
    page->setContentsMargins(m_units.x(kMarginDu), m_units.y(kMarginDu), m_units.x(kMarginDu),
                             m_units.y(kMarginDu));
    page->setSpacing(m_units.y(kGapDu));
    // Stretch 1 gives all extra height to the channel groups, because the bottom row has fixed
    // heights.
    page->addLayout(groups, 1);
    page->addLayout(bottom);

    m_scroll->setWidget(m_content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    resize(m_designSize);
}

QWidget* CKV840Dlg::buildCommandPanel(QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("commandPanel"));
    panel->setFixedHeight(m_units.y(kEventListHeightDu));

    m_deviceParamsButton = makeButton(1001, kv840::icons::kDeviceParams, panel);
    m_databaseButton = makeButton(1074, kv840::icons::kDatabase, panel);
    m_loadButton = makeButton(1055, kv840::icons::kLoadManagement, panel);
    m_connectButton = makeButton(1000, kv840::icons::kConnect, panel);
    m_settingsButton = makeButton(1005, kv840::icons::kSettings, panel);
    m_aboutButton = makeButton(1064, kv840::icons::kAbout, panel);
    m_exitButton = makeButton(1017, kv840::icons::kExit, panel);
    // Load management starts disabled. Each refresh sets it from loadManagementEnabled, and going
    // idle disables it again.
    m_loadButton->setEnabled(false);

    // The box holds the label over the time and the link icon, so that the
    // longer Russian label still leaves room for the buttons beside it.
    auto* timeBox = new QFrame(panel);
    timeBox->setObjectName(QStringLiteral("connectionBox"));
    timeBox->setFrameShape(QFrame::StyledPanel);
    timeBox->setFrameShadow(QFrame::Sunken);
    m_connectionTimeLabel = new QLabel(timeBox);
    m_connectionTimeLabel->setObjectName(controlName(1067));
    m_connectionTime = new QLabel(timeBox);
    m_connectionTime->setObjectName(controlName(1003));
    QFont timeFont = m_connectionTime->font();
    timeFont.setBold(true);
    m_connectionTime->setFont(timeFont);
    m_linkIconLabel = new QLabel(timeBox);
    m_linkIconLabel->setObjectName(controlName(1068));
    // The label is square, using the y unit for both sides. showLinkIcon reads its width as the
    // picture size.
    m_linkIconLabel->setFixedSize(m_units.y(kLinkIconDu), m_units.y(kLinkIconDu));
    auto* timeGrid = new QGridLayout(timeBox);
    timeGrid->setContentsMargins(m_units.x(3), m_units.y(1), m_units.x(3), m_units.y(1));
    timeGrid->setVerticalSpacing(0);
    timeGrid->addWidget(m_connectionTimeLabel, 0, 0);
    timeGrid->addWidget(m_connectionTime, 1, 0);
    timeGrid->addWidget(m_linkIconLabel, 0, 1, 2, 1, Qt::AlignRight | Qt::AlignVCenter);

    m_dateTime = new QLabel(panel);
    m_dateTime->setObjectName(controlName(1002));
    m_dateTime->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* dateRow = new QHBoxLayout;
    dateRow->setContentsMargins(0, 0, 0, 0);
    dateRow->setSpacing(m_units.x(3));
    dateRow->addWidget(m_dateTime, 1);
    if (m_loggerTray) {
        // Shown only where the desktop has no notification area. The date
        // leaves room for it; beside the link icon the Russian label would not.
        dateRow->addWidget(m_loggerTray->statusWidget(), 0, Qt::AlignRight | Qt::AlignVCenter);
    }

    // One grid for the three rows, so that the lower rows' cells stay in the
    // columns of the top row whatever their contents.
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(m_units.x(3));
    grid->setVerticalSpacing(m_units.y(3));
    grid->addWidget(m_deviceParamsButton, 0, 0);
    grid->addWidget(m_databaseButton, 0, 1);
    grid->addWidget(m_loadButton, 0, 2);
    grid->addWidget(timeBox, 1, 0);
    grid->addWidget(m_connectButton, 1, 1);
    grid->addWidget(m_settingsButton, 1, 2);
    grid->addLayout(dateRow, 2, 0);
    grid->addWidget(m_aboutButton, 2, 1);
    grid->addWidget(m_exitButton, 2, 2);
    // All three columns stretch equally. setTexts later sets minimum widths so the longest text of
    // each group fits.
    for (int c = 0; c < 3; ++c) {
        grid->setColumnStretch(c, 1);
    }
    return panel;
}

// The content and the scroll area's viewport both get the palette, so the background shows the
// settings colour in either.
void CKV840Dlg::applyColours() {
    QPalette pal = m_content->palette();
    pal.setColor(QPalette::Window,
                 kv840::colourFromRef(static_cast<uint32_t>(m_settings.gdi_color_bk)));
    pal.setColor(QPalette::WindowText,
                 kv840::colourFromRef(static_cast<uint32_t>(m_settings.gdi_color_text)));
    m_content->setPalette(pal);
    m_scroll->viewport()->setPalette(pal);
}

// Must run after buildControls. Each button's current minimum width takes part in the maximum, so
// calling this again can only widen buttons, never narrow them.
void CKV840Dlg::setTexts() {
    setWindowTitle(m_texts.text(kv840::row::kTitleIdle));
    m_connectButton->setText(m_texts.text(kv840::row::kConnect));
    m_deviceParamsButton->setText(m_texts.text(kv840::row::kDeviceParamsButton));
    m_settingsButton->setText(m_texts.text(kv840::row::kSettingsButton));
    m_aboutButton->setText(m_texts.text(kv840::row::kAboutButton));
    m_exitButton->setText(m_texts.text(kv840::row::kExitButton));
    m_databaseButton->setText(m_texts.text(kv840::row::kDatabaseButton));
    m_loadButton->setText(m_texts.text(kv840::row::kLoadManagementButton));
    m_connectionTimeLabel->setText(m_texts.text(kv840::row::kTimeConnect));
    for (QPushButton* b : {m_connectButton, m_deviceParamsButton, m_settingsButton, m_aboutButton,
                           m_exitButton, m_databaseButton, m_loadButton}) {
        b->setToolTip(b->text());
    }
    // Buttons of one row, and of one column below, are as wide as the widest
    // text of their group; the connection box takes what is left.
    const auto equalise = [](std::initializer_list<QPushButton*> buttons) {
        int width = 0;
        for (QPushButton* b : buttons) {
            width = std::max({width, b->sizeHint().width(), b->minimumWidth()});
        }
        for (QPushButton* b : buttons) {
            b->setMinimumWidth(width);
        }
    };
    equalise({m_deviceParamsButton, m_databaseButton, m_loadButton});
    // Connect and Disconnect take turns on one button: room for the longer.
    m_connectButton->setText(m_texts.text(kv840::row::kDisconnect));
    const int disconnectWidth = m_connectButton->sizeHint().width();
    m_connectButton->setText(m_texts.text(kv840::row::kConnect));
    m_connectButton->setMinimumWidth(disconnectWidth);
    equalise({m_connectButton, m_settingsButton, m_aboutButton, m_exitButton});
}

void CKV840Dlg::connectSignals() {
    connect(m_connectButton, &QPushButton::clicked, this, &CKV840Dlg::OnConnect);
    connect(m_deviceParamsButton, &QPushButton::clicked, this,
            [this] { m_dialogWindows->open(DialogWindow::DeviceParameters); });
    connect(m_loadButton, &QPushButton::clicked, this,
            [this] { m_dialogWindows->open(DialogWindow::LoadManagement); });
    connect(m_databaseButton, &QPushButton::clicked, this,
            [this] { m_dialogWindows->open(DialogWindow::DatabaseViewer); });
    connect(m_settingsButton, &QPushButton::clicked, this, &CKV840Dlg::openSettingsDialog);
    connect(m_aboutButton, &QPushButton::clicked, this, &CKV840Dlg::openAboutDialog);
    connect(m_exitButton, &QPushButton::clicked, this, &CKV840Dlg::requestClose);
    // All four groups share one slot, which ignores the channel number because the range dialog
    // edits every channel.
    for (kv840::ChannelGroup* group : m_groups) {
        connect(group, &kv840::ChannelGroup::barDoubleClicked, this,
                &CKV840Dlg::onBarDoubleClicked);
    }
    connect(&m_refreshTimer, &QTimer::timeout, this, &CKV840Dlg::onRefreshTimer);
    connect(&m_clockTimer, &QTimer::timeout, this, &CKV840Dlg::OnClockTick);
}

// ---------------------------------------------------------------------------
// Start

bool CKV840Dlg::OnInitDialog() {
    // The version check comes first. On a mismatch, the error is shown, the dialog finishes as
    // Rejected and nothing else is set up. The caller treats false as a library version failure.
    if (m_ioVersion() != LUM_IO_VERSION) {
        m_prompts->ask(this, kv840::messagePrompt(m_texts.text(kv840::row::kLibraryVersion),
                                                  m_texts.text(kv840::row::kErrorCaption),
                                                  kv840::MessageIcon::Error));
        done(QDialog::Rejected);
        return false;
    }
    setTexts();
    applyColours();
    for (kv840::ChannelGroup* group : m_groups) {
        group->setup(m_settings, m_texts);
    }
    m_eventList->attach(m_core.events());
    m_eventList->SetupColumns();
    showLinkIcon(LinkIcon::Idle);
    if (m_settings.win_fullscreen == 1) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    m_clockTimer.start();
    // Ticks once at once, so the clock, connection time and title appear before the first timer
    // period.
    OnClockTick();
    m_settings.m_bModified = 0;
    if (m_settings.win_autoconn == 1) {
        // Autoconnect goes through the same link job as the Connect button.
        OnConnect();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Link

void CKV840Dlg::runLinkJob(std::function<bool()> job, std::function<void(bool)> done) {
    // Only one link job runs at a time: a request made while another is pending is dropped,
    // together with its done callback.
    if (m_linkRequest != 0) {
        return;
    }
    m_linkDone = std::move(done);
    // The returned id is kept as the pending request. onLinkJobFinished matches it and clears it
    // back to 0.
    m_linkRequest = m_linkWork.post(
        [job = std::move(job)](kv840::LinkJobWorker& worker, int id) { worker.run(id, job); });
}

void CKV840Dlg::onLinkJobFinished(int id, bool result) {
    // Results for any other id change nothing.
    if (id != m_linkRequest) {
        return;
    }
    m_linkRequest = 0;
    // std::exchange empties m_linkDone before calling it, so the callback may itself start a new
    // job with its own done.
    if (auto done = std::exchange(m_linkDone, {})) {
        done(result);
    }
    // m_linkRequest is checked again because done may have started another job. In that case the
    // delayed close waits for that job as well.
    if (m_closeAfterLink && m_linkRequest == 0) {
        m_closeAfterLink = false;
        requestClose();
    }
}

void CKV840Dlg::OnConnect() {
    // The connection decides whether this connects or disconnects. The job always reports true.
    runLinkJob([this] {
        m_core.connection().OnConnect();
        return true;
    });
}

void CKV840Dlg::RefreshChannels() {
    applyRefresh(m_panel->refresh());
}

void CKV840Dlg::applyRefresh(const kv840::RefreshResult& result) {
    if (result.linkIconChanged) {
        showLinkIcon(result.linkIcon);
    }
    // Group i takes result.channels[i], so channels must hold a view for every group.
    for (size_t i = 0; i < m_groups.size(); ++i) {
        m_groups[i]->apply(result.channels[i]);
    }
    m_loadButton->setEnabled(result.loadManagementEnabled);
}

void CKV840Dlg::onRefreshTimer() {
    // Nothing to show before the poller's first pass.
    if (isLinkBusy() || !isConnected() || !m_shownState.polling ||
        m_core.connection().mainSession().latest().pass == 0) {
        return;
    }
    // While a modal dialog of the window is open the window is disabled and
    // its displays stand still; the clock goes on.
    const QWidget* modal = QApplication::activeModalWidget();
    // While a modal dialog other than this window is open, no refresh runs and no trend points are
    // added.
    if (modal != nullptr && modal != this) {
        return;
    }
    RefreshChannels();
}

void CKV840Dlg::OnClockTick() {
    // Each tick also sets the window title, replacing the idle title that setTexts set.
    const kv840::ClockTickResult tick = m_panel->clockTick();
    m_connectionTime->setText(tick.connectionTime);
    m_dateTime->setText(tick.dateTime);
    setWindowTitle(tick.title);
}

// ---------------------------------------------------------------------------
// Connection state

void CKV840Dlg::applyConnectionState(const kv840::ConnectionState& state) {
    using kv840::ConnectionPhase;
    // An older or repeated serial is dropped, but serial 0 always passes. With serial 5 shown, an
    // incoming 4 is dropped and a 6 is applied.
    if (state.serial <= m_shownState.serial && state.serial != 0) {
        return;
    }
    const kv840::ConnectionState before = m_shownState;
    m_shownState = state;
    if (!state.progressCaption.isEmpty()) {
        // One progress window per sequence, also when a failed connect turns
        // into the disconnect that follows it.
        if (before.progressCaption.isEmpty()) {
            // The progress window opens only when the state before had no caption. Later states
            // only change its text.
            kv840::ShowProgressWindow(state.progressCaption, m_progress, this);
        }
        kv840::SetProgressText(state.progressText, m_progress);
    }
    switch (state.phase) {
    case ConnectionPhase::Connecting:
        break;
    case ConnectionPhase::Disconnecting:
        // Only on entering Disconnecting, so repeated Disconnecting states do nothing more. The
        // database viewer stays open.
        if (before.phase != ConnectionPhase::Disconnecting) {
            // The windows that talk to the device go with the link; the
            // connection waits for them to close.
            m_dialogWindows->destroyWindow(DialogWindow::DeviceParameters);
            m_dialogWindows->destroyWindow(DialogWindow::LoadManagement);
        }
        break;
    case ConnectionPhase::Connected:
        // Once connected, the button offers Disconnect and the settings button stays disabled
        // until the link is idle again.
        showConnectButton(true);
        m_settingsButton->setEnabled(false);
        showLinkIcon(LinkIcon::Idle);
        // Trends and the refresh timer start only when polling, and onRefreshTimer also checks
        // polling on every tick.
        if (state.polling) {
            startTrends();
        }
        break;
    case ConnectionPhase::Idle:
        // A repeated Idle does nothing, so the reset below runs once per return to idle.
        if (before.phase == ConnectionPhase::Idle) {
            break;
        }
        showConnectButton(false);
        m_settingsButton->setEnabled(true);
        m_loadButton->setEnabled(false);
        showLinkIcon(LinkIcon::Idle);
        // One last refresh shows the idle views. Then the events are cleared, the trends stopped
        // and the captions reset to the channel names.
        RefreshChannels();
        m_core.events().ClearAll();
        stopTrends();
        for (int channel = 1; channel <= kv840::device::kChannelCount; ++channel) {
            m_groups[static_cast<size_t>(channel - 1)]->setCaption(
                m_texts.text(kv840::row::kChannel1 + channel - 1));
        }
        break;
    }
    // Any state without a progress caption closes the progress window.
    if (state.progressCaption.isEmpty()) {
        kv840::DestroyProgressWindow(m_progress);
    }
}

void CKV840Dlg::showConnectButton(bool disconnectNext) {
    // With disconnectNext true, the button shows Disconnect with its icon; otherwise it shows
    // Connect.
    const QString text =
        m_texts.text(disconnectNext ? kv840::row::kDisconnect : kv840::row::kConnect);
    m_connectButton->setText(text);
    m_connectButton->setToolTip(text);
    m_connectButton->setIcon(QIcon(
        QString::fromLatin1(disconnectNext ? kv840::icons::kDisconnect : kv840::icons::kConnect)));
}

void CKV840Dlg::showLinkIcon(LinkIcon icon) {
    m_linkIcon = icon;
    // The picture is loaded at the label's fixed square size set in buildCommandPanel.
    const int side = m_linkIconLabel->width();
    m_linkIconLabel->setPixmap(
        kv840::loadPicture(QString::fromLatin1(linkIconPath(icon)), QSize(side, side)));
    m_linkIconLabel->setProperty("linkIcon", QString::fromLatin1(linkIconName(icon)));
}

void CKV840Dlg::startTrends() {
    for (kv840::ChannelGroup* group : m_groups) {
        group->startTrend();
    }
    m_refreshTimer.start();
}

void CKV840Dlg::stopTrends() {
    // The timer stops before the strips, the reverse of startTrends.
    m_refreshTimer.stop();
    for (kv840::ChannelGroup* group : m_groups) {
        group->stopTrend();
    }
}

// ---------------------------------------------------------------------------
// Commands

void CKV840Dlg::onBarDoubleClicked(int) {
    // The clicked channel is ignored, since the dialog shows the ranges of all four channels.
    kv840::RangeValues values;
    values.maximum = {m_settings.range_max_1, m_settings.range_max_2, m_settings.range_max_3,
                      m_settings.range_max_4};
    values.minimum = {m_settings.range_min_1, m_settings.range_min_2, m_settings.range_min_3,
                      m_settings.range_min_4};
    CRangeDlg dialog(values, kv840::dialogColoursOf(m_settings), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // Settings change only when the dialog is accepted. Cancelling leaves both the settings and
    // the groups untouched.
    values = dialog.values();
    int32_t* maxima[] = {&m_settings.range_max_1, &m_settings.range_max_2, &m_settings.range_max_3,
                         &m_settings.range_max_4};
    int32_t* minima[] = {&m_settings.range_min_1, &m_settings.range_min_2, &m_settings.range_min_3,
                         &m_settings.range_min_4};
    // The static_assert ties RangeValues to the channel count, so c covers exactly the four
    // channels.
    for (size_t c = 0; c < m_groups.size(); ++c) {
        *maxima[c] = values.maximum[c];
        *minima[c] = values.minimum[c];
    }
    m_settings.m_bModified = 1;
    // A failed write keeps the record marked, so the save at exit tries again.
    m_settings.SaveSettings();
    // The groups take the new ranges whether or not the save succeeded.
    for (size_t c = 0; c < m_groups.size(); ++c) {
        m_groups[c]->setRange(values.minimum[c], values.maximum[c]);
    }
    update();
}

void CKV840Dlg::openSettingsDialog() {
    SettingsDlgEnv env;
    env.settings = &m_settings;
    env.language = &m_core.language();
    CSettingsDlg dialog(env, this);
    dialog.exec();
}

void CKV840Dlg::openAboutDialog() {
    // The about dialog uses the settings colours, and its help request opens the same help as F1.
    CAboutDlg dialog(kv840::dialogColoursOf(m_settings), this);
    connect(&dialog, &CAboutDlg::helpRequested, this, &CKV840Dlg::openHelp);
    dialog.exec();
}

void CKV840Dlg::openHelp() {
    // The help file name depends on the current language and is looked up in the program
    // directory.
    const QString file =
        QDir(m_programDir).filePath(kv840::helpFileName(m_core.language().language()));
    // Nothing is reported only when the file exists and the desktop opened it.
    if (QFileInfo::exists(file) && QDesktopServices::openUrl(QUrl::fromLocalFile(file))) {
        return;
    }
    // Without this the key would seem dead: say where the help lies so it can be opened by hand.
    m_prompts->ask(
        this, kv840::messagePrompt(
                  QString::asprintf(m_texts.text(kv840::row::kHelpNotOpened).toUtf8().constData(),
                                    QDir::toNativeSeparators(file).toUtf8().constData()),
                  m_texts.text(kv840::row::kWarningCaption), kv840::MessageIcon::Warning));
}

// ---------------------------------------------------------------------------
// Keys and closing

void CKV840Dlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        event->accept();
        openHelp();
        return;
    }
    // Enter and Escape are swallowed, so QDialog neither accepts nor rejects the main window on
    // them.
    if (kv840::isEnterOrEscape(*event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CKV840Dlg::closeEvent(QCloseEvent* event) {
    // The window ends only through finishClose(), after the questions.
    event->ignore();
    requestClose();
}

void CKV840Dlg::requestClose() {
    // m_closing stays set while finishClose runs, so a close requested meanwhile does nothing.
    if (m_closing) {
        return;
    }
    if (isLinkBusy()) {
        // A connect or disconnect is under way: the close is taken when it has ended, with the
        // question it then calls for.
        m_closeAfterLink = true;
        return;
    }
    // When not connected, the window closes at once without asking.
    if (!isConnected()) {
        finishClose();
        return;
    }
    // When connected, the connection asks on the link worker, and only a true answer closes the
    // window.
    runLinkJob([this] { return m_core.connection().ConfirmClose(); },
               [this](bool mayClose) {
                   if (mayClose) {
                       finishClose();
                   }
               });
}

void CKV840Dlg::finishClose() {
    m_closing = true;
    // The database viewer is closed through its own close handling. The device windows already
    // went with the disconnect.
    m_dialogWindows->closeWindow(DialogWindow::DatabaseViewer);
    m_clockTimer.stop();
    m_refreshTimer.stop();
    // done(Accepted) emits finished, which ends the loop that runs the window.
    done(QDialog::Accepted);
    m_closing = false;
}
