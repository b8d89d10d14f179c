// The range dialog's accept / discard rules, the splash window's self-closing and picture, and
// the About box's texts, link and Help.
#include "about_dlg.h"
#include "about_texts.h"
#include "kv840_icons.h"
#include "language.h"
#include "range_dlg.h"
#include "svg_pixmap.h"
#include "welcome_dlg.h"
#include "xlabel.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

using kv840::RangeValues;

// Receives the web addresses the About box opens.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Holds every address handed to open(), in order.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this slot by the name "open" given in setUrlHandler, so the two names
    // must match.
    void open(const QUrl& url) { urls << url; }
};

class ControlsDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Expected texts below are English. cleanup returns to Russian after each test, including
    // tests that switched the language themselves.
    void init() { lang().chooseLanguage(kv840::kLanguageEnglish); }
    void cleanup() { lang().chooseLanguage(kv840::kLanguageRussian); }

    void range_opensWithValuesAndTexts();
    void range_labelsFollowSliders();
    void range_closing_data();
    void range_closing();
    void range_outOfRangeValuesMoveToSliderEnds();
    void range_zeroSpanIsAccepted();
    void range_escapeDoesNotClose();

    void welcome_closesItselfWithTheLanguagePicture_data();
    void welcome_closesItselfWithTheLanguagePicture();

    void about_textsInBothLanguages();
    void about_linkAndHelp();

    void linkMarkup_escapesAllButTheLink();
};

namespace {

// Four channels. Channel 3 has a zero span, and every value lies inside the slider limits, so
// nothing is moved.
RangeValues sampleValues() {
    RangeValues v;
    v.maximum = {150, 200, 0, 80};
    v.minimum = {-20, -40, 0, -5};
    return v;
}

template <typename T>
T* child(QWidget& parent, const QString& name) {
    T* w = parent.findChild<T*>(name);
    if (w == nullptr) {
        qFatal("missing child %s", qPrintable(name));
    }
    return w;
}

} // namespace

void ControlsDialogTest::range_opensWithValuesAndTexts() {
    CRangeDlg dlg(sampleValues());
    QCOMPARE(dlg.values(), sampleValues());
    QCOMPARE(child<QSlider>(dlg, "maxSlider1")->value(), 150);
    QCOMPARE(child<QSlider>(dlg, "minSlider4")->value(), -5);
    QCOMPARE(child<QSlider>(dlg, "maxSlider2")->maximum(), 200);
    QCOMPARE(child<QSlider>(dlg, "minSlider2")->minimum(), -40);
    QCOMPARE(child<QLabel>(dlg, "maxValue1")->text(), QStringLiteral("150"));
    QCOMPARE(child<QLabel>(dlg, "minValue1")->text(), QStringLiteral("-20"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Ranges"));
    QCOMPARE(child<QGroupBox>(dlg, "channelGroup3")->title(), QStringLiteral("Channel 3"));
    QCOMPARE(child<QLabel>(dlg, "maxTitle2")->text(), QStringLiteral("Maximum"));
    QCOMPARE(child<QLabel>(dlg, "minTitle2")->text(), QStringLiteral("Minimum"));
    QCOMPARE(child<QPushButton>(dlg, "saveButton")->text(), QStringLiteral("Save"));
    QCOMPARE(child<QPushButton>(dlg, "cancelButton")->text(), QStringLiteral("Cancel"));

    // A dialog made after the switch shows the Russian title.
    lang().chooseLanguage(kv840::kLanguageRussian);
    CRangeDlg ru(sampleValues());
    QCOMPARE(ru.windowTitle(), QStringLiteral("Диапазоны"));
}

void ControlsDialogTest::range_labelsFollowSliders() {
    CRangeDlg dlg(sampleValues());
    QSlider* max3 = child<QSlider>(dlg, "maxSlider3");
    // While the slider is held down, only its position changes, yet the label must already show
    // 120.
    max3->setSliderDown(true); // dragging: the label follows before the release
    max3->setSliderPosition(120);
    QCOMPARE(child<QLabel>(dlg, "maxValue3")->text(), QStringLiteral("120"));
    max3->setSliderDown(false);
    child<QSlider>(dlg, "minSlider3")->setValue(-33);
    QCOMPARE(child<QLabel>(dlg, "minValue3")->text(), QStringLiteral("-33"));
    // values() reports both moved sliders of channel 3.
    QCOMPARE(dlg.values().maximum[2], 120);
    QCOMPARE(dlg.values().minimum[2], -33);
}

void ControlsDialogTest::range_closing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    // The close box behaves like Save: Accepted, with the moved slider kept. Only Cancel rejects.
    QTest::newRow("save") << "save" << int(QDialog::Accepted);
    QTest::newRow("close box") << "close" << int(QDialog::Accepted);
    QTest::newRow("cancel") << "cancel" << int(QDialog::Rejected);
}

void ControlsDialogTest::range_closing() {
    QFETCH(QString, how);
    QFETCH(int, result);
    CRangeDlg dlg(sampleValues());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    child<QSlider>(dlg, "maxSlider4")->setValue(95);
    if (how == "save") {
        QTest::mouseClick(child<QPushButton>(dlg, "saveButton"), Qt::LeftButton);
    } else if (how == "cancel") {
        QTest::mouseClick(child<QPushButton>(dlg, "cancelButton"), Qt::LeftButton);
    } else {
        // close() returns true only when the close event was accepted.
        QVERIFY(dlg.close());
    }
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), result);
    if (result == QDialog::Accepted) {
        QCOMPARE(dlg.values().maximum[3], 95);
    }
}

void ControlsDialogTest::range_outOfRangeValuesMoveToSliderEnds() {
    RangeValues v;
    // Maximum sliders run 0 to 200 and minimum sliders -40 to 0. So 300 becomes 200, -10 and 15
    // become 0, and -90 becomes -40, while 200 and -40 are kept.
    v.maximum = {300, -10, 200, 0};
    v.minimum = {-90, 15, -40, 0};
    CRangeDlg dlg(v);
    RangeValues expected;
    expected.maximum = {200, 0, 200, 0};
    expected.minimum = {-40, 0, -40, 0};
    QCOMPARE(dlg.values(), expected);
    QCOMPARE(child<QLabel>(dlg, "maxValue1")->text(), QStringLiteral("200"));
    QCOMPARE(child<QLabel>(dlg, "minValue1")->text(), QStringLiteral("-40"));
}

void ControlsDialogTest::range_zeroSpanIsAccepted() {
    RangeValues v;
    // A span of zero on every channel is saved as it is.
    v.maximum = {0, 0, 0, 0};
    v.minimum = {0, 0, 0, 0};
    CRangeDlg dlg(v);
    dlg.show();
    QTest::mouseClick(child<QPushButton>(dlg, "saveButton"), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.values(), v);
}

void ControlsDialogTest::range_escapeDoesNotClose() {
    CRangeDlg dlg(sampleValues());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Neither Escape nor Return closes the dialog. reject() then hides it at the end of the test.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QTest::keyClick(&dlg, Qt::Key_Return);
    QVERIFY(dlg.isVisible());
    dlg.reject();
}

void ControlsDialogTest::welcome_closesItselfWithTheLanguagePicture_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("picture");
    // Language 0 is Russian and 1 is English. Any other number, such as 7, gives no picture.
    QTest::newRow("russian") << 0 << QString::fromLatin1(kv840::pictures::kSplashRussian);
    QTest::newRow("english") << 1 << QString::fromLatin1(kv840::pictures::kSplashEnglish);
    QTest::newRow("unknown") << 7 << QString();
}

void ControlsDialogTest::welcome_closesItselfWithTheLanguagePicture() {
    QFETCH(int, language);
    QFETCH(QString, picture);
    // The normal show time is 4000 ms, but the test passes 50 ms so the self-close arrives
    // quickly.
    QCOMPARE(CWelcomeDlg::kShowTime.count(), 4000);
    CWelcomeDlg splash(language, std::chrono::milliseconds(50));
    QVERIFY(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(splash.windowTitle(), QStringLiteral("KV-840"));
    if (picture.isEmpty()) {
        QVERIFY(splash.picture().isNull());
    } else {
        const QImage expected = kv840::loadPicture(picture).toImage();
        QCOMPARE(splash.picture().toImage(), expected);
        // The window takes exactly the picture's size.
        QCOMPARE(splash.size(), expected.size());
    }
    splash.show();
    if (!picture.isEmpty()) {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The splash is centred with integer halves. For example, a 1920 px wide screen and a 600
        // px wide splash give x = 960 - 300 = 660.
        QCOMPARE(splash.pos(), QPoint(screen.width() / 2 - splash.width() / 2,
                                      screen.height() / 2 - splash.height() / 2));
    }
    // The splash closes itself, and it closes Accepted.
    QTRY_VERIFY_WITH_TIMEOUT(!splash.isVisible(), 10000);
    QCOMPARE(splash.result(), int(QDialog::Accepted));
}

void ControlsDialogTest::about_textsInBothLanguages() {
    // These colours come back on the version label, which then no longer uses the system
    // background.
    const QColor bk(10, 20, 30), text(200, 210, 220);
    for (int language : {kv840::kLanguageEnglish, kv840::kLanguageRussian}) {
        lang().chooseLanguage(language);
        // The dialog is built after the language is chosen, so each pass sees that language's
        // texts.
        CAboutDlg dlg(kv840::DialogColours{bk, text});
        const bool en = language == kv840::kLanguageEnglish;
        QCOMPARE(dlg.windowTitle(),
                 en ? QStringLiteral("About...") : QStringLiteral("О программе..."));
        QCOMPARE(
            child<CXLabel>(dlg, "descriptionLabel")->text(),
            en ? QStringLiteral("DIGITAL TEMPERATURE RELAY\r\nKV-840\r\n(INDEPENDENT CHANNELS)")
               : QStringLiteral("ЦИФРОВОЕ ТЕМПЕРАТУРНОЕ РЕЛЕ\r\nKV-840\r\n(НЕЗАВИСИМЫЕ КАНАЛЫ)"));
        QCOMPARE(child<CXLabel>(dlg, "versionCaption")->text(),
                 en ? QStringLiteral("Program version:") : QStringLiteral("Версия программы:"));
        // The version and firmware texts are the same in both languages.
        QCOMPARE(child<CXLabel>(dlg, "versionLabel")->text(), QStringLiteral("1.4"));
        QCOMPARE(child<CXLabel>(dlg, "firmwareLabel")->text(), QStringLiteral("50 - 59"));
        QCOMPARE(child<QPushButton>(dlg, "helpButton")->text(),
                 en ? QStringLiteral("Help") : QStringLiteral("Справка"));
        QCOMPARE(child<QPushButton>(dlg, "closeButton")->text(),
                 en ? QStringLiteral("Close") : QStringLiteral("Закрыть"));
        CXLabel* version = child<CXLabel>(dlg, "versionLabel");
        QVERIFY(!version->systemBackground());
        QCOMPARE(version->backgroundColour(), bk);
        QCOMPARE(version->textColour(), text);
        QVERIFY(version->font().bold());
        QCOMPARE(version->font().pointSize(), 9);
        QCOMPARE(child<CXLabel>(dlg, "descriptionLabel")->font().pointSize(), 13);
        QCOMPARE(child<CXLabel>(dlg, "versionCaption")->alignment(),
                 kv840::label_align::kRight | kv840::label_align::kVCenter);
    }
}

void ControlsDialogTest::about_linkAndHelp() {
    UrlCatcher catcher;
    const QUrl maker(CAboutDlg::makerUrl());
    QVERIFY(maker.isValid());
    // openUrl for this scheme now goes to the catcher's open slot rather than to the desktop, so
    // no browser starts.
    QDesktopServices::setUrlHandler(maker.scheme(), &catcher, "open");
    CAboutDlg dlg;
    QLabel* link = child<QLabel>(dlg, "siteLink");
    // The anchor's href holds the address HTML-escaped.
    QVERIFY(link->text().contains(QStringLiteral("<a href=\"") + maker.toString().toHtmlEscaped()));
    // Emitting linkActivated by hand has the effect of clicking the link.
    emit link->linkActivated(maker.toString());
    // The handler is removed before the comparison, so a failing QCOMPARE, which returns early,
    // cannot leave it installed.
    QDesktopServices::unsetUrlHandler(maker.scheme());
    QCOMPARE(catcher.urls, QList<QUrl>{maker});

    QSignalSpy help(&dlg, &CAboutDlg::helpRequested);
    dlg.show();
    QTest::mouseClick(child<QPushButton>(dlg, "helpButton"), Qt::LeftButton);
    // Help emits helpRequested exactly once and leaves the dialog open. Close then hides it.
    QCOMPARE(help.count(), 1);
    QVERIFY(dlg.isVisible());
    QTest::mouseClick(child<QPushButton>(dlg, "closeButton"), Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
}

void ControlsDialogTest::linkMarkup_escapesAllButTheLink() {
    // Everything outside the <a>...</a> pair is escaped, including <b>. The pair becomes an anchor
    // whose href is the escaped address, and the link text inside it is escaped too.
    QCOMPARE(kv840::linkMarkup(QStringLiteral("Visit <b>: <a>site & co</a>!"),
                               QStringLiteral("https://x.org/?a=1&b=\"2\"")),
             QStringLiteral("Visit &lt;b&gt;: <a href=\"https://x.org/?a=1&amp;b=&quot;2&quot;\">"
                            "site &amp; co</a>!"));
    // Without an <a> pair, the address is unused and the text is only escaped.
    QCOMPARE(kv840::linkMarkup(QStringLiteral("no link <here>"), QStringLiteral("u")),
             QStringLiteral("no link &lt;here&gt;"));
    // Help file names follow the language index: 0 is Russian and 1 is English.
    QCOMPARE(kv840::helpFileName(0), QStringLiteral("kv840rus.html"));
    QCOMPARE(kv840::helpFileName(1), QStringLiteral("kv840eng.html"));
}

// The moc include is needed because classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(ControlsDialogTest)
#include "dialogs_test.moc"
