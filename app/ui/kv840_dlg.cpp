#include "kv840_dlg.h"

#include "about_dlg.h"
#include "about_texts.h"
#include "app_settings.h"
#include "dialog_style.h"
#include "graph_legend.h"
#include "kv840_icons.h"
#include "language.h"
#include "lum_io.h"
#include "message_presenter.h"
#include "range_dlg.h"
#include "settings_dlg.h"
#include "settings_paths.h"
#include "svg_pixmap.h"
#include "temperature_bar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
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

namespace {

using kv840::DialogWindow;
using kv840::LinkIcon;

// Template of the window, in dialog units.
constexpr int kMarginDu = 7;
constexpr int kGapDu = 5;
constexpr int kCommandPanelWidthDu = 333;
constexpr int kEventListWidthDu = 326;
constexpr int kEventListHeightDu = 76;
constexpr int kButtonHeightDu = 23;
constexpr int kLinkIconDu = 18;
constexpr int kButtonIconPx = 24;

// Rows of the text table for the window's own controls.
constexpr int kRowDeviceParams = 8;
constexpr int kRowSettings = 9;
constexpr int kRowAbout = 10;
constexpr int kRowExit = 11;
constexpr int kRowDatabase = 12;
constexpr int kRowLoadManagement = 13;
constexpr int kRowTimeConnect = 14;
constexpr int kRowLibraryVersion = 48;

QString controlName(int id) {
    return QStringLiteral("ctl%1").arg(id);
}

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

CKV840Dlg::CKV840Dlg(const MainWindowEnv& env, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      settings_(env.settings != nullptr ? *env.settings : appSettings()),
      language_(env.language != nullptr ? *env.language : lang()), texts_(language_),
      ownMessages_(env.messages == nullptr ? std::make_unique<kv840::QtMessagePresenter>(this)
                                           : nullptr),
      messages_(env.messages != nullptr ? env.messages : ownMessages_.get()),
      ioVersion_(env.ioVersion ? env.ioVersion : [] { return DLL_GetVersion(); }),
      programDir_(env.programDirectory.isEmpty() ? kv840::programDirectory()
                                                 : env.programDirectory),
      events_(texts_, kv840::SystemClock::instance()),
      observer_(std::make_unique<kv840::MainWindowObserver>(*this, *messages_, env.pause)),
      connection_(std::make_unique<kv840::ConnectionManager>(settings_, texts_, live_, workers_,
                                                             events_, *observer_)),
      panel_(std::make_unique<kv840::PanelModel>(settings_, texts_, live_, events_,
                                                 kv840::SystemClock::instance())),
      units_(kv840::DialogUnits::forFont(font())) {
    setObjectName(QStringLiteral("mainWindow"));
    designSize_ = units_.size(kv840::kMainWindowWidthDu, kv840::kMainWindowHeightDu);
    setWindowIcon(QIcon(QString::fromLatin1(kv840::icons::kApp)));
    buildControls();
    dialogWindows_ = new kv840::DialogWindows(workers_, this, *messages_, texts_);
    refreshTimer_.setInterval(kRefreshPeriod);
    clockTimer_.setInterval(kClockPeriod);
    connectSignals();
}

CKV840Dlg::~CKV840Dlg() {
    // A sequence still running calls back into this window: let it end first.
    while (linkJob_ != nullptr && !linkJob_->isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    if (linkJob_ != nullptr) {
        linkJob_->wait();
        delete linkJob_;
        linkJob_ = nullptr;
    }
    refreshTimer_.stop();
    clockTimer_.stop();
    connection_.reset(); // stops the workers before the observer they call goes
    kv840::DestroyProgressWindow(progress_);
    // The child widgets outlive the members: nothing of them may reach back.
    dialogWindows_->destroyAll();
    eventList_->detach();
}

// ---------------------------------------------------------------------------
// Layout

QPushButton* CKV840Dlg::makeButton(int id, const char* icon, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(controlName(id));
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(kButtonIconPx, kButtonIconPx));
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setMinimumHeight(units_.y(kButtonHeightDu));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

void CKV840Dlg::buildControls() {
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("mainScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("mainContent"));
    content_->setMinimumSize(designSize_);
    content_->setAutoFillBackground(true);

    auto* groups = new QGridLayout;
    groups->setHorizontalSpacing(units_.x(kGapDu));
    groups->setVerticalSpacing(units_.y(kGapDu));
    for (int n = 1; n <= 4; ++n) {
        auto* group = new CChannelGroup(n, units_, content_);
        groups_[static_cast<size_t>(n - 1)] = group;
        groups->addWidget(group, (n - 1) / 2, (n - 1) % 2);
    }

    eventList_ = new CEventListView(content_);
    eventList_->setMinimumSize(units_.size(kEventListWidthDu, kEventListHeightDu));
    eventList_->setFixedHeight(units_.y(kEventListHeightDu));

    QWidget* commands = buildCommandPanel(content_);
    commands->setFixedWidth(units_.x(kCommandPanelWidthDu));

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(units_.x(kGapDu));
    bottom->addWidget(commands);
    bottom->addWidget(eventList_, 1);

    auto* page = new QVBoxLayout(content_);
    page->setContentsMargins(units_.x(kMarginDu), units_.y(kMarginDu), units_.x(kMarginDu),
                             units_.y(kMarginDu));
    page->setSpacing(units_.y(kGapDu));
    page->addLayout(groups, 1);
    page->addLayout(bottom);

    scroll_->setWidget(content_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);
    resize(designSize_);
}

QWidget* CKV840Dlg::buildCommandPanel(QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("commandPanel"));
    panel->setFixedHeight(units_.y(kEventListHeightDu));

    deviceParamsButton_ = makeButton(1001, kv840::icons::kDeviceParams, panel);
    databaseButton_ = makeButton(1074, kv840::icons::kDatabase, panel);
    loadButton_ = makeButton(1055, kv840::icons::kLoadManagement, panel);
    connectButton_ = makeButton(1000, kv840::icons::kConnect, panel);
    settingsButton_ = makeButton(1005, kv840::icons::kSettings, panel);
    aboutButton_ = makeButton(1064, kv840::icons::kAbout, panel);
    exitButton_ = makeButton(1017, kv840::icons::kExit, panel);
    loadButton_->setEnabled(false);

    // The box holds the label over the time and the link icon, so that the
    // longer Russian label still leaves room for the buttons beside it.
    auto* timeBox = new QFrame(panel);
    timeBox->setObjectName(QStringLiteral("connectionBox"));
    timeBox->setFrameShape(QFrame::StyledPanel);
    timeBox->setFrameShadow(QFrame::Sunken);
    connectionTimeLabel_ = new QLabel(timeBox);
    connectionTimeLabel_->setObjectName(controlName(1067));
    connectionTime_ = new QLabel(timeBox);
    connectionTime_->setObjectName(controlName(1003));
    QFont timeFont = connectionTime_->font();
    timeFont.setBold(true);
    connectionTime_->setFont(timeFont);
    linkIconLabel_ = new QLabel(timeBox);
    linkIconLabel_->setObjectName(controlName(1068));
    linkIconLabel_->setFixedSize(units_.y(kLinkIconDu), units_.y(kLinkIconDu));
    auto* timeGrid = new QGridLayout(timeBox);
    timeGrid->setContentsMargins(units_.x(3), units_.y(1), units_.x(3), units_.y(1));
    timeGrid->setVerticalSpacing(0);
    timeGrid->addWidget(connectionTimeLabel_, 0, 0);
    timeGrid->addWidget(connectionTime_, 1, 0);
    timeGrid->addWidget(linkIconLabel_, 0, 1, 2, 1, Qt::AlignRight | Qt::AlignVCenter);

    dateTime_ = new QLabel(panel);
    dateTime_->setObjectName(controlName(1002));
    dateTime_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* windows = new QHBoxLayout;
    windows->setSpacing(units_.x(3));
    windows->addWidget(deviceParamsButton_, 1);
    windows->addWidget(databaseButton_, 1);
    windows->addWidget(loadButton_, 1);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(units_.x(3));
    grid->setVerticalSpacing(units_.y(3));
    grid->addWidget(timeBox, 0, 0);
    grid->addWidget(connectButton_, 0, 1);
    grid->addWidget(settingsButton_, 0, 2);
    grid->addWidget(dateTime_, 1, 0);
    grid->addWidget(aboutButton_, 1, 1);
    grid->addWidget(exitButton_, 1, 2);
    for (int c = 0; c < 3; ++c) {
        grid->setColumnStretch(c, 1);
    }

    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(units_.y(3));
    rows->addLayout(windows);
    rows->addLayout(grid);
    return panel;
}

void CKV840Dlg::applyColours() {
    QPalette pal = content_->palette();
    pal.setColor(QPalette::Window, kv840::colourOf(static_cast<uint32_t>(settings_.gdi_color_bk)));
    pal.setColor(QPalette::WindowText,
                 kv840::colourOf(static_cast<uint32_t>(settings_.gdi_color_text)));
    content_->setPalette(pal);
    scroll_->viewport()->setPalette(pal);
}

void CKV840Dlg::setTexts() {
    setWindowTitle(texts_.text(kv840::row::kTitleIdle));
    connectButton_->setText(texts_.text(kv840::row::kConnect));
    deviceParamsButton_->setText(texts_.text(kRowDeviceParams));
    settingsButton_->setText(texts_.text(kRowSettings));
    aboutButton_->setText(texts_.text(kRowAbout));
    exitButton_->setText(texts_.text(kRowExit));
    databaseButton_->setText(texts_.text(kRowDatabase));
    loadButton_->setText(texts_.text(kRowLoadManagement));
    connectionTimeLabel_->setText(texts_.text(kRowTimeConnect));
    for (QPushButton* b : {connectButton_, deviceParamsButton_, settingsButton_, aboutButton_,
                           exitButton_, databaseButton_, loadButton_}) {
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
    equalise({deviceParamsButton_, databaseButton_, loadButton_});
    // Connect and Disconnect take turns on one button: room for the longer.
    connectButton_->setText(texts_.text(kv840::row::kDisconnect));
    const int disconnectWidth = connectButton_->sizeHint().width();
    connectButton_->setText(texts_.text(kv840::row::kConnect));
    connectButton_->setMinimumWidth(disconnectWidth);
    equalise({connectButton_, settingsButton_, aboutButton_, exitButton_});
}

void CKV840Dlg::connectSignals() {
    connect(connectButton_, &QPushButton::clicked, this, &CKV840Dlg::OnConnect);
    connect(deviceParamsButton_, &QPushButton::clicked, this,
            [this] { dialogWindows_->open(DialogWindow::DeviceParameters); });
    connect(loadButton_, &QPushButton::clicked, this,
            [this] { dialogWindows_->open(DialogWindow::LoadManagement); });
    connect(databaseButton_, &QPushButton::clicked, this,
            [this] { dialogWindows_->open(DialogWindow::DatabaseViewer); });
    connect(settingsButton_, &QPushButton::clicked, this, &CKV840Dlg::openSettingsDialog);
    connect(aboutButton_, &QPushButton::clicked, this, &CKV840Dlg::openAboutDialog);
    connect(exitButton_, &QPushButton::clicked, this, &CKV840Dlg::requestClose);
    for (CChannelGroup* group : groups_) {
        connect(group, &CChannelGroup::barDoubleClicked, this, &CKV840Dlg::onBarDoubleClicked);
    }
    connect(&refreshTimer_, &QTimer::timeout, this, &CKV840Dlg::onRefreshTimer);
    connect(&clockTimer_, &QTimer::timeout, this, &CKV840Dlg::OnClockTick);
}

// ---------------------------------------------------------------------------
// Start

bool CKV840Dlg::OnInitDialog() {
    if (ioVersion_() != kLibraryVersion) {
        messages_->showMessage(texts_.text(kRowLibraryVersion),
                               texts_.text(kv840::row::kErrorCaption), kv840::MessageIcon::Error);
        done(QDialog::Rejected);
        return false;
    }
    setTexts();
    applyColours();
    for (CChannelGroup* group : groups_) {
        group->setup(settings_, texts_);
    }
    eventList_->attach(events_);
    eventList_->SetupColumns();
    showLinkIcon(LinkIcon::Idle);
    if (settings_.win_fullscreen == 1) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    clockTimer_.start();
    OnClockTick();
    settings_.m_bModified = 0;
    if (settings_.win_autoconn == 1) {
        OnConnect();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Link

void CKV840Dlg::runLinkJob(std::function<bool()> job, std::function<void(bool)> done) {
    if (linkJob_ != nullptr) {
        return;
    }
    auto result = std::make_shared<bool>(false);
    linkJob_ = QThread::create([job = std::move(job), result] { *result = job(); });
    connect(linkJob_, &QThread::finished, this, [this, result, done = std::move(done)] {
        linkJob_->wait();
        linkJob_->deleteLater();
        linkJob_ = nullptr;
        if (done) {
            done(*result);
        }
    });
    linkJob_->start();
}

void CKV840Dlg::OnConnect() {
    runLinkJob([this] {
        connection_->OnConnect();
        return true;
    });
}

void CKV840Dlg::RefreshChannels() {
    applyRefresh(panel_->refresh());
}

void CKV840Dlg::applyRefresh(const kv840::RefreshResult& result) {
    if (result.linkIconChanged) {
        showLinkIcon(result.linkIcon);
    }
    for (size_t i = 0; i < groups_.size(); ++i) {
        groups_[i]->apply(result.channels[i]);
    }
    loadButton_->setEnabled(result.loadManagementEnabled);
}

void CKV840Dlg::onRefreshTimer() {
    if (isLinkBusy() || !isConnected() || !displayTicking_.load() ||
        workers_.display.running() != 1) {
        return;
    }
    // While a modal dialog of the window is open the window is disabled and
    // its displays stand still; the clock goes on.
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != this) {
        return;
    }
    RefreshChannels();
}

void CKV840Dlg::OnClockTick() {
    const kv840::ClockTickResult tick = panel_->clockTick();
    connectionTime_->setText(tick.connectionTime);
    dateTime_->setText(tick.dateTime);
    setWindowTitle(tick.title);
}

// ---------------------------------------------------------------------------
// Observer side

void CKV840Dlg::showProgress(const QString& caption) {
    kv840::ShowProgressWindow(caption, progress_, this);
}

void CKV840Dlg::setProgressText(const QString& text) {
    kv840::SetProgressText(text, progress_);
}

void CKV840Dlg::destroyProgress() {
    kv840::DestroyProgressWindow(progress_);
}

void CKV840Dlg::setConnectButtonText(const QString& text) {
    connectButton_->setText(text);
    connectButton_->setToolTip(text);
    const bool disconnectNext = text == texts_.text(kv840::row::kDisconnect);
    connectButton_->setIcon(QIcon(
        QString::fromLatin1(disconnectNext ? kv840::icons::kDisconnect : kv840::icons::kConnect)));
}

void CKV840Dlg::setSettingsButtonEnabled(bool enabled) {
    settingsButton_->setEnabled(enabled);
}

void CKV840Dlg::setLoadManagementButtonEnabled(bool enabled) {
    loadButton_->setEnabled(enabled);
}

void CKV840Dlg::showLinkIcon(LinkIcon icon) {
    linkIcon_ = icon;
    const int side = linkIconLabel_->width();
    linkIconLabel_->setPixmap(
        kv840::loadPicture(QString::fromLatin1(linkIconPath(icon)), QSize(side, side)));
    linkIconLabel_->setProperty("linkIcon", QString::fromLatin1(linkIconName(icon)));
}

void CKV840Dlg::setChannelCaption(int channel, const QString& text) {
    groups_[static_cast<size_t>(channel - 1)]->setCaption(text);
}

void CKV840Dlg::startTrends() {
    for (CChannelGroup* group : groups_) {
        group->startTrend();
    }
    refreshTimer_.start();
}

void CKV840Dlg::stopTrends() {
    refreshTimer_.stop();
    displayTicking_.store(false);
    for (CChannelGroup* group : groups_) {
        group->stopTrend();
    }
}

void CKV840Dlg::destroyDialogWindow(DialogWindow which) {
    dialogWindows_->destroyWindow(which);
}

// ---------------------------------------------------------------------------
// Commands

void CKV840Dlg::onBarDoubleClicked(int) {
    kv840::RangeValues values;
    values.maximum = {settings_.range_max_1, settings_.range_max_2, settings_.range_max_3,
                      settings_.range_max_4};
    values.minimum = {settings_.range_min_1, settings_.range_min_2, settings_.range_min_3,
                      settings_.range_min_4};
    CRangeDlg dialog(values, kv840::DialogColours::fromSettings(settings_), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    values = dialog.values();
    int32_t* maxima[] = {&settings_.range_max_1, &settings_.range_max_2, &settings_.range_max_3,
                         &settings_.range_max_4};
    int32_t* minima[] = {&settings_.range_min_1, &settings_.range_min_2, &settings_.range_min_3,
                         &settings_.range_min_4};
    for (size_t c = 0; c < groups_.size(); ++c) {
        *maxima[c] = values.maximum[c];
        *minima[c] = values.minimum[c];
    }
    settings_.m_bModified = 1;
    // A failed write keeps the record marked, so the save at exit tries again.
    settings_.SaveSettings();
    for (size_t c = 0; c < groups_.size(); ++c) {
        groups_[c]->setRange(values.minimum[c], values.maximum[c]);
    }
    update();
}

void CKV840Dlg::openSettingsDialog() {
    SettingsDlgEnv env;
    env.settings = &settings_;
    env.language = &language_;
    CSettingsDlg dialog(env, this);
    dialog.exec();
}

void CKV840Dlg::openAboutDialog() {
    CAboutDlg dialog(kv840::DialogColours::fromSettings(settings_), this);
    connect(&dialog, &CAboutDlg::helpRequested, this, &CKV840Dlg::openHelp);
    dialog.exec();
}

void CKV840Dlg::openHelp() {
    const QString file = QDir(programDir_).filePath(kv840::helpFileName(language_.language()));
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

// ---------------------------------------------------------------------------
// Keys and closing

void CKV840Dlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        event->accept();
        openHelp();
        return;
    }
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
    if (isLinkBusy() || closing_) {
        return;
    }
    if (!isConnected()) {
        finishClose();
        return;
    }
    runLinkJob([this] { return connection_->ConfirmClose(); },
               [this](bool mayClose) {
                   if (mayClose) {
                       finishClose();
                   }
               });
}

void CKV840Dlg::finishClose() {
    closing_ = true;
    dialogWindows_->closeWindow(DialogWindow::DatabaseViewer);
    clockTimer_.stop();
    refreshTimer_.stop();
    done(QDialog::Accepted);
    closing_ = false;
}
