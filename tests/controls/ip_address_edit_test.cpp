// The IPv4 address control typed into key by key, the way a user types an address, on the
// offscreen platform. Every key goes to whichever box has the focus at that moment, so the
// automatic move to the next box and the dot typed after it act together as they do for a
// user.
#include "ip_address_edit.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <array>
#include <memory>

using Octets = std::array<int, 4>;
Q_DECLARE_METATYPE(Octets)

class IpAddressEditTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_window;
    kv840::IpAddressEdit* m_ip = nullptr;
    QLineEdit* m_other = nullptr;

    /// Sends each character to the focused widget, as a keyboard would.
    static bool typeKeys(const QString& keys) {
        for (const QChar c : keys) {
            QWidget* focused = QApplication::focusWidget();
            if (!focused) {
                return false;
            }
            QTest::keyClick(focused, c.toLatin1());
        }
        return true;
    }

    /// Focus enters the first box with its text selected, as the Tab key leaves it.
    void enterFirstBox() {
        m_ip->octetEdit(0)->setFocus(Qt::TabFocusReason);
        m_ip->octetEdit(0)->selectAll();
    }

    /// The control's value as dotted text, a blank box as nothing, so failures print it.
    QString address() const {
        QStringList parts;
        for (const int octet : m_ip->octets()) {
            parts << (octet < 0 ? QString() : QString::number(octet));
        }
        return parts.join(u'.');
    }

    static bool refusedShown(QLineEdit* edit) { return edit->property("refused").toBool(); }

private slots:
    void init() {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        m_ip = new kv840::IpAddressEdit(m_window.get());
        m_other = new QLineEdit(m_window.get());
        layout->addWidget(m_ip);
        layout->addWidget(m_other);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    void cleanup() {
        QToolTip::hideText();
        m_window.reset();
    }

    void typedAddressIsKept_data() {
        QTest::addColumn<Octets>("before");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        const Octets loopback{127, 0, 0, 1};
        const Octets blank{-1, -1, -1, -1};
        QTest::newRow("192.168.1.20")
            << loopback << "192.168.1.20" << QStringLiteral("192.168.1.20");
        QTest::newRow("255.255.255.0")
            << loopback << "255.255.255.0" << QStringLiteral("255.255.255.0");
        QTest::newRow("100.100.100.100")
            << loopback << "100.100.100.100" << QStringLiteral("100.100.100.100");
        QTest::newRow("10.0.0.1") << loopback << "10.0.0.1" << QStringLiteral("10.0.0.1");
        QTest::newRow("1.2.3.4") << loopback << "1.2.3.4" << QStringLiteral("1.2.3.4");
        QTest::newRow("into blank boxes")
            << blank << "172.16.254.3" << QStringLiteral("172.16.254.3");
        QTest::newRow("over other values")
            << Octets{9, 99, 199, 255} << "10.20.30.40" << QStringLiteral("10.20.30.40");
        // Three-digit octets move on by themselves; no dot is needed after them.
        QTest::newRow("no dots after full octets")
            << loopback << "192168001020" << QStringLiteral("192.168.1.20");
        QTest::newRow("mixed") << loopback << "192168.1.254" << QStringLiteral("192.168.1.254");
        QTest::newRow("leading zeros")
            << loopback << "010.001.000.009" << QStringLiteral("10.1.0.9");
        // A digit that would take an octet past 255 is not taken.
        QTest::newRow("256") << loopback << "256.1.2.3" << QStringLiteral("25.1.2.3");
        QTest::newRow("300 in the third box")
            << loopback << "10.0.300.4" << QStringLiteral("10.0.30.4");
    }
    void typedAddressIsKept() {
        QFETCH(Octets, before);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        m_ip->setOctets(before);
        enterFirstBox();
        QVERIFY(typeKeys(keys));
        QCOMPARE(address(), expected);
    }

    void dotsBeyondTheLastBoxAreIgnored() {
        m_ip->setOctets({127, 0, 0, 1});
        enterFirstBox();
        QVERIFY(typeKeys("1.2.3.4..5"));
        QCOMPARE(address(), QStringLiteral("1.2.3.45"));
        QCOMPARE(QApplication::focusWidget(), m_ip->octetEdit(3));
    }

    void dotAfterMovingOnByHandMovesAgain() {
        // The dot is swallowed only right after the automatic move; once the user has gone
        // elsewhere and come back, a dot in a box moves on as usual.
        m_ip->setOctets({-1, -1, -1, -1});
        enterFirstBox();
        QVERIFY(typeKeys("192"));
        QCOMPARE(QApplication::focusWidget(), m_ip->octetEdit(1));
        m_other->setFocus();
        m_ip->octetEdit(1)->setFocus();
        QVERIFY(typeKeys("."));
        QCOMPARE(QApplication::focusWidget(), m_ip->octetEdit(2));
    }

    void octetAbove255IsRefusedVisibly() {
        m_ip->setOctets({127, 0, 0, 1});
        QSignalSpy changed(m_ip, &kv840::IpAddressEdit::changed);
        enterFirstBox();
        QVERIFY(typeKeys("25"));
        QLineEdit* first = m_ip->octetEdit(0);
        QVERIFY(!refusedShown(first));
        QVERIFY(!QToolTip::isVisible());

        QVERIFY(typeKeys("6"));
        QCOMPARE(first->text(), QStringLiteral("25"));
        QCOMPARE(QApplication::focusWidget(), first);
        QVERIFY(refusedShown(first));
        QVERIFY(QToolTip::isVisible());
        QVERIFY(QToolTip::text().contains(QStringLiteral("255")));
        QVERIFY(first->palette().color(QPalette::Base) != m_ip->palette().color(QPalette::Base));

        // The next digit that fits is taken and the mark goes.
        QVERIFY(typeKeys("5"));
        QCOMPARE(first->text(), QStringLiteral("255"));
        QVERIFY(!refusedShown(first));
        QCOMPARE(first->palette().color(QPalette::Base), m_ip->palette().color(QPalette::Base));
        QCOMPARE(QApplication::focusWidget(), m_ip->octetEdit(1));
        QCOMPARE(address(), QStringLiteral("255.0.0.1"));
        QVERIFY(changed.count() > 0);
    }

    void lettersAreRefused() {
        m_ip->setOctets({127, 0, 0, 1});
        enterFirstBox();
        QVERIFY(typeKeys("1a2-3"));
        QCOMPARE(address(), QStringLiteral("123.0.0.1"));
    }
};

QTEST_MAIN(IpAddressEditTest)
#include "ip_address_edit_test.moc"
