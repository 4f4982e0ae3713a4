// SPDX-License-Identifier: MIT
#include "processes.h"

#include <QElapsedTimer>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace session {

Result run(const QString &program, const QStringList &arguments,
           const QProcessEnvironment &environment, const QByteArray &input, int timeoutMs)
{
    Result result;
    result.command = QStringList(QStringList{program} + arguments).join(QLatin1Char(' '));
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // What went wrong goes into err, so that a failure reported from here says
    // which of the three it was.
    if (!process.waitForStarted(5000)) {
        result.err = "did not start: " + process.errorString().toLocal8Bit();
        result.ms = clock.elapsed();
        return result;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.timedOut = true;
        result.err = "(ran out of time after " + QByteArray::number(timeoutMs) + " ms)";
    } else if (process.exitStatus() != QProcess::NormalExit) {
        result.err = "(crashed: " + process.errorString().toLocal8Bit() + ')';
    } else {
        result.exitCode = process.exitCode();
    }
    result.ms = clock.elapsed();
    result.out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    result.err = result.err.isEmpty() ? err : err + '\n' + result.err;
    return result;
}

QString Result::report() const
{
    const QString ended = timedOut         ? QStringLiteral("ran out of time")
                          : exitCode == -1 ? QStringLiteral("did not start or crashed")
                                           : QStringLiteral("exited %1").arg(exitCode);
    const auto text = [](const QByteArray &bytes) {
        const QString said = QString::fromLocal8Bit(bytes).trimmed();
        return said.isEmpty() ? QStringLiteral("nothing")
                              : QLatin1Char('"') + said + QLatin1Char('"');
    };
    return QStringLiteral("`%1` %2 after %3 ms; it printed %4, and on its errors %5")
        .arg(command, ended, QString::number(ms), text(out), text(err));
}

int said(const Result &result)
{
    if (result.exitCode != 0)
        qWarning("%s", qPrintable(result.report()));
    return result.exitCode;
}

void startInOwnGroup(QProcess &process, const QString &program, const QStringList &arguments,
                     const QProcessEnvironment &environment)
{
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(program, arguments);
}

void stopGroup(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // The whole group, not only its leader: a window manager that outlives
    // dbus-run-session loses its X server a moment later, and KWin then
    // restarts itself (in the same group) and takes over whichever server
    // comes next on its display number, another test's or another run's.
    const auto group = -pid_t(process.processId());
    const auto groupGone = [group] {
        return ::kill(group, 0) != 0 && errno == ESRCH;
    };
    ::kill(group, SIGTERM);
    if (!QTest::qWaitFor(groupGone, 5000)) {
        ::kill(group, SIGKILL);
        if (!QTest::qWaitFor(groupGone, 5000))
            qWarning("process group %d outlived SIGKILL", int(-group));
    }
    process.waitForFinished();
}

} // namespace session
