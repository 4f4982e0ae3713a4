// SPDX-License-Identifier: MIT
// Korvath in GNOME's compositor (mutter, headless), as most users meet it:
// a Wayland session with XWayland, where the program runs on X11, and a
// plain Wayland session, where it runs on Wayland itself. The clipboard is
// read back by X11 (xclip) and native Wayland (wl-paste) programs alike.
#include "desktopsession.h"

#include <QProcess>
#include <QtTest>
#include <cmath>
#include <memory>

using namespace session;

namespace {

const QString mapTitle = QStringLiteral("^ Korvath v\\.1\\.0 - Portland$");
const QString aboutTitle = QStringLiteral("^About Korvath$");

// Where on the map, in logical pixels, a copied point-locale pair was.
QPointF mapPixelOf(const QByteArray &pair)
{
    const QList<QByteArray> xy = pair.split(',');
    if (xy.size() != 2)
        return {-1, -1};
    return {(xy[0].trimmed().toDouble() - 550) * 9.27 / 15,
            (250 - xy[1].trimmed().toDouble()) * 9.4 / 15};
}

} // namespace

class GnomeTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void xwaylandSession();
    void plainWaylandSession();

private:
    // A new session each, with or without X11.
    GnomeSession &startSession(bool withX11);
    void startKorvath(const QString &locale, bool qtLeavesWaylandObjects = false);

    std::unique_ptr<GnomeSession> gnome;
    Program korvath; // ends before its session
};

void GnomeTest::cleanup()
{
    korvath.reset();
    gnome.reset();
}

GnomeSession &GnomeTest::startSession(bool withX11)
{
    gnome = std::make_unique<GnomeSession>();
    QString why;
    if (!gnome->start(withX11, &why))
        qWarning("%s", qPrintable(why));
    return *gnome;
}

void GnomeTest::startKorvath(const QString &locale, bool qtLeavesWaylandObjects)
{
    QProcessEnvironment environment = gnome->environment();
    environment.insert(QStringLiteral("LC_ALL"), locale);
    // Qt 6.4's Wayland platform leaves its Wayland objects at exit, and with
    // them the clipboard's last text that Qt took over; its library is
    // unloaded by then, so LeakSanitizer cannot name it for a suppression.
    // The program's own memory is checked on X11 in every other test.
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    if (qtLeavesWaylandObjects && !sanitizer.isEmpty())
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           sanitizer + QStringLiteral(":detect_leaks=0"));
    korvath = session::startKorvath(environment);
    QVERIFY(korvath->state() == QProcess::Running);
}

void GnomeTest::xwaylandSession()
{
    GnomeSession &desktop = startSession(true);
    QVERIFY2(!desktop.display().isEmpty(), "mutter did not start with XWayland");
    startKorvath(QStringLiteral("en_US.UTF-8"));
    // On XWayland: an X11 window, as the program prefers in a Wayland session.
    const QString map = desktop.waitForWindow(mapTitle);
    QVERIFY2(!map.isEmpty(), "the map window did not appear on XWayland");

    // Where a pointer moved by xdotool lands on the map, from the pair a
    // click there copies: mutter 48 offsets it (see setAimCorrection).
    QCOMPARE(desktop.clickAt(map, 300, 160), 0);
    QByteArray landed;
    QTRY_VERIFY((landed = desktop.clipboardText()).contains(", "));
    const QPointF pixel = mapPixelOf(landed);
    const QPoint offset = QPoint(300, 160) - QPoint(qRound(pixel.x()), qRound(pixel.y()));
    if (!offset.isNull())
        qInfo("xdotool's pointer lands off by (%d, %d) here", -offset.x(), -offset.y());
    desktop.setAimCorrection(offset);

    // The pointer's motion fills the pair box, and a click copies it to
    // X11 and to native Wayland programs.
    QCOMPARE(desktop.clickAt(map, 300, 160), 0);
    const QByteArray pair("1035.43689320388, -5.31914893617019");
    QTRY_COMPARE(desktop.clipboardText(), pair);
    QTRY_COMPARE(desktop.waylandClipboardText(), pair);

    const auto outerCorner = [&desktop](const QString &window) {
        const QList<int> frame = desktop.frameExtents(window);
        return frame.size() == 4 ? desktop.clientPosition(window) - QPoint(frame[0], frame[2])
                                 : desktop.clientPosition(window);
    };
    for (const QPoint moveTo : {QPoint(), QPoint(200, 150)}) {
        if (!moveTo.isNull()) {
            QCOMPARE(desktop
                         .tool(QStringLiteral("xdotool"),
                               {QStringLiteral("windowmove"), QStringLiteral("--sync"), map,
                                QString::number(moveTo.x()), QString::number(moveTo.y())})
                         .exitCode,
                     0);
        }
        QCOMPARE(desktop.clickAt(map, 620, 26), 0); // "About"
        const QString about = desktop.waitForWindow(aboutTitle);
        QVERIFY2(!about.isEmpty(), "the About window did not appear");
        QTRY_COMPARE(desktop.clientPosition(about), outerCorner(map));
        for (const QString &window : {map, about}) {
            const QByteArray properties = desktop.properties(window);
            QVERIFY(properties.contains("_NET_WM_STATE_SKIP_TASKBAR"));
            QVERIFY(properties.contains("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_UTILITY"));
        }
        QCOMPARE(desktop.clickAt(about, 288, 16), 0); // " X"
        QTRY_VERIFY(!desktop.windowExists(aboutTitle));
    }

    QCOMPARE(
        desktop.tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), map})
            .exitCode,
        0);
    QVERIFY(korvath->waitForFinished(10000));
    QCOMPARE(korvath->exitStatus(), QProcess::NormalExit);
    QCOMPARE(korvath->exitCode(), 0);
}

void GnomeTest::plainWaylandSession()
{
    GnomeSession &desktop = startSession(false);
    QVERIFY2(!desktop.waylandDisplay().isEmpty(), "mutter did not start");
    QVERIFY(!desktop.environment().contains(QStringLiteral("DISPLAY")));
    startKorvath(QStringLiteral("en_US.UTF-8"), true);

    // A Wayland window tells no one where it is. The compositor centres it;
    // a click at the screen's centre lands on the map, and the pair it
    // copies says where on the map that was.
    const QPoint centre(GnomeSession::screen.width() / 2, GnomeSession::screen.height() / 2);
    QByteArray copied;
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (!desktop.pointerTo(centre) || !desktop.click())
                return false;
            copied = desktop.waylandClipboardText();
            return copied.contains(", ");
        },
        10000));
    const QPointF onMap = mapPixelOf(copied);
    QVERIFY2(QRectF(0, 0, 668, 853).contains(onMap), copied.constData());
    const QPoint mapOrigin =
        centre - QPoint(int(std::floor(onMap.x())), int(std::floor(onMap.y())));

    // "About" opens the About window, which the compositor centres too.
    QVERIFY(desktop.pointerTo(mapOrigin + QPoint(620, 26)) && desktop.click());
    QTest::qWait(500);
    // The map window takes the front and the keyboard again, and Alt+F4
    // closes it: the About window keeps the program running.
    QVERIFY(desktop.pointerTo(mapOrigin + QPoint(50, 800)) && desktop.click());
    QTest::qWait(300);
    QVERIFY(desktop.keys(QStringLiteral("56+62")));
    QVERIFY2(!korvath->waitForFinished(1000), "the program ended with the map window");

    // Its " X" closes it, the last window: the program ends.
    const QPoint aboutOrigin((GnomeSession::screen.width() - 305) / 2,
                             (GnomeSession::screen.height() - 97) / 2);
    QVERIFY(desktop.pointerTo(aboutOrigin + QPoint(288, 16)) && desktop.click());
    QVERIFY2(korvath->waitForFinished(10000), "the About window's \" X\" did not close it");
    QCOMPARE(korvath->exitStatus(), QProcess::NormalExit);
    QCOMPARE(korvath->exitCode(), 0);
}

QTEST_GUILESS_MAIN(GnomeTest)
#include "tst_gnome.moc"
