// SPDX-License-Identifier: MIT
#include "desktopsession.h"
#include "sessionparts.h"
#include "xconnection.h"

#include <QtTest>

namespace session {

bool waitForKWin(QProcess &kwin, const QProcessEnvironment &environment, QByteArray &log,
                 int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            log += kwin.readAll();
            const XConnection x(environment);
            return x.ok() && x.windowManagerName() == "KWin" &&
                   x.hasProperty(x.root(), "_NET_CLIENT_LIST");
        },
        timeoutMs);
}

XSession::~XSession()
{
    // The window manager with what it started (KWin's session bus).
    stopGroup(windowManagerProcess);
    xvfb.terminate();
    if (!xvfb.waitForFinished(5000))
        xvfb.kill();
    xvfb.waitForFinished();
}

bool XSession::start(QString *why)
{
    xvfb.start(QStringLiteral(KORVATH_TESTBED_DIR "/xvfb"),
               {QStringLiteral("%1x%2").arg(screenSize.width()).arg(screenSize.height())});
    if (!xvfb.waitForStarted(5000)) {
        *why = QStringLiteral("Xvfb could not be started: is it installed?");
        return false;
    }
    if (!QTest::qWaitFor([this] { return xvfb.canReadLine(); }, 10000)) {
        *why = QStringLiteral("Xvfb did not report its display: ") +
               QString::fromLocal8Bit(xvfb.readAllStandardError());
        return false;
    }
    env.insert(QStringLiteral("DISPLAY"),
               QLatin1Char(':') + QString::fromLatin1(xvfb.readLine().trimmed()));
    return manager == WindowManager::KWin ? startKWin(why) : startOpenbox(why);
}

bool XSession::startOpenbox(QString *why)
{
    QProcess &openbox = windowManagerProcess;
    openbox.setProcessChannelMode(QProcess::MergedChannels);
    startInOwnGroup(openbox, QStringLiteral("openbox"), {}, env);
    if (!openbox.waitForStarted(5000)) {
        *why = QStringLiteral("openbox could not be started: is it installed?");
        return false;
    }
    // openbox announces itself on the root window before it has loaded its
    // theme, and a window mapped in between stays unmanaged until it has
    // (seconds, while fontconfig rebuilds a stale cache). The client list is
    // the last root property it sets at start-up.
    const bool ready = QTest::qWaitFor(
        [this] {
            const XConnection x(env);
            return x.ok() && x.hasProperty(x.root(), "_NET_CLIENT_LIST");
        },
        30000);
    if (!ready) {
        *why = QStringLiteral("openbox did not take over display %1 (%2): %3\nXvfb %4: %5")
                   .arg(display(), exitState(openbox), QString::fromLocal8Bit(openbox.readAll()),
                        exitState(xvfb), QString::fromLocal8Bit(xvfb.readAllStandardError()));
        return false;
    }
    return true;
}

bool XSession::startKWin(QString *why)
{
    // As Plasma starts it: with a session bus, which KWin needs for its
    // settings and effects.
    QProcess &kwin = windowManagerProcess;
    kwin.setProcessChannelMode(QProcess::MergedChannels);
    startInOwnGroup(kwin, QStringLiteral("dbus-run-session"),
                    {QStringLiteral("--"), QStringLiteral("kwin_x11"), QStringLiteral("--replace")},
                    env);
    if (!kwin.waitForStarted(5000)) {
        *why = QStringLiteral("dbus-run-session could not be started: is it installed?");
        return false;
    }
    QByteArray log;
    if (!waitForKWin(kwin, env, log, 30000)) {
        *why = QStringLiteral("KWin did not take over display %1 (%2; is kwin-x11 installed?): %3")
                   .arg(display(), exitState(kwin), QString::fromLocal8Bit(log));
        return false;
    }
    return true;
}

} // namespace session
