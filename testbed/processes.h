// SPDX-License-Identifier: MIT
// The helper programs the tests and the sessions run: run to their end,
// with what a failure's report needs, or started in a process group of
// their own and ended with everything they started.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace session {

struct Result {
    int exitCode = -1; // -1: did not start, crashed, or ran out of time
    QByteArray out;
    QByteArray err;
    QString command; // the program and its arguments, as run
    qint64 ms = 0;   // how long it ran
    bool timedOut = false;
    // For a failure's report: the command, how it ended, after how long,
    // and what it printed.
    QString report() const;
};

// Runs a helper program to its end (10 s at most by default).
Result run(const QString &program, const QStringList &arguments,
           const QProcessEnvironment &environment, const QByteArray &input = {},
           int timeoutMs = 10000);

// The exit code of a helper whose output the test does not read; the log
// has its report where it failed.
int said(const Result &result);

// Starts `process` in a process group of its own, so that stopGroup() ends
// it with everything it started.
void startInOwnGroup(QProcess &process, const QString &program, const QStringList &arguments,
                     const QProcessEnvironment &environment);

// Ends a process started in a process group of its own, with everything it
// started: politely, then for good.
void stopGroup(QProcess &process);

} // namespace session
