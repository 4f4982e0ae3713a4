// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// The Qt platform to start on when the user has chosen none.
//
// The About window must land on the map window's corner, which needs the
// windows' global positions: X11 has them, a Wayland compositor keeps them to
// itself. In a Wayland session with XWayland (DISPLAY set) the program
// therefore prefers X11, and falls back to Wayland where no X server answers;
// without DISPLAY there is no X server to try. A platform the user chose
// (QT_QPA_PLATFORM) is left alone.
//
// Returns the value for QT_QPA_PLATFORM, or an empty array to leave Qt's own
// choice in place.
inline QByteArray preferredPlatform(const QByteArray &userChoice, const QByteArray &display,
                                    const QByteArray &waylandDisplay, const QByteArray &sessionType)
{
    if (!userChoice.isEmpty())
        return {};
    if (waylandDisplay.isEmpty() && sessionType != "wayland")
        return {};
    if (display.isEmpty())
        return QByteArrayLiteral("wayland");
    return QByteArrayLiteral("xcb;wayland");
}

// What the program says when no desktop answered: that it needs one, and
// which displays it tried, from DISPLAY and WAYLAND_DISPLAY.
inline QByteArray noDesktopMessage(const QByteArray &display, const QByteArray &waylandDisplay)
{
    QByteArray tried;
    if (!display.isEmpty())
        tried += "the X11 display \"" + display + '"';
    if (!waylandDisplay.isEmpty())
        tried += QByteArray(tried.isEmpty() ? "" : " and ") + "the Wayland display \"" +
                 waylandDisplay + '"';
    if (tried.isEmpty())
        return "korvath: Korvath needs a graphical desktop, and none is set: neither DISPLAY "
               "nor WAYLAND_DISPLAY names one.\n";
    return "korvath: Korvath needs a graphical desktop, and " + tried + " did not answer.\n";
}
