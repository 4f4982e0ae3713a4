// SPDX-License-Identifier: MIT
// Korvath under KDE Plasma's window manager, KWin: on an X server (Xvfb),
// and as Plasma's Wayland compositor, headless, where the program runs on
// XWayland. Both desktops come from the shared session. The end-to-end table
// runs under KWin on X11 as well (tst_endtoend_kwin); this test holds what
// differs in KWin, and the Wayland session, where a test sees only what the
// compositor shows its X11 clients.
#include "desktopsession.h"
#include "korvath_facts.h"
#include "worked.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <memory>

using namespace session;

namespace {

const QString mapTitle = exactTitle(QLatin1String(facts::mapTitle));
const QString aboutTitle = exactTitle(QLatin1String(facts::aboutTitle));

// The processes whose environment holds `variable` exactly, as "PID COMMAND".
QStringList processesWith(const QByteArray &variable)
{
    QStringList found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")});
    for (const QString &pid : pids) {
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(variable))
            continue;
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        found << pid + QLatin1Char(' ') +
                     QString::fromLocal8Bit(command.open(QIODevice::ReadOnly)
                                                ? command.readAll().replace('\0', ' ')
                                                : QByteArray());
    }
    return found;
}

} // namespace

class KdeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void mapWindowCannotBeMinimised_data();
    void mapWindowCannotBeMinimised();
    void waylandClickIsCopied_data();
    void waylandClickIsCopied();
    void waylandAboutCoversTheMapWindowsCorner();
    void waylandProgramEndsWhenItsWindowCloses();
    void sessionEndsWhole_data();
    void sessionEndsWhole();

private:
    XSession x11{WindowManager::KWin};
    KWinWaylandSession wayland;
    Program korvath; // ends before the sessions
};

void KdeTest::initTestCase()
{
    QString why;
    QVERIFY2(x11.start(&why), qPrintable(why));
    QVERIFY2(wayland.start(&why), qPrintable(why));
}

void KdeTest::cleanup()
{
    korvath.reset();
}

void KdeTest::mapWindowCannotBeMinimised_data()
{
    QTest::addColumn<bool>("onWayland");
    QTest::newRow("KWin on X11") << false;
    QTest::newRow("KWin on Wayland, XWayland") << true;
}

void KdeTest::mapWindowCannotBeMinimised()
{
    // Off the taskbar, a minimised window would have nothing to come back
    // from; the About window, left minimised, would also keep the program
    // running after the map window closed.
    QFETCH(bool, onWayland);
    const Desktop &desktop = onWayland ? static_cast<const Desktop &>(wayland) : x11;
    QString why;
    const QString map = desktop.startKorvath(korvath, QStringLiteral("en_US.UTF-8"), &why);
    QVERIFY2(why.isEmpty(), qPrintable(why));

    const QString notFixed = desktop.notAFixedToolWindow(map, facts::mapSize);
    QVERIFY2(notFixed.isEmpty(), qPrintable(notFixed));
    const QByteArray properties = desktop.properties(map);
    QVERIFY2(properties.contains("_NET_WM_ACTION_CLOSE"), properties.constData());
    QVERIFY2(!properties.contains("_NET_WM_ACTION_MINIMIZE"), properties.constData());
    // Breeze's frame, with the title bar that holds the close button.
    const QList<int> frame = desktop.frameExtents(map);
    QCOMPARE(frame.size(), 4);
    QVERIFY(frame[2] > 0);

    // What a pager or a task switcher sends to minimise a window (ICCCM's
    // WM_CHANGE_STATE): KWin refuses it, and the map stays in use.
    QCOMPARE(
        desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), map}).exitCode,
        0);
    QVERIFY(!QTest::qWaitFor([&] { return !desktop.windowExists(mapTitle); }, 1000));
    QVERIFY(!desktop.properties(map).contains("_NET_WM_STATE_HIDDEN"));
    QCOMPARE(korvath->state(), QProcess::Running);
    const worked::Answer &point = worked::at("a point just below zero");
    QCOMPARE(desktop.clickAt(map, int(point.x), int(point.y)), 0);
    QTRY_COMPARE(desktop.clipboardText(), QByteArray(point.pointPair));

    // The About window, which has no frame and so no buttons, is not
    // offered either, and refuses a pager's request the same way.
    QCOMPARE(desktop.clickAt(map, facts::aboutPoint.x(), facts::aboutPoint.y()), 0);
    const QString about = desktop.waitForWindow(aboutTitle);
    QVERIFY2(!about.isEmpty(), "the About window did not appear");
    QVERIFY2(!desktop.properties(about).contains("_NET_WM_ACTION_MINIMIZE"),
             desktop.properties(about).constData());
    QCOMPARE(
        desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), about}).exitCode,
        0);
    QVERIFY(!QTest::qWaitFor([&] { return !desktop.windowExists(aboutTitle); }, 1000));
}

void KdeTest::waylandClickIsCopied_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("pair");
    // At the point of tests/worked.tsv that the test clicks.
    const worked::Answer &point = worked::at("a point just below zero");
    QTest::newRow("comma locale") << QStringLiteral("de_DE.UTF-8") << QByteArray(point.commaPair);
    QTest::newRow("point locale") << QStringLiteral("en_US.UTF-8") << QByteArray(point.pointPair);
}

void KdeTest::waylandClickIsCopied()
{
    // Copied on XWayland, read by X11 and by native Wayland programs: KWin
    // hands the text over.
    QFETCH(QString, locale);
    QFETCH(QByteArray, pair);
    QString why;
    const QString map = wayland.startKorvath(korvath, locale, &why);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const worked::Answer &point = worked::at("a point just below zero");
    QCOMPARE(wayland.clickAt(map, int(point.x), int(point.y)), 0);
    QTRY_COMPARE(wayland.clipboardText(), pair);
    QTRY_COMPARE(wayland.waylandClipboardText(), pair);
}

void KdeTest::waylandAboutCoversTheMapWindowsCorner()
{
    QString why;
    const QString map = wayland.startKorvath(korvath, QStringLiteral("en_US.UTF-8"), &why);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(wayland.clickAt(map, facts::aboutPoint.x(), facts::aboutPoint.y()), 0); // "About"
    const QString about = wayland.waitForWindow(aboutTitle);
    QVERIFY2(!about.isEmpty(), "the About window did not appear");

    // On the frame's outer corner, the corner a user sees.
    const QList<int> frame = wayland.frameExtents(map);
    QCOMPARE(frame.size(), 4);
    const QPoint corner = wayland.clientPosition(map) - QPoint(frame[0], frame[2]);
    QCOMPARE(wayland.clientPosition(about), corner);
    QCOMPARE(wayland.windowsTitled(aboutTitle).size(), 1);
    QVERIFY(wayland.properties(about).contains("_NET_WM_STATE_SKIP_TASKBAR"));

    QCOMPARE(wayland.clickAt(about, facts::closePoint.x(), facts::closePoint.y()), 0); // " X"
    QTRY_VERIFY(!wayland.windowExists(aboutTitle));
    // Opened again, it has the keyboard, and Escape closes it.
    QCOMPARE(wayland.clickAt(map, facts::aboutPoint.x(), facts::aboutPoint.y()), 0);
    QVERIFY(!wayland.waitForWindow(aboutTitle).isEmpty());
    QCOMPARE(
        wayland.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")})
            .exitCode,
        0);
    QTRY_VERIFY(!wayland.windowExists(aboutTitle));
    QCOMPARE(korvath->state(), QProcess::Running);
}

void KdeTest::waylandProgramEndsWhenItsWindowCloses()
{
    QString why;
    const QString map = wayland.startKorvath(korvath, QStringLiteral("de_DE.UTF-8"), &why);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // Through the window manager, as Breeze's close button does: a click of
    // xdotool does not reach KWin's own frames here.
    const QString end = wayland.closeAndSeeTheEnd(map, *korvath);
    QVERIFY2(end.isEmpty(), qPrintable(end));
}

void KdeTest::sessionEndsWhole_data()
{
    QTest::addColumn<bool>("onWayland");
    QTest::newRow("KWin on X11") << false;
    QTest::newRow("KWin on Wayland") << true;
}

void KdeTest::sessionEndsWhole()
{
    // KWin, left running after its X server, restarts itself and takes over
    // the next server on its display number: another test's, or another
    // run's. Nothing of a session may outlive it.
    QFETCH(bool, onWayland);
    QByteArray home;
    {
        std::unique_ptr<Desktop> desktop;
        QString why;
        if (onWayland) {
            auto wayland = std::make_unique<KWinWaylandSession>();
            QVERIFY2(wayland->start(&why), qPrintable(why));
            desktop = std::move(wayland);
        } else {
            auto x11 = std::make_unique<XSession>(WindowManager::KWin);
            QVERIFY2(x11->start(&why), qPrintable(why));
            desktop = std::move(x11);
        }
        home = "HOME=" + desktop->environment().value(QStringLiteral("HOME")).toLocal8Bit();
        QVERIFY(!processesWith(home).isEmpty());
    }
    const QStringList left = processesWith(home);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(KdeTest)
#include "tst_kde.moc"
