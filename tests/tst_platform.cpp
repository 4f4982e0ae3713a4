// Which Qt platform the program starts on when the user has chosen none.
#include "platform.h"

#include <QtTest>

class PlatformTest : public QObject {
    Q_OBJECT

private slots:
    void preferredPlatform_data();
    void preferredPlatform();
};

void PlatformTest::preferredPlatform_data()
{
    QTest::addColumn<QByteArray>("userChoice");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("X11 session: Qt's own choice")
        << QByteArray() << QByteArray() << QByteArray("x11") << QByteArray();
    QTest::newRow("Wayland session: X11 first, Wayland without XWayland")
        << QByteArray() << QByteArray("wayland-0") << QByteArray("wayland")
        << QByteArray("xcb;wayland");
    QTest::newRow("Wayland display without a session type")
        << QByteArray() << QByteArray("wayland-1") << QByteArray() << QByteArray("xcb;wayland");
    QTest::newRow("Wayland session type without a display")
        << QByteArray() << QByteArray() << QByteArray("wayland") << QByteArray("xcb;wayland");
    QTest::newRow("the user's choice stands") << QByteArray("wayland") << QByteArray("wayland-0")
                                              << QByteArray("wayland") << QByteArray();
    QTest::newRow("the user's offscreen stands")
        << QByteArray("offscreen") << QByteArray() << QByteArray() << QByteArray();
}

void PlatformTest::preferredPlatform()
{
    QFETCH(QByteArray, userChoice);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, sessionType);
    QFETCH(QByteArray, expected);
    QCOMPARE(::preferredPlatform(userChoice, waylandDisplay, sessionType), expected);
}

QTEST_GUILESS_MAIN(PlatformTest)
#include "tst_platform.moc"
