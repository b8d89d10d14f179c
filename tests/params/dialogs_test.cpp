// The firmware dialog on the offscreen platform, and how the parameters window
// places its messages and reads the answers.
#include "firmware_dlg.h"
#include "language.h"
#include "language_texts.h"
#include "params_prompts.h"
#include "scripted_prompts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using kv840::MessageIcon;
using kv840::PromptAnswer;
using kv840::PromptButtons;
using kv840::params::FailureAnswer;
using kv840::test::child;
using kv840::test::ScriptedPrompts;

// Runs each private slot as a test function in declaration order, with init() run before each one.
class ParamsDialogsTest : public QObject {
    Q_OBJECT

private slots:
    // Resets the language to English before every test function, so the English texts compared
    // below do not depend on what an earlier test selected.
    void init() { lang().chooseLanguage(kv840::kLanguageEnglish); }

    void messagesArePlacedOverTheWindow();
    void failureAnswers();
    void firmwareDialog();

private:
    // Built once from lang() when the test object is constructed, and handed to every CFirmwareDlg
    // below.
    kv840::LanguageTexts m_texts{lang()};
};

// Every box is modal to its owner only (the main window stays live); only the
// errors among the plain messages stay on top.
void ParamsDialogsTest::messagesArePlacedOverTheWindow() {
    // Nothing is shown; every call is recorded in asked and kinds() in call order, so the indexes
    // used below follow the order of the calls.
    ScriptedPrompts prompts;
    QWidget owner;
    prompts.showMessage(&owner, QStringLiteral("done"), QStringLiteral("c"),
                        MessageIcon::Information);
    prompts.showMessage(&owner, QStringLiteral("bad"), QStringLiteral("c"), MessageIcon::Error);
    // Scripts the reply to the next askYesNo; the boolean passed to askYesNo itself sets the
    // default answer, checked as Yes for true and No for false below.
    prompts.answerYesNo(false);
    QVERIFY(!prompts.askYesNo(&owner, QStringLiteral("sure?"), QStringLiteral("c"), true));
    prompts.answerYesNo(true);
    QVERIFY(prompts.askYesNo(&owner, QStringLiteral("sure?"), QStringLiteral("c"), false));
    prompts.showRangeMessage(&owner, QStringLiteral("range"));

    // One entry per call: two plain messages, two yes/no questions and the range message, which is
    // recorded as "plain".
    QCOMPARE(prompts.kinds(), (QStringList{"message", "message", "yesno", "yesno", "plain"}));
    const std::vector<kv840::Prompt>& asked = prompts.asked;
    for (const kv840::Prompt& p : asked) {
        QVERIFY(p.ownerModal);
    }
    // The information message is not kept on top, while the error message and the yes/no questions
    // are, and they carry the Warning icon.
    QVERIFY(!asked[0].onTop);
    QCOMPARE(asked[0].icon, MessageIcon::Information);
    QVERIFY(asked[1].onTop);
    QCOMPARE(asked[1].icon, MessageIcon::Error);
    QVERIFY(asked[2].onTop);
    QCOMPARE(asked[2].icon, MessageIcon::Warning);
    QCOMPARE(asked[2].defaultAnswer, PromptAnswer::Yes);
    QCOMPARE(asked[3].defaultAnswer, PromptAnswer::No);
    QVERIFY(asked[4].onTop);
    QCOMPARE(asked[4].icon, MessageIcon::None);
    // The range message takes the application name as its caption, and it has a fixed object name
    // by which it can be found.
    QCOMPARE(asked[4].caption, QCoreApplication::applicationName());
    QCOMPARE(asked[4].objectName, QStringLiteral("rangeMessageBox"));
}

void ParamsDialogsTest::failureAnswers() {
    ScriptedPrompts prompts;
    // One scripted answer is used per askFailure call, in order, so the loop checks how each of
    // the three PromptAnswer values maps to a FailureAnswer.
    prompts.answers = {PromptAnswer::TryAgain, PromptAnswer::Continue, PromptAnswer::Cancel};
    for (const FailureAnswer expected :
         {FailureAnswer::TryAgain, FailureAnswer::Continue, FailureAnswer::Cancel}) {
        // A null owner is accepted here.
        QCOMPARE(prompts.askFailure(nullptr, QStringLiteral("failed"), QStringLiteral("Warning")),
                 expected);
    }
    // All three calls pass the same arguments, so the first record is enough to check the buttons,
    // default, icon and on-top flag.
    const kv840::Prompt& failure = prompts.asked.front();
    QCOMPARE(failure.buttons, PromptButtons::CancelTryAgainContinue);
    QCOMPARE(failure.defaultAnswer, PromptAnswer::TryAgain);
    QCOMPARE(failure.icon, MessageIcon::Warning);
    QVERIFY(failure.onTop);
}

void ParamsDialogsTest::firmwareDialog() {
    {
        CFirmwareDlg dialog(m_texts);
        auto* list = child<QComboBox>(dialog, "ctl1089");
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Firmware KV-840"));
        // Ten entries; the second block shows that index 2 yields firmware 52, and the default
        // selection is 59.
        QCOMPARE(list->count(), 10);
        QCOMPARE(list->itemText(0), QStringLiteral("50"));
        QCOMPARE(list->currentText(), QStringLiteral("59"));
        QVERIFY(child<QLabel>(dialog, "ctl1090")->text().startsWith("What version of firmware"));
        // exec() blocks in its own event loop, so the zero-delay timer drives the dialog from
        // inside that loop once it is running.
        QTimer::singleShot(0, this, [&] {
            QTest::keyClick(&dialog, Qt::Key_Escape);
            QTest::keyClick(&dialog, Qt::Key_Return);
            // Neither Escape nor Return closes the dialog; only the ctl1088 button ends it, with
            // Accepted.
            QVERIFY(dialog.isVisible());
            child<QPushButton>(dialog, "ctl1088")->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        // Without any change to the selection, the answer is the default entry 59.
        QCOMPARE(dialog.firmware(), 59);
    }
    {
        CFirmwareDlg dialog(m_texts);
        QTimer::singleShot(0, this, [&] {
            child<QComboBox>(dialog, "ctl1089")->setCurrentIndex(2);
            child<QPushButton>(dialog, "ctl1088")->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.firmware(), 52);
    }
    {
        CFirmwareDlg dialog(m_texts);
        // Closing the window ends exec() with Rejected.
        QTimer::singleShot(0, this, [&] { dialog.close(); });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    }
}

// Generates main() for the test object; the moc include is needed because Q_OBJECT sits in this
// .cpp file.
QTEST_MAIN(ParamsDialogsTest)
#include "dialogs_test.moc"
