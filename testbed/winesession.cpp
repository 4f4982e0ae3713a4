// SPDX-License-Identifier: MIT
#include "desktopsession.h"

#include <QThread>

namespace session {

namespace {

QString wineScript()
{
    return QStringLiteral(KORVATH_TESTBED_DIR "/wine");
}

} // namespace

WineSession::~WineSession()
{
    // Every program of the prefix, and its Wine server, before the X server.
    run(wineScript(), {QStringLiteral("stop"), prefix()}, env);
}

bool WineSession::start(QString *why)
{
    if (!XSession::start(why))
        return false;
    // A fresh prefix takes Wine 10 to 30 s to make.
    const Result made = run(
        wineScript(), {QStringLiteral("prefix"), prefix(), QStringLiteral("x11")}, env, {}, 120000);
    if (made.exitCode != 0) {
        *why =
            QStringLiteral("Wine could not make a prefix (is wine installed?): ") + made.report();
        return false;
    }
    return startWine(why);
}

bool WineSession::startWine(QString *why)
{
    // Left to itself, Wine ends its own programs (explorer.exe, which
    // carries the clipboard to X, services.exe and the rest) a moment after
    // the last Windows program ends, and starts them again with the next
    // one: a test's next program can then meet a Wine in the middle of
    // ending. On a Windows desktop they run all the time; here they run as
    // long as the session's locale stays, started by a first program in it.
    const Result served = run(wineScript(), {QStringLiteral("serve"), prefix()}, env);
    const Result booted =
        windowsTool(QStringLiteral("reg"),
                    {QStringLiteral("query"), QStringLiteral("HKCU\\Control Panel\\International"),
                     QStringLiteral("/v"), QStringLiteral("LocaleName")});
    if (served.exitCode != 0 || booted.exitCode != 0) {
        *why = QStringLiteral("Wine's server did not start to stay in the locale %1: %2; its first "
                              "program: %3")
                   .arg(userLocale, served.report(), booted.report());
        return false;
    }
    return true;
}

QProcessEnvironment WineSession::windowsEnvironment() const
{
    QProcessEnvironment windows = env;
    windows.insert(QStringLiteral("LC_ALL"), userLocale);
    return windows;
}

bool WineSession::setUserLocale(const QString &locale, QString *why)
{
    if (locale == userLocale)
        return true;
    // Wine's own programs keep the locale they started in, and a program in
    // another one beside them has been given their decimal symbol in place
    // of its own: as a Windows user signs in again after changing the
    // region, Wine starts again in the new locale, its first program
    // rewriting the region settings.
    run(wineScript(), {QStringLiteral("stop"), prefix()}, env);
    userLocale = locale;
    QString failed;
    if (startWine(&failed))
        return true;
    if (why)
        *why = failed;
    return false;
}

Program WineSession::startProgram(const QString &program, const QStringList &arguments) const
{
    Program started(new QProcess);
    started->setProcessEnvironment(windowsEnvironment());
    started->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    started->start(wineScript(), QStringList{QStringLiteral("run"), prefix(), program} + arguments);
    started->waitForStarted(5000);
    return started;
}

Result WineSession::windowsTool(const QString &program, const QStringList &arguments,
                                const QByteArray &input) const
{
    return run(wineScript(), QStringList{QStringLiteral("run"), prefix(), program} + arguments,
               windowsEnvironment(), input, 30000);
}

bool WineSession::setRegistry(const QString &key, const QString &name, const QString &type,
                              const QString &data, QString *why) const
{
    // Once in a while reg.exe's add fails between two tests, though the
    // same add works a moment later: it is tried again, and what it said
    // is kept for the report.
    const QStringList add{QStringLiteral("add"), key,  QStringLiteral("/v"), name,
                          QStringLiteral("/t"),  type, QStringLiteral("/d"), data,
                          QStringLiteral("/f")};
    Result added;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0)
            QThread::msleep(1000);
        added = windowsTool(QStringLiteral("reg"), add);
        if (added.exitCode == 0)
            return true;
    }
    if (why)
        *why = QStringLiteral("%1\\%2 could not be set in three tries; the last: %3")
                   .arg(key, name, added.report());
    return false;
}

bool WineSession::removeRegistry(const QString &key, const QString &name, QString *why) const
{
    // Once, under a CI run, the value was still there after a delete that
    // had run: what reg.exe said is kept for the report, and the delete tried
    // again, so that one slow or lost delete does not fail the next test.
    const QStringList value{key, QStringLiteral("/v"), name};
    Result deleted;
    Result queried;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0)
            QThread::msleep(1000);
        deleted = windowsTool(QStringLiteral("reg"), QStringList{QStringLiteral("delete")} + value +
                                                         QStringList{QStringLiteral("/f")});
        queried = windowsTool(QStringLiteral("reg"), QStringList{QStringLiteral("query")} + value);
        if (queried.exitCode != 0)
            return true;
    }
    if (why)
        *why = QStringLiteral("%1\\%2 is still set after three deletes; the last delete: %3; "
                              "the query after it: %4")
                   .arg(key, name, deleted.report(), queried.report());
    return false;
}

} // namespace session
