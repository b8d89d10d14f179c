// The confirmation and firmware dialogs and the program's three-way question
// box on the offscreen platform.
#include "conf_dialog.h"
#include "firmware_dlg.h"
#include "language.h"
#include "language_texts.h"
#include "params_prompts.h"
#include "scripted_prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using kv840::params::FailureAnswer;
using kv840::test::child;
using kv840::test::ScriptedPrompts;

class ParamsDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        lang().chooseLanguage(kv840::kLanguageEnglish);
        m_prompts = ScriptedPrompts{};
    }

    void failureQuestionButtons();
    void firmwareDialog();
    void confirmationDialog_data();
    void confirmationDialog();

private:
    kv840::LanguageTexts m_texts{lang()};
    ScriptedPrompts m_prompts;
};

void ParamsDialogsTest::failureQuestionButtons() {
    kv840::params::QtParamsPrompts prompts;
    QWidget owner;
    owner.show();
    QStringList buttons;
    QString defaultButton;
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        for (QAbstractButton* b : box->buttons()) {
            buttons << b->text();
        }
        defaultButton = box->defaultButton()->text();
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QVERIFY(box->windowFlags() & Qt::WindowStaysOnTopHint);
        box->findChild<QPushButton*>(QStringLiteral("continueButton"))->click();
    });
    QCOMPARE(prompts.askFailure(&owner, QStringLiteral("a\r\nb"), QStringLiteral("Warning")),
             FailureAnswer::Continue);
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"Cancel", "Continue", "Try Again"}));
    QCOMPARE(defaultButton, QStringLiteral("Try Again"));
}

void ParamsDialogsTest::firmwareDialog() {
    {
        CFirmwareDlg dialog(m_texts);
        auto* list = child<QComboBox>(dialog, "ctl1089");
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Firmware KV-840"));
        QCOMPARE(list->count(), 10);
        QCOMPARE(list->itemText(0), QStringLiteral("50"));
        QCOMPARE(list->currentText(), QStringLiteral("59"));
        QVERIFY(child<QLabel>(dialog, "ctl1090")->text().startsWith("What version of firmware"));
        QTimer::singleShot(0, this, [&] {
            QTest::keyClick(&dialog, Qt::Key_Escape);
            QTest::keyClick(&dialog, Qt::Key_Return);
            QVERIFY(dialog.isVisible());
            child<QPushButton>(dialog, "ctl1088")->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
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
        QTimer::singleShot(0, this, [&] { dialog.close(); });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    }
}

void ParamsDialogsTest::confirmationDialog_data() {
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

void ParamsDialogsTest::confirmationDialog() {
    QFETCH(int, language);
    QFETCH(QString, typed);
    QFETCH(bool, confirmed);
    lang().chooseLanguage(language);
    CConfDialog dialog(m_texts, nullptr, &m_prompts);
    QCOMPARE(dialog.windowTitle(), m_texts.text(218));
    QCOMPARE(child<QLabel>(dialog, "ctl1076")->text(), m_texts.text(221));
    bool stayedOpen = false;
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
    QCOMPARE(result == QDialog::Accepted, confirmed);
    QCOMPARE(stayedOpen, !confirmed);
    if (confirmed) {
        QVERIFY(m_prompts.log.empty());
    } else {
        QCOMPARE(m_prompts.texts("message"), QStringList{m_texts.text(223)});
        QCOMPARE(m_prompts.log[0].caption, m_texts.text(218));
    }
    // The static entry checks the word once more.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<CConfDialog*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        child<QLineEdit>(*box, "ctl1075")->insert(typed);
        child<QPushButton>(*box, confirmed ? "ctl1077" : "ctl1078")->click();
    });
    QCOMPARE(CConfDialog::confirm(m_texts, nullptr, &m_prompts), confirmed);
}

QTEST_MAIN(ParamsDialogsTest)
#include "dialogs_test.moc"
