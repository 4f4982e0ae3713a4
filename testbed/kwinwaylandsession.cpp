// SPDX-License-Identifier: MIT
#include "desktopsession.h"
#include "sessionparts.h"

#include <QFile>
#include <QtTest>

namespace session {

// Runs a virtual KWin with XWayland on a private session bus and learns from KWin itself which X
// display it chose. start() has KWin launch a small script that writes DISPLAY and XAUTHORITY to a
// file, waits for that file, and copies the values into env. Only then can waitForKWin() connect
// to the display and confirm that KWin manages it. The bus must be up before KWin starts and is
// stopped after it.
KWinWaylandSession::~KWinWaylandSession()
{
    stopGroup(kwin); // with XWayland
    stopGroup(bus);
}

bool KWinWaylandSession::start(QString *why)
{
    const QString address = startBus(bus, env);
    if (address.isEmpty()) {
        *why = QStringLiteral("dbus-daemon did not start a session bus: is it installed?");
        return false;
    }
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    // No X display is named until KWin's report supplies one.
    env.remove(QStringLiteral("DISPLAY"));
    if (!ensureX11SocketFolder(why))
        return false;

    // Debian's kwin_wayland carries a file capability (cap_sys_resource)
    // that a container may not grant, and then cannot be executed at all; a
    // copy carries none and runs the same.
    const QString binary = scratch.filePath(QStringLiteral("kwin_wayland"));
    // QFile::copy() refuses to overwrite, so an existing copy is tested for first and used again.
    if (!QFile::exists(binary) && !QFile::copy(QStringLiteral("/usr/bin/kwin_wayland"), binary)) {
        *why = QStringLiteral("no /usr/bin/kwin_wayland to run: is kwin-wayland installed?");
        return false;
    }
    // KWin picks XWayland's display itself and hands it, with its
    // XAUTHORITY, to the programs it starts (those that follow its options):
    // this one writes them down.
    const QString reported = scratch.filePath(QStringLiteral("kwin-session"));
    QFile reporter(scratch.filePath(QStringLiteral("report-session")));
    // The rename makes the report appear whole: the wait below looks only for the file's existence
    // and could otherwise read it half written. arg() replaces each %1 with the path and leaves
    // printf's %s alone.
    const QString script = QStringLiteral(R"(#!/bin/sh
printf '%s\n%s\n' "$DISPLAY" "$XAUTHORITY" >'%1.new' && mv '%1.new' '%1'
)")
                               .arg(reported);
    if (!reporter.open(QIODevice::WriteOnly) || reporter.write(script.toUtf8()) < 0) {
        *why = QStringLiteral("could not write %1").arg(reporter.fileName());
        return false;
    }
    // Closing flushes the script, and Linux refuses to execute a file that is still open for
    // writing.
    reporter.close();
    reporter.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString socket = QStringLiteral("korvath-test");
    kwin.setProcessChannelMode(QProcess::MergedChannels);
    startInOwnGroup(kwin, binary,
                    {QStringLiteral("--virtual"), QStringLiteral("--xwayland"),
                     QStringLiteral("--width"), QString::number(screen.width()),
                     QStringLiteral("--height"), QString::number(screen.height()),
                     QStringLiteral("--socket"), socket, QStringLiteral("--no-lockscreen"),
                     reporter.fileName()},
                    env);
    if (!kwin.waitForStarted(5000)) {
        *why = QStringLiteral("kwin_wayland could not be started");
        return false;
    }
    QByteArray log;
    const bool up = QTest::qWaitFor(
        [&] {
            log += kwin.readAll();
            return QFile::exists(reported);
        },
        30000);
    QFile session(reported);
    if (!up || !session.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("KWin did not start XWayland (%1): %2")
                   .arg(exitState(kwin), QString::fromLocal8Bit(log));
        return false;
    }
    // A report of ":1\n/run/auth\n" splits into ":1", "/run/auth" and an empty last part. value()
    // gives an empty array for a missing line, where an index would be out of range.
    const QList<QByteArray> lines = session.readAll().split('\n');
    env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(lines.value(0)));
    // An empty second line means KWin passed no XAUTHORITY, and the variable is then not set from
    // it.
    if (!lines.value(1).isEmpty())
        env.insert(QStringLiteral("XAUTHORITY"), QString::fromLocal8Bit(lines.value(1)));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));

    // The report shows only that XWayland runs. This check connects through env, so DISPLAY and
    // XAUTHORITY must be in it by now; KWin's further output joins the same log.
    if (!waitForKWin(kwin, env, log, 20000)) {
        *why = QStringLiteral("KWin does not manage XWayland's display %1 (%2): %3")
                   .arg(display(), exitState(kwin), QString::fromLocal8Bit(log));
        return false;
    }
    return true;
}

} // namespace session
