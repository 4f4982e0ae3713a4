// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <exception>

class QWidget;

// Shows `message` in a modal critical message box over `parent`. On the
// desktop it returns once the user has closed the box; in the browser at once.
void showFailure(QWidget *parent, const QString &message);

// Runs the body of a user-triggered handler. Qt cannot let an exception leave
// an event handler, and a failed copy or a window that cannot be opened is
// no reason to end the program: the user is told what went wrong and goes on
// with everything the windows held.
template <typename Body> void reportFailures(QWidget *parent, Body &&body) noexcept
{
    try {
        body();
    } catch (const std::exception &failure) {
        showFailure(parent, QString::fromUtf8(failure.what()));
    } catch (...) {
        showFailure(parent, QStringLiteral("An unexpected error occurred."));
    }
}
