// SPDX-License-Identifier: MIT
// What the sessions of desktopsession.h share in starting their parts; for
// those files alone.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace session {

// The environment of a session made in `scratch`: a home, XDG folders and a
// runtime folder of its own, and nothing of the desktop the tests were
// started from.
QProcessEnvironment privateEnvironment(const QTemporaryDir &scratch);

// Starts a session bus of its own; returns its address, empty on failure.
QString startBus(QProcess &bus, const QProcessEnvironment &environment);

// A desktop system makes the X11 socket folder at boot; an XWayland may not
// start without it, and a fresh container has none until the first X server
// of a test makes it.
bool ensureX11SocketFolder(QString *why);

// "running" or how it exited, for what a session says when it fails.
QString exitState(const QProcess &process);

// Waits until KWin manages the display of `environment`: it names itself on
// the root window once it manages the screen, and the client list follows
// when it takes windows. What KWin prints meanwhile is added to `log`.
bool waitForKWin(QProcess &kwin, const QProcessEnvironment &environment, QByteArray &log,
                 int timeoutMs);

} // namespace session
