// SPDX-License-Identifier: MIT
#include "desktopsession.h"
#include "sessionparts.h"

#include <QJsonDocument>
#include <QtTest>
#include <csignal>

namespace session {

AccessibilityBus::~AccessibilityBus()
{
    // The launcher and the registry outlive the session bus unless stopped.
    for (qint64 pid : services)
        ::kill(pid_t(pid), SIGTERM);
    stopGroup(bus);
}

qint64 AccessibilityBus::servicePid(const QString &busAddress, const QString &service) const
{
    const Result reply =
        run(QStringLiteral("dbus-send"),
            {QStringLiteral("--bus=") + busAddress, QStringLiteral("--print-reply=literal"),
             QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
             QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
             QStringLiteral("string:") + service},
            env);
    const QList<QByteArray> words = reply.out.simplified().split(' ');
    return reply.exitCode == 0 ? words.last().toLongLong() : 0;
}

bool AccessibilityBus::start(const Desktop &desktop, QString *why)
{
    env = desktop.environment();
    // A desktop with a session bus of its own (GNOME's) keeps it.
    QString address = env.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    if (address.isEmpty()) {
        address = startBus(bus, env);
        if (address.isEmpty()) {
            *why = QStringLiteral("dbus-daemon did not start a session bus: is it installed?");
            return false;
        }
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    }

    // What a screen reader does as it starts: switch accessibility on. The
    // bus launcher starts by activation, and with it the accessibility bus.
    const Result enabled =
        run(QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
             QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
             QStringLiteral("org.freedesktop.DBus.Properties.Set"),
             QStringLiteral("string:org.a11y.Status"), QStringLiteral("string:IsEnabled"),
             QStringLiteral("variant:boolean:true")},
            env);
    if (enabled.exitCode != 0) {
        *why = QStringLiteral(
                   "accessibility could not be switched on (is at-spi2-core installed?): ") +
               QString::fromLocal8Bit(enabled.err);
        return false;
    }
    const Result busAddress =
        run(QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply=literal"),
             QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
             QStringLiteral("org.a11y.Bus.GetAddress")},
            env);
    const QString a11yAddress = QString::fromLatin1(busAddress.out.trimmed());
    if (busAddress.exitCode != 0 || a11yAddress.isEmpty()) {
        *why = QStringLiteral("the accessibility bus did not start: ") +
               QString::fromLocal8Bit(busAddress.err);
        return false;
    }
    // The registry starts by activation on the accessibility bus; asking for
    // it by name starts it now, before any program looks for it.
    const Result registry =
        run(QStringLiteral("dbus-send"),
            {QStringLiteral("--bus=") + a11yAddress, QStringLiteral("--print-reply"),
             QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
             QStringLiteral("org.freedesktop.DBus.StartServiceByName"),
             QStringLiteral("string:org.a11y.atspi.Registry"), QStringLiteral("uint32:0")},
            env);
    services = {servicePid(address, QStringLiteral("org.a11y.Bus")),
                servicePid(a11yAddress, QStringLiteral("org.a11y.atspi.Registry"))};
    services.removeAll(0);
    if (registry.exitCode != 0 || services.size() != 2) {
        *why = QStringLiteral("the accessibility registry did not start: ") +
               QString::fromLocal8Bit(registry.err);
        return false;
    }
    return true;
}

ScreenReader::~ScreenReader()
{
    client.closeWriteChannel();
    if (!client.waitForFinished(3000))
        client.kill();
    client.waitForFinished();
}

bool ScreenReader::start(const AccessibilityBus &bus, int timeoutMs, QString *why)
{
    timeout = timeoutMs;
    client.setProcessEnvironment(bus.environment());
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's interpreter, which has pyatspi: another python3 may come first.
    client.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(KORVATH_TESTBED_DIR "/atspi_client.py"), QString::number(timeoutMs)});
    if (!client.waitForStarted(5000) ||
        !QTest::qWaitFor([this] { return client.canReadLine(); }, 15000)) {
        *why = QStringLiteral("the screen reader's client did not start (%1): is python3-pyatspi "
                              "installed?")
                   .arg(exitState(client));
        return false;
    }
    client.readLine(); // {"ready": true}
    return true;
}

QJsonObject ScreenReader::ask(const QJsonObject &request)
{
    client.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    // The client gives up on the program after `timeout`; a little more for
    // the client itself.
    const int limit =
        timeout + 5000 + int(request.value(QLatin1String("seconds")).toDouble() * 1000);
    if (!QTest::qWaitFor([this] { return client.canReadLine(); }, limit))
        return {{QStringLiteral("error"), QStringLiteral("the client did not answer")}};
    return QJsonDocument::fromJson(client.readLine()).object();
}

} // namespace session
