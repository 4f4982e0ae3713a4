// SPDX-License-Identifier: MIT
#include "desktopsession.h"
#include "sessionparts.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

namespace session {

// Brings up a headless mutter session step by step, then drives its pointer and keyboard. start()
// builds up env as it goes: the bus address goes in before mutter starts, the display names only
// once mutter has come up, so that the seat helper, started last, gets them all. Input afterwards
// goes through play(), which trades lines with that helper and so needs a start() that succeeded.
// Teardown runs in reverse, helper, mutter, bus, and copes with a start() that stopped halfway,
// since stopGroup() returns at once for a process that is not running.
GnomeSession::~GnomeSession()
{
    seat.closeWriteChannel(); // the helper ends its remote-desktop session
    // For a helper that never started this is false at once, and kill() then does nothing.
    if (!seat.waitForFinished(3000))
        seat.kill();
    seat.waitForFinished();
    stopGroup(mutter);
    stopGroup(bus);
}

bool GnomeSession::start(bool withX11, QString *why)
{
    const QString address = startBus(bus, env);
    if (address.isEmpty()) {
        *why = QStringLiteral("dbus-daemon did not start a session bus: is it installed?");
        return false;
    }
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);

    // GLib's keyfile backend reads this file below XDG_CONFIG_HOME, so it must be on disk before
    // mutter starts; the QFile closes, and so flushes, at the end of this block.
    if (!withX11) {
        const QDir config(env.value(QStringLiteral("XDG_CONFIG_HOME")));
        config.mkpath(QStringLiteral("glib-2.0/settings"));
        QFile keyfile(config.filePath(QStringLiteral("glib-2.0/settings/keyfile")));
        if (!keyfile.open(QIODevice::WriteOnly) ||
            keyfile.write("[org/gnome/mutter]\ncenter-new-windows=true\n") < 0) {
            *why = QStringLiteral("could not write mutter's settings");
            return false;
        }
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    }

    // mutter 48 will not start XWayland without the socket folder.
    if (withX11 && !ensureX11SocketFolder(why))
        return false;

    const QString socket = QStringLiteral("korvath-test");
    QStringList arguments{QStringLiteral("--wayland"), QStringLiteral("--headless"),
                          QStringLiteral("--virtual-monitor"),
                          QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()),
                          QStringLiteral("--wayland-display=") + socket};
    if (!withX11)
        arguments << QStringLiteral("--no-x11");
    mutter.setProcessChannelMode(QProcess::MergedChannels);
    startInOwnGroup(mutter, QStringLiteral("mutter"), arguments, env);
    if (!mutter.waitForStarted(5000)) {
        *why = QStringLiteral("mutter could not be started: is it installed?");
        return false;
    }

    // mutter picks the X display itself and says which.
    const QDir runtime(env.value(QStringLiteral("XDG_RUNTIME_DIR")));
    QByteArray log;
    const QRegularExpression x11Display(QStringLiteral("Using public X11 display (:\\d+)"));
    const bool up = QTest::qWaitFor(
        [&] {
            // Gathered over all polls, since the display line may come in pieces or before the
            // socket exists. "Using public X11 display :1" sets DISPLAY to ":1"; without X11 the
            // socket alone is enough.
            log += mutter.readAll();
            if (!runtime.exists(socket))
                return false;
            if (!withX11)
                return true;
            const auto match = x11Display.match(QString::fromLocal8Bit(log));
            if (!match.hasMatch())
                return false;
            env.insert(QStringLiteral("DISPLAY"), match.captured(1));
            return true;
        },
        20000);
    if (!up) {
        *why = QStringLiteral("mutter did not come up (%1): %2")
                   .arg(exitState(mutter), QString::fromLocal8Bit(log));
        return false;
    }
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    if (withX11) {
        // The name starts with a dot, so without QDir::Hidden the list would stay empty.
        const QStringList auth = runtime.entryList({QStringLiteral(".mutter-Xwaylandauth.*")},
                                                   QDir::Files | QDir::Hidden);
        if (auth.isEmpty()) {
            *why = QStringLiteral("mutter left no XAUTHORITY for XWayland");
            return false;
        }
        env.insert(QStringLiteral("XAUTHORITY"), runtime.filePath(auth.first()));
    }

    // The seat has no devices until a remote-desktop session plugs in a
    // virtual keyboard and pointer; native Wayland clipboard readers need the
    // keyboard.
    seat.setProcessEnvironment(env);
    // Only the errors are forwarded: standard output stays readable here, as the helper's answers
    // come on it.
    seat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    seat.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(KORVATH_TESTBED_DIR "/mutter_seat.py")});
    if (!seat.waitForStarted(5000) ||
        !QTest::qWaitFor([this] { return seat.canReadLine(); }, 10000) ||
        seat.readLine().trimmed() != "ready") {
        *why = QStringLiteral("mutter's seat got no virtual keyboard (%1)").arg(exitState(seat));
        return false;
    }
    return true;
}

// One line out, one line back: the answer is read before the next command goes out, so `line` must
// hold no line break of its own. Another answer than "done", or none within 5 s, gives false.
bool GnomeSession::play(const QByteArray &line)
{
    seat.write(line + '\n');
    return QTest::qWaitFor([this] { return seat.canReadLine(); }, 5000) &&
           seat.readLine().trimmed() == "done";
}

// From the corner a relative step equals the position: (300, 200) sends "move -100000 0", "move 0
// -100000", then "move 300 200". The first step that fails ends the chain.
bool GnomeSession::pointerTo(QPoint position)
{
    // Into the top-left corner first, one axis at a time: mutter cuts a
    // motion off where its line leaves the screen, so a diagonal one would
    // stop on an edge at a point that depends on where the pointer was.
    return play("move -100000 0") && play("move 0 -100000") && movePointer(position);
}

bool GnomeSession::movePointer(QPoint step)
{
    return play("move " + QByteArray::number(step.x()) + ' ' + QByteArray::number(step.y()));
}

bool GnomeSession::click()
{
    return play("click");
}

bool GnomeSession::keys(const QString &evdevCodes)
{
    return play("key " + evdevCodes.toLatin1());
}

} // namespace session
