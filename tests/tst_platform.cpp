// SPDX-License-Identifier: MIT
// Which Qt platform the program starts on when the user has chosen none, and
// at which scale on a screen too small for its window.
#include "launch.h"
#include "platform.h"

#include <QtTest>

class PlatformTest : public QObject {
    Q_OBJECT

private slots:
    void preferredPlatform_data();
    void preferredPlatform();
    void noDesktopMessage_data();
    void noDesktopMessage();
    void fittingScale_data();
    void fittingScale();
};

void PlatformTest::preferredPlatform_data()
{
    QTest::addColumn<QByteArray>("userChoice");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray none;
    QTest::newRow("X11 session: Qt's own choice")
        << none << QByteArray(":0") << none << QByteArray("x11") << none;
    QTest::newRow("Wayland session with XWayland: X11 first, then Wayland")
        << none << QByteArray(":0") << QByteArray("wayland-0") << QByteArray("wayland")
        << QByteArray("xcb;wayland");
    QTest::newRow("Wayland session without XWayland: Wayland only")
        << none << none << QByteArray("wayland-0") << QByteArray("wayland")
        << QByteArray("wayland");
    QTest::newRow("Wayland display without a session type")
        << none << QByteArray(":1") << QByteArray("wayland-1") << none << QByteArray("xcb;wayland");
    QTest::newRow("Wayland session type without a display")
        << none << QByteArray(":0") << none << QByteArray("wayland") << QByteArray("xcb;wayland");
    QTest::newRow("no desktop at all: Qt's own choice") << none << none << none << none << none;
    QTest::newRow("the user's choice stands")
        << QByteArray("wayland") << QByteArray(":0") << QByteArray("wayland-0")
        << QByteArray("wayland") << none;
    QTest::newRow("the user's offscreen stands")
        << QByteArray("offscreen") << none << none << none << none;
}

void PlatformTest::preferredPlatform()
{
    QFETCH(QByteArray, userChoice);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, sessionType);
    QFETCH(QByteArray, expected);
    QCOMPARE(::preferredPlatform(userChoice, display, waylandDisplay, sessionType), expected);
}

void PlatformTest::noDesktopMessage_data()
{
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("nothing set") << QByteArray() << QByteArray()
                                 << QByteArray("korvath: Korvath needs a graphical desktop, and "
                                               "none is set: neither DISPLAY nor WAYLAND_DISPLAY "
                                               "names one.\n");
    QTest::newRow("an X11 display") << QByteArray(":9") << QByteArray()
                                    << QByteArray("korvath: Korvath needs a graphical desktop, "
                                                  "and the X11 display \":9\" did not answer.\n");
    QTest::newRow("a Wayland display")
        << QByteArray() << QByteArray("wayland-7")
        << QByteArray("korvath: Korvath needs a graphical desktop, and the Wayland display "
                      "\"wayland-7\" did not answer.\n");
    QTest::newRow("both") << QByteArray("localhost:10.0") << QByteArray("wayland-0")
                          << QByteArray("korvath: Korvath needs a graphical desktop, and the "
                                        "X11 display \"localhost:10.0\" and the Wayland display "
                                        "\"wayland-0\" did not answer.\n");
}

void PlatformTest::noDesktopMessage()
{
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, expected);
    QCOMPARE(::noDesktopMessage(display, waylandDisplay), expected);
}

void PlatformTest::fittingScale_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<double>("scale");
    // The map window, 668 x 853, with a frame of 16 x 48 around it.
    QTest::newRow("tall desktop") << QSize(1920, 1050) << 1.0;
    QTest::newRow("exactly tall enough") << QSize(684, 901) << 1.0;
    QTest::newRow("a pixel short is rounding") << QSize(683, 900) << 1.0;
    QTest::newRow("two pixels short") << QSize(683, 899) << 0.99;
    QTest::newRow("1366 x 768 laptop under a panel") << QSize(1366, 740) << 0.81;
    QTest::newRow("1280 x 800 screen") << QSize(1280, 800) << 0.88;
    QTest::newRow("narrow before short") << QSize(400, 1000) << 0.57;
    QTest::newRow("landscape phone page") << QSize(844, 369) << 0.37;
    QTest::newRow("far too small keeps a tenth") << QSize(60, 60) << 0.1;
    QTest::newRow("no screen size known") << QSize(0, 0) << 1.0;
}

void PlatformTest::fittingScale()
{
    QFETCH(QSize, available);
    QFETCH(double, scale);
    QCOMPARE(::fittingScale(available, QSize(668, 853), QSize(16, 48)), scale);
}

QTEST_GUILESS_MAIN(PlatformTest)
#include "tst_platform.moc"
