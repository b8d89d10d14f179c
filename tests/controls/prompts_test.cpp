// The program's message boxes on the offscreen platform: each prompt's icon,
// buttons, default and escape button, placement and answer, the core's messages
// put over their owner, and the confirmation word dialog.
#include "conf_dialog.h"
#include "language.h"
#include "language_texts.h"
#include "message_box.h"
#include "recording_prompts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using kv840::MessageIcon;
using kv840::Prompt;
using kv840::PromptAnswer;
using kv840::PromptButtons;

// Registering these enums as metatypes lets the QTest data columns below hold them and lets QFETCH
// read them back.
Q_DECLARE_METATYPE(MessageIcon)
Q_DECLARE_METATYPE(PromptButtons)
Q_DECLARE_METATYPE(PromptAnswer)

namespace {

// Finds the named child widget of type T. If it is missing, qFatal ends the whole run at once, so
// a renamed control fails loudly instead of being dereferenced as null.
template <typename T>
T* child(QWidget& parent, const char* name) {
    T* w = parent.findChild<T*>(QLatin1String(name));
    if (w == nullptr) {
        qFatal("missing child %s", name);
    }
    return w;
}

// The texts of a box's buttons, sorted.
QStringList buttonTexts(const QMessageBox& box) {
    QStringList texts;
    for (QAbstractButton* b : box.buttons()) {
        texts << b->text();
    }
    texts.sort();
    return texts;
}

} // namespace

class PromptsTest : public QObject {
    Q_OBJECT

private slots:
    // English is chosen before every test because the expected button texts ("OK", "&Yes", "Try
    // Again") are English. cleanup puts Russian back afterwards.
    void init() { lang().chooseLanguage(kv840::kLanguageEnglish); }
    void cleanup() { lang().chooseLanguage(kv840::kLanguageRussian); }

    void iconOfEachMessage_data();
    void iconOfEachMessage();
    void buttonsOfEachPrompt_data();
    void buttonsOfEachPrompt();
    void placementAndText();
    void askAnswersTheButtonClicked_data();
    void askAnswersTheButtonClicked();
    void askAnswersNegativeWhenTheOwnerGoes();
    void ownerMessagesPlaceTheCoreMessages();
    void confirmationDialog_data();
    void confirmationDialog();
};

// Each program icon is paired with the QMessageBox icon it must produce. Error becomes Critical
// and None becomes NoIcon. The box icon is held as an int so the column needs no extra metatype.
void PromptsTest::iconOfEachMessage_data() {
    QTest::addColumn<MessageIcon>("icon");
    QTest::addColumn<int>("boxIcon");
    QTest::newRow("information") << MessageIcon::Information << int(QMessageBox::Information);
    QTest::newRow("warning") << MessageIcon::Warning << int(QMessageBox::Warning);
    QTest::newRow("question") << MessageIcon::Question << int(QMessageBox::Question);
    QTest::newRow("error") << MessageIcon::Error << int(QMessageBox::Critical);
    QTest::newRow("none") << MessageIcon::None << int(QMessageBox::NoIcon);
}

void PromptsTest::iconOfEachMessage() {
    QFETCH(MessageIcon, icon);
    QFETCH(int, boxIcon);
    // With a null owner the box is made on its own. The test deletes it itself once the icon has
    // been read.
    QPointer<QMessageBox> box = makePromptBox(nullptr, kv840::messagePrompt("t", "c", icon));
    QCOMPARE(int(box->icon()), boxIcon);
    delete box;
}

void PromptsTest::buttonsOfEachPrompt_data() {
    QTest::addColumn<PromptButtons>("buttons");
    QTest::addColumn<PromptAnswer>("defaultAnswer");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("defaultText");
    QTest::addColumn<QString>("escapeText");
    // Each row gives the sorted button texts, the button that is preselected and the button that
    // Escape presses. The escape button is the negative one even when the preselected answer is
    // Yes or Try Again: "yes no, yes preselected" still escapes to "&No", and the failure set
    // escapes to "Cancel".
    QTest::newRow("ok") << PromptButtons::Ok << PromptAnswer::Ok << QStringList{"OK"} << "OK"
                        << "OK";
    QTest::newRow("ok cancel, cancel preselected")
        << PromptButtons::OkCancel << PromptAnswer::Cancel << QStringList{"Cancel", "OK"}
        << "Cancel"
        << "Cancel";
    QTest::newRow("yes no, no preselected")
        << PromptButtons::YesNo << PromptAnswer::No << QStringList{"&No", "&Yes"} << "&No"
        << "&No";
    QTest::newRow("yes no, yes preselected")
        << PromptButtons::YesNo << PromptAnswer::Yes << QStringList{"&No", "&Yes"} << "&Yes"
        << "&No";
    QTest::newRow("failure") << PromptButtons::CancelTryAgainContinue << PromptAnswer::TryAgain
                             << QStringList{"Cancel", "Continue", "Try Again"} << "Try Again"
                             << "Cancel";
}

void PromptsTest::buttonsOfEachPrompt() {
    QFETCH(PromptButtons, buttons);
    QFETCH(PromptAnswer, defaultAnswer);
    QFETCH(QStringList, texts);
    QFETCH(QString, defaultText);
    QFETCH(QString, escapeText);
    Prompt prompt = kv840::messagePrompt("t", "c", MessageIcon::Warning);
    prompt.buttons = buttons;
    prompt.defaultAnswer = defaultAnswer;
    QPointer<QMessageBox> box = makePromptBox(nullptr, prompt);
    QCOMPARE(buttonTexts(*box), texts);
    // Both pointers are checked first, so a box without a default or escape button fails the test
    // instead of crashing on text().
    QVERIFY(box->defaultButton() != nullptr);
    QCOMPARE(box->defaultButton()->text(), defaultText);
    QVERIFY(box->escapeButton() != nullptr);
    QCOMPARE(box->escapeButton()->text(), escapeText);
    delete box;
}

void PromptsTest::placementAndText() {
    QWidget owner;
    // The text carries a CR LF pair, and the box is expected to show it as a single "\n"
    // (first\nsecond).
    Prompt prompt = kv840::messagePrompt("first\r\nsecond", "caption", MessageIcon::Error);
    {
        // The defaults: a plain box modal to the whole program.
        QPointer<QMessageBox> box = makePromptBox(&owner, prompt);
        QCOMPARE(box->text(), QStringLiteral("first\nsecond"));
        QCOMPARE(box->windowTitle(), QStringLiteral("caption"));
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        QVERIFY(!(box->windowFlags() & Qt::WindowStaysOnTopHint));
        QCOMPARE(box->objectName(), QStringLiteral("messageBox"));
        QCOMPARE(box->parentWidget(), &owner);
        delete box;
    }
    // With onTop, ownerModal and a name set, the box must be modal only to its owner, stay on top
    // and carry the given object name.
    prompt.onTop = true;
    prompt.ownerModal = true;
    prompt.objectName = QStringLiteral("named");
    {
        QPointer<QMessageBox> box = makePromptBox(&owner, prompt);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QVERIFY(box->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(box->objectName(), QStringLiteral("named"));
        delete box;
    }
    {
        // Without an owner there is no window to be modal to.
        QPointer<QMessageBox> box = makePromptBox(nullptr, prompt);
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        delete box;
    }
}

// An empty click text means the lambda in the test presses Escape instead of clicking a button.
// The last two rows check that Escape gives No and Cancel.
void PromptsTest::askAnswersTheButtonClicked_data() {
    QTest::addColumn<PromptButtons>("buttons");
    QTest::addColumn<QString>("click");
    QTest::addColumn<PromptAnswer>("answer");
    QTest::newRow("ok") << PromptButtons::Ok << "OK" << PromptAnswer::Ok;
    QTest::newRow("ok of ok cancel") << PromptButtons::OkCancel << "OK" << PromptAnswer::Ok;
    QTest::newRow("cancel") << PromptButtons::OkCancel << "Cancel" << PromptAnswer::Cancel;
    QTest::newRow("yes") << PromptButtons::YesNo << "&Yes" << PromptAnswer::Yes;
    QTest::newRow("no") << PromptButtons::YesNo << "&No" << PromptAnswer::No;
    QTest::newRow("try again") << PromptButtons::CancelTryAgainContinue << "Try Again"
                               << PromptAnswer::TryAgain;
    QTest::newRow("continue") << PromptButtons::CancelTryAgainContinue << "Continue"
                              << PromptAnswer::Continue;
    QTest::newRow("cancel of failure")
        << PromptButtons::CancelTryAgainContinue << "Cancel" << PromptAnswer::Cancel;
    // Escape closes the box with its negative answer.
    QTest::newRow("escape of yes no") << PromptButtons::YesNo << "" << PromptAnswer::No;
    QTest::newRow("escape of failure")
        << PromptButtons::CancelTryAgainContinue << "" << PromptAnswer::Cancel;
}

void PromptsTest::askAnswersTheButtonClicked() {
    QFETCH(PromptButtons, buttons);
    QFETCH(QString, click);
    QFETCH(PromptAnswer, answer);
    Prompt prompt = kv840::messagePrompt("t", "c", MessageIcon::Warning);
    prompt.buttons = buttons;
    QWidget owner;
    owner.show();
    // The zero-delay timer fires only once ask() has opened the box and is running its modal loop,
    // so the lambda finds the box as the active modal widget. Capturing by reference holds because
    // ask() does not return until the box closes. If no button has the wanted text, reject()
    // closes the box so ask() returns instead of hanging, and then the test is failed.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        if (click.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == click) {
                b->click();
                return;
            }
        }
        box->reject();
        QFAIL("no such button");
    });
    QCOMPARE(kv840::qtPrompts().ask(&owner, prompt), answer);
}

// The owner is deleted from inside the modal loop while the question is open. ask() must then
// answer No, even though this question preselects Yes.
void PromptsTest::askAnswersNegativeWhenTheOwnerGoes() {
    auto* owner = new QWidget;
    owner->show();
    QTimer::singleShot(0, this, [owner] { delete owner; });
    QCOMPARE(kv840::qtPrompts().ask(owner, kv840::yesNoPrompt("t", "c", MessageIcon::Warning,
                                                              /*defaultYes=*/true)),
             PromptAnswer::No);
}

// RecordingPrompts is given as the prompt sink, so the test can read what OwnerMessages asked. Its
// kinds, owners and asked prompts are read afterwards, and its answers list queues the replies.
// The placement sets on-top, owner-modal and separate object names for plain messages ("m") and
// for questions ("q").
void PromptsTest::ownerMessagesPlaceTheCoreMessages() {
    kv840::test::RecordingPrompts<> prompts;
    QWidget owner;
    QWidget other;
    kv840::MessagePlacement placement;
    placement.onTop = true;
    placement.ownerModal = true;
    placement.messageName = QStringLiteral("m");
    placement.questionName = QStringLiteral("q");
    kv840::OwnerMessages messages(&owner, placement, &prompts);
    // The owner passed to ask() is null, so OwnerMessages must put the message over its own owner.
    // The message is expected to answer Ok.
    QCOMPARE(
        messages.ask(nullptr, kv840::messagePrompt(QStringLiteral("text"),
                                                   QStringLiteral("caption"), MessageIcon::Error)),
        PromptAnswer::Ok);
    // One No is queued for the next question. Once it has been used, the third call is expected to
    // answer Yes, the same as the prompt's preselected answer.
    prompts.answers = {PromptAnswer::No};
    const Prompt sure = kv840::yesNoPrompt(QStringLiteral("sure?"), QStringLiteral("caption"),
                                           MessageIcon::Question, true);
    QCOMPARE(messages.ask(nullptr, sure), PromptAnswer::No);
    // A prompt that names its window keeps it.
    QCOMPARE(messages.ask(&other, sure), PromptAnswer::Yes);

    // All three asks are recorded in order. The two null-owner calls went to &owner, and the call
    // that named &other kept it.
    QCOMPARE(prompts.kinds(), (QStringList{"message", "yesno", "yesno"}));
    QCOMPARE(prompts.owners, (std::vector<QWidget*>{&owner, &owner, &other}));
    const Prompt& message = prompts.asked[0];
    QCOMPARE(message.text, QStringLiteral("text"));
    QCOMPARE(message.caption, QStringLiteral("caption"));
    QCOMPARE(message.icon, MessageIcon::Error);
    QCOMPARE(message.objectName, QStringLiteral("m"));
    const Prompt& question = prompts.asked[1];
    QCOMPARE(question.icon, MessageIcon::Question);
    QCOMPARE(question.defaultAnswer, PromptAnswer::Yes);
    QCOMPARE(question.objectName, QStringLiteral("q"));
    for (const Prompt& p : prompts.asked) {
        QVERIFY(p.onTop);
        QVERIFY(p.ownerModal);
    }
}

// The typed word must match the current language's word exactly. Case, a trailing blank, the other
// language's word and an empty entry are all refused.
void PromptsTest::confirmationDialog_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("confirmed");
    const int en = kv840::kLanguageEnglish;
    const int ru = kv840::kLanguageRussian;
    QTest::newRow("en word") << en << "Confirm" << true;
    QTest::newRow("en lower case") << en << "confirm" << false;
    QTest::newRow("en trailing blank") << en << "Confirm " << false;
    QTest::newRow("en given the Russian word") << en << QString::fromUtf8("Подтверждаю") << false;
    QTest::newRow("en empty") << en << "" << false;
    QTest::newRow("ru word") << ru << QString::fromUtf8("Подтверждаю") << true;
    QTest::newRow("ru given the English word") << ru << "Confirm" << false;
}

// Text 218 is expected as both the dialog title and the caption of the error message. Text 221 is
// the label's text and text 223 the error message's text.
void PromptsTest::confirmationDialog() {
    QFETCH(int, language);
    QFETCH(QString, typed);
    QFETCH(bool, confirmed);
    lang().chooseLanguage(language);
    kv840::LanguageTexts texts{lang()};
    kv840::test::RecordingPrompts<> prompts;
    CConfDialog dialog(texts, nullptr, &prompts);
    QCOMPARE(dialog.windowTitle(), texts.text(218));
    QCOMPARE(child<QLabel>(dialog, "ctl1076")->text(), texts.text(221));
    bool stayedOpen = false;
    // This runs inside dialog.exec(). It types the word into ctl1075 and clicks ctl1077. A wrong
    // word must leave the dialog open with the typed text still in place. ctl1078 then closes the
    // dialog so exec() returns and the test does not block.
    QTimer::singleShot(0, this, [&] {
        child<QLineEdit>(dialog, "ctl1075")->insert(typed);
        child<QPushButton>(dialog, "ctl1077")->click();
        stayedOpen = dialog.isVisible();
        if (stayedOpen) {
            QCOMPARE(child<QLineEdit>(dialog, "ctl1075")->text(), typed);
            child<QPushButton>(dialog, "ctl1078")->click();
        }
    });
    const int result = dialog.exec();
    // Only the right word ends exec() as Accepted. Any other word is expected to keep the dialog
    // open after ctl1077.
    QCOMPARE(result == QDialog::Accepted, confirmed);
    QCOMPARE(stayedOpen, !confirmed);
    if (confirmed) {
        // A right word raises no prompt at all. A wrong one raises exactly one message, with text
        // 223, caption 218 and the error icon.
        QVERIFY(prompts.log.empty());
    } else {
        QCOMPARE(prompts.texts("message"), QStringList{texts.text(223)});
        QCOMPARE(prompts.asked[0].caption, texts.text(218));
        QCOMPARE(prompts.asked[0].icon, MessageIcon::Error);
    }
    // The static entry checks the word once more.
    QTimer::singleShot(0, this, [&] {
        // confirm() builds its own dialog, which this timer finds as the active modal widget. It
        // clicks ctl1077 when the word should pass and ctl1078 when it should not.
        auto* box = qobject_cast<CConfDialog*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        child<QLineEdit>(*box, "ctl1075")->insert(typed);
        child<QPushButton>(*box, confirmed ? "ctl1077" : "ctl1078")->click();
    });
    // The static entry must return true only when the right word was typed, matching the result of
    // exec() above.
    QCOMPARE(CConfDialog::confirm(texts, nullptr, &prompts), confirmed);
}

QTEST_MAIN(PromptsTest)
#include "prompts_test.moc"
