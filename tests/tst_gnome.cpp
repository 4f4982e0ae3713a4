// SPDX-License-Identifier: MIT
// Korvath in GNOME's compositor (mutter, headless), as most users meet it:
// a Wayland session with XWayland, where the program runs on X11, and a
// plain Wayland session, where it runs on Wayland itself. The clipboard is
// read back by X11 (xclip) and native Wayland (wl-paste) programs alike.
#include "desktopsession.h"
#include "korvath_facts.h"
#include "worked.h"

#include <QJsonObject>
#include <QProcess>
#include <QtTest>
#include <cmath>
#include <memory>

using namespace session;

namespace {

const QString mapTitle = exactTitle(QLatin1String(facts::mapTitle));
const QString aboutTitle = exactTitle(QLatin1String(facts::aboutTitle));

// Whether a copied point-locale pair lies on the map: from (550, 250) at
// its top-left pixel to the world at its bottom-right corner, 668 by 853
// pixels on (1630.906148867314, -1111.1702127659573), which no pixel reaches.
bool onTheMap(const QByteArray &pair)
{
    const QList<QByteArray> xy = pair.split(',');
    if (xy.size() != 2)
        return false;
    const double x = xy[0].trimmed().toDouble(), y = xy[1].trimmed().toDouble();
    return x >= 550 && x < 1630.906148867314 && y <= 250 && y > -1111.1702127659573;
}

// Roughly where on the map, in logical pixels, a copied point-locale pair
// was: the way to steer the pointer to a pixel on a desktop that keeps
// windows' places to itself.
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
    QProcessEnvironment korvathEnvironment(bool qtLeavesWaylandObjects) const;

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

QProcessEnvironment GnomeTest::korvathEnvironment(bool qtLeavesWaylandObjects) const
{
    QProcessEnvironment environment = gnome->environment();
    // Qt 6.4's Wayland platform leaves its Wayland objects at exit, and with
    // them the clipboard's last text that Qt took over; its library is
    // unloaded by then, so LeakSanitizer cannot name it for a suppression.
    // The program's own memory is checked on X11 in every other test.
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    if (qtLeavesWaylandObjects && !sanitizer.isEmpty())
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           sanitizer + QStringLiteral(":detect_leaks=0"));
    return environment;
}

void GnomeTest::xwaylandSession()
{
    GnomeSession &desktop = startSession(true);
    QVERIFY2(!desktop.display().isEmpty(), "mutter did not start with XWayland");
    // On XWayland: an X11 window, as the program prefers in a Wayland session.
    QString why;
    const QString map = desktop.startKorvath(korvath, QStringLiteral("en_US.UTF-8"), &why,
                                             korvathEnvironment(false));
    QVERIFY2(why.isEmpty(), qPrintable(why));

    // The pointer's motion fills the pair box, and a click copies it to
    // X11 and to native Wayland programs.
    const worked::Answer &point = worked::at("a point just below zero");
    QCOMPARE(desktop.clickAt(map, int(point.x), int(point.y)), 0);
    const QByteArray pair(point.pointPair);
    QTRY_COMPARE(desktop.clipboardText(), pair);
    QTRY_COMPARE(desktop.waylandClipboardText(), pair);

    // The About window lies on the map window's outer corner: within the
    // frame above and left of the map (mutter 48's frames have invisible
    // borders, which the corner a user sees leaves out), and it follows the
    // map window when that has moved.
    QPoint aboutBefore, mapBefore;
    for (const QPoint moveTo : {QPoint(), QPoint(200, 150)}) {
        if (!moveTo.isNull()) {
            QCOMPARE(desktop
                         .tool(QStringLiteral("xdotool"),
                               {QStringLiteral("windowmove"), QStringLiteral("--sync"), map,
                                QString::number(moveTo.x()), QString::number(moveTo.y())})
                         .exitCode,
                     0);
            QTest::qWait(300);
        }
        QCOMPARE(desktop.clickAt(map, facts::aboutPoint.x(), facts::aboutPoint.y()), 0); // "About"
        const QString about = desktop.waitForWindow(aboutTitle);
        QVERIFY2(!about.isEmpty(), "the About window did not appear");
        const QPoint client = desktop.clientPosition(map);
        const QPoint corner = desktop.clientPosition(about);
        // mutter 43 (Debian 12) reports the frame on the window; mutter 48
        // (Debian 13), whose frames are windows of their own, does not.
        if (const QList<int> frame = desktop.frameExtents(map); frame.size() == 4) {
            const QRect frameCorner(client - QPoint(frame[0], frame[2]), client - QPoint(0, 1));
            QVERIFY2(frameCorner.contains(corner),
                     qPrintable(QStringLiteral("About at (%1, %2), the map's client at (%3, %4)")
                                    .arg(corner.x())
                                    .arg(corner.y())
                                    .arg(client.x())
                                    .arg(client.y())));
        }
        if (!moveTo.isNull())
            QCOMPARE(corner - aboutBefore, client - mapBefore);
        aboutBefore = corner;
        mapBefore = client;
        for (const QString &window : {map, about}) {
            QTRY_VERIFY(desktop.properties(window).contains("_NET_WM_STATE_SKIP_TASKBAR"));
            QTRY_VERIFY(desktop.properties(window).contains(
                "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_UTILITY"));
        }
        QCOMPARE(desktop.clickAt(about, facts::closePoint.x(), facts::closePoint.y()), 0); // " X"
        QTRY_VERIFY(!desktop.windowExists(aboutTitle));
    }

    const QString end = desktop.closeAndSeeTheEnd(map, *korvath);
    QVERIFY2(end.isEmpty(), qPrintable(end));
}

void GnomeTest::plainWaylandSession()
{
    GnomeSession &desktop = startSession(false);
    QVERIFY2(!desktop.waylandDisplay().isEmpty(), "mutter did not start");
    QVERIFY(!desktop.environment().contains(QStringLiteral("DISPLAY")));
    // Where a Wayland window is, only the compositor knows; a screen
    // reader's client tells whether the About window is open and which
    // window has the keyboard.
    AccessibilityBus accessibility;
    QString why;
    QVERIFY2(accessibility.start(desktop, &why), qPrintable(why));
    desktop.startKorvath(korvath, QStringLiteral("en_US.UTF-8"), &why, korvathEnvironment(true));
    QVERIFY2(why.isEmpty(), qPrintable(why));

    ScreenReader reader;
    QVERIFY2(reader.start(accessibility, 2000, &why), qPrintable(why));
    const auto ask = [&reader](const char *op, const char *name = "") {
        QJsonObject question{{QStringLiteral("op"), QString::fromLatin1(op)},
                             {QStringLiteral("name"), QString::fromLatin1(name)}};
        if (QByteArray(op) == "action")
            question.insert(QStringLiteral("action"), QStringLiteral("Press"));
        return reader.ask(question);
    };
    // The pair box says where on the map the pointer is; the pointer is
    // steered by it onto a pixel of the map.
    const auto pairShown = [&] {
        return ask("value", "World X and Y, copied on click")[QLatin1String("value")]
            .toString()
            .toLatin1();
    };

    // A copy needs the map window up and holding the keyboard: mutter takes
    // the clipboard only from the program that has it. A sanitizer build's
    // first frame can take half of the minute, more on a busy machine, and
    // clicks and clipboard reads meanwhile only add to the load.
    const QString mapName = QLatin1String(facts::mapTitle);
    QVERIFY2(
        QTest::qWaitFor(
            [&] { return ask("focused")[QLatin1String("window")].toString() == mapName; }, 60000),
        "the map window did not appear with the keyboard");

    // A Wayland window tells no one where it is. The compositor centres it,
    // so a click at the screen's centre lands on the map.
    const QPoint centre(GnomeSession::screen.width() / 2, GnomeSession::screen.height() / 2);
    QByteArray copied;
    int clicks = 0;
    int refused = 0;
    const bool wasCopied = QTest::qWaitFor(
        [&] {
            if (!desktop.pointerTo(centre) || !desktop.click()) {
                ++refused;
                return false;
            }
            ++clicks;
            // wl-paste takes the keyboard to read the clipboard, and a copy
            // made after that is refused. Korvath answers a screen reader
            // from the loop that takes its clicks: once it has answered, the
            // click is handled and its copy made.
            pairShown();
            copied = desktop.waylandClipboardText();
            return copied.contains(", ");
        },
        20000);
    // What was seen, for a wait that ran out.
    QVERIFY2(wasCopied,
             qPrintable(QStringLiteral("%1 clicks at the centre, %2 moves or clicks the "
                                       "seat refused; Korvath %3; the clipboard last "
                                       "held \"%4\"")
                            .arg(clicks)
                            .arg(refused)
                            .arg(korvath->state() == QProcess::Running ? QStringLiteral("running")
                                                                       : QStringLiteral("ended"))
                            .arg(QString::fromUtf8(copied))));
    QVERIFY2(onTheMap(copied), copied.constData());

    const auto steerTo = [&](QPoint pixel) {
        for (int attempt = 0; attempt < 8; ++attempt) {
            const QByteArray shown = pairShown();
            const QPoint step = pixel - mapPixelOf(shown).toPoint();
            if (step.isNull())
                return true;
            if (!desktop.movePointer(step) ||
                !QTest::qWaitFor([&] { return pairShown() != shown; }, 5000))
                return false;
        }
        return false;
    };
    // A click copies the point under the pointer, as the box shows it. (To
    // the pixel only as far as mutter 43 tells it: now and then it sends the
    // window a motion of its own to a point a fraction of a pixel away.)
    const worked::Answer &point = worked::at("a point just below zero");
    QVERIFY(steerTo(point.pixelAt(1)));
    QVERIFY(desktop.click());
    const QByteArray shown = pairShown();
    // Within a pixel of the point: a pixel is 1.618 across and 1.596 down
    // in the world.
    const QList<QByteArray> xy = shown.split(',');
    QVERIFY2(xy.size() == 2 &&
                 std::abs(xy[0].trimmed().toDouble() - QByteArray(point.pointX).toDouble()) <
                     1.618 &&
                 std::abs(xy[1].trimmed().toDouble() - QByteArray(point.pointY).toDouble()) < 1.596,
             shown.constData());
    QTRY_COMPARE(desktop.waylandClipboardText(), shown);

    // A click on "About", reached from the map just below it, opens the
    // About window. The compositor places that, so its " X" is pressed as a
    // screen reader presses it.
    QVERIFY(steerTo(facts::aboutPoint + QPoint(0, 24)));
    QVERIFY(desktop.movePointer({0, -24}) && desktop.click());
    QTRY_VERIFY_WITH_TIMEOUT(ask("exists", facts::aboutTitle)[QLatin1String("exists")].toBool(),
                             20000);
    QVERIFY(ask("action", "Close")[QLatin1String("done")].toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!ask("exists", facts::aboutTitle)[QLatin1String("exists")].toBool(),
                             20000);
    QVERIFY(ask("exists", facts::mapTitle)[QLatin1String("exists")].toBool());
    QCOMPARE(korvath->state(), QProcess::Running);

    // Alt+F4, GNOME's close key, closes the window that has the keyboard:
    // the map window, once it has it back from About. With its last window
    // gone the program ends.
    QTRY_COMPARE_WITH_TIMEOUT(ask("focused")[QLatin1String("window")].toString(),
                              QLatin1String(facts::mapTitle), 20000);
    QVERIFY(desktop.keys(QStringLiteral("56+62")));
    QVERIFY(korvath->state() == QProcess::NotRunning || korvath->waitForFinished(10000));
    QCOMPARE(korvath->exitStatus(), QProcess::NormalExit);
    QCOMPARE(korvath->exitCode(), 0);
}

QTEST_GUILESS_MAIN(GnomeTest)
#include "tst_gnome.moc"
