/*
 * Builds and runs the About dialog. The constructor creates the widgets, fills their texts from
 * the current language, colours the dialog and its CXLabels, and then wires the signals; each
 * later step uses members that buildLayout creates. A click on the link opens the maker address
 * taken from the language table. Help either hands off to a listener or opens a local help file,
 * and Enter and Escape are swallowed.
 */
#include "about_dlg.h"

#include "about_texts.h"
#include "kv840_icons.h"
#include "label_layout.h"
#include "language.h"
#include "settings_paths.h"
#include "svg_pixmap.h"
#include "text_rows.h"
#include "xlabel.h"

#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Title text in 13 points, the version and firmware lines in 9 points, and a 48-pixel square icon.
constexpr int kTitlePoints = 13;
constexpr int kLinePoints = 9;
constexpr int kIconSize = 48;

// Creates a CXLabel as a child of `parent`, which then owns it.
CXLabel* makeLabel(QWidget* parent, const QString& name, int points, int alignment) {
    auto* l = new CXLabel(parent);
    l->setObjectName(name);
    l->SetFontSize(points);
    l->setAlignment(alignment);
    return l;
}

} // namespace

// Resources are initialised before the icon is loaded from them.
CAboutDlg::CAboutDlg(const kv840::DialogColours& colours, QWidget* parent) : QDialog(parent) {
    kv840::initResources();
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowIcon(QIcon(QString::fromLatin1(kv840::icons::kApp)));
    buildLayout();
    setTexts();
    kv840::applyDialogColours(*this, colours);
    styleLabels(colours);
    connectSignals();
}

// Read from the current language on each call, so the link text and the address it opens follow
// the chosen language.
QString CAboutDlg::makerUrl() {
    return lang().text(kv840::row::kAboutMakerUrl);
}

void CAboutDlg::buildLayout() {
    namespace align = kv840::label_align;
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("aboutIcon"));
    m_icon->setPixmap(
        kv840::loadPicture(QString::fromLatin1(kv840::icons::kApp), {kIconSize, kIconSize}));
    m_title = makeLabel(this, QStringLiteral("descriptionLabel"), kTitlePoints, align::kDefault);
    m_versionCaption = makeLabel(this, QStringLiteral("versionCaption"), kLinePoints,
                                 align::kRight | align::kVCenter);
    m_version = makeLabel(this, QStringLiteral("versionLabel"), kLinePoints, align::kVCenter);
    m_firmwareCaption = makeLabel(this, QStringLiteral("firmwareCaption"), kLinePoints,
                                  align::kRight | align::kVCenter);
    m_firmware = makeLabel(this, QStringLiteral("firmwareLabel"), kLinePoints, align::kVCenter);
    m_devLine = new QLabel(this);
    m_devLine->setObjectName(QStringLiteral("devLineLabel"));
    m_devLine->setAlignment(Qt::AlignCenter);
    m_link = new QLabel(this);
    m_link->setObjectName(QStringLiteral("siteLink"));
    m_link->setTextFormat(Qt::RichText);
    // Qt does not follow the href itself; openMakerSite opens makerUrl() whatever the markup
    // holds.
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_link->setOpenExternalLinks(false);
    m_link->setAlignment(Qt::AlignCenter);
    m_help = new QPushButton(this);
    m_help->setObjectName(QStringLiteral("helpButton"));
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    // With auto-default off, Enter does not press Help or Close; keyPressEvent also drops Enter.
    for (QPushButton* b : {m_help, m_close}) {
        b->setAutoDefault(false);
    }

    auto* head = new QHBoxLayout;
    head->addWidget(m_icon, 0, Qt::AlignTop | Qt::AlignLeft);
    head->addWidget(m_title, 1);

    // Captions go in column 0, aligned right, and their values in column 1.
    auto* facts = new QGridLayout;
    facts->addWidget(m_versionCaption, 0, 0);
    facts->addWidget(m_version, 0, 1);
    facts->addWidget(m_firmwareCaption, 1, 0);
    facts->addWidget(m_firmware, 1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_help);
    buttons->addWidget(m_close);

    // Giving `this` installs this layout on the dialog, and the sub-layouts added to it become its
    // children.
    auto* top = new QVBoxLayout(this);
    top->addLayout(head);
    top->addLayout(facts);
    top->addWidget(m_devLine);
    top->addWidget(m_link);
    top->addLayout(buttons);
}

void CAboutDlg::setTexts() {
    const CLanguage& l = lang();
    setWindowTitle(l.text(kv840::row::kAboutCaption));
    m_title->setText(l.text(kv840::row::kAboutDescription));
    m_versionCaption->setText(l.text(kv840::row::kAboutVersion));
    m_version->setText(QString::fromLatin1(kv840::kProgramVersion));
    m_firmwareCaption->setText(l.text(kv840::row::kAboutFirmware));
    m_firmware->setText(kv840::firmwareRangeText());
    m_devLine->setText(l.text(kv840::row::kAboutDevLine));
    m_link->setText(kv840::linkMarkup(l.text(kv840::row::kAboutLink), makerUrl()));
    m_help->setText(l.text(kv840::row::kAboutHelp));
    m_close->setText(l.text(kv840::row::kAboutClose));
}

// Only the five CXLabels are set here; m_devLine, m_link and the buttons are not in this list.
void CAboutDlg::styleLabels(const kv840::DialogColours& colours) {
    for (CXLabel* label : {m_title, m_versionCaption, m_version, m_firmwareCaption, m_firmware}) {
        label->setTextColour(colours.text);
        label->setBackgroundColour(colours.background);
    }
}

void CAboutDlg::connectSignals() {
    connect(m_link, &QLabel::linkActivated, this, &CAboutDlg::openMakerSite);
    connect(m_help, &QPushButton::clicked, this, &CAboutDlg::onHelp);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
}

// The address is parsed in strict mode, and one that fails to parse is ignored without any
// message.
void CAboutDlg::openMakerSite() {
    const QUrl url(makerUrl(), QUrl::StrictMode);
    if (url.isValid()) {
        QDesktopServices::openUrl(url);
    }
}

// If anything is connected to helpRequested, the request is handed to it. Otherwise the help file
// named for the current language is opened from the program directory.
void CAboutDlg::onHelp() {
    if (isSignalConnected(QMetaMethod::fromSignal(&CAboutDlg::helpRequested))) {
        emit helpRequested();
        return;
    }
    const QString dir = kv840::programDirectory();
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QDir(dir).filePath(kv840::helpFileName(lang().language()))));
}

// Enter and Escape are accepted and dropped, so neither closes the dialog; only the Close button
// accepts it.
void CAboutDlg::keyPressEvent(QKeyEvent* event) {
    if (kv840::isEnterOrEscape(*event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
