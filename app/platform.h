#pragma once

#include <QByteArray>

// The Qt platform to start on when the user has chosen none.
//
// The About window must land on the map window's corner, which needs the
// windows' global positions: X11 has them, a Wayland compositor keeps them to
// itself. In a Wayland session with XWayland the program therefore prefers
// X11, and falls back to Wayland where no X server answers. A platform the
// user chose (QT_QPA_PLATFORM) is left alone.
//
// Returns the value for QT_QPA_PLATFORM, or an empty array to leave Qt's own
// choice in place.
inline QByteArray preferredPlatform(const QByteArray &userChoice, const QByteArray &waylandDisplay,
                                    const QByteArray &sessionType)
{
    if (!userChoice.isEmpty())
        return {};
    if (waylandDisplay.isEmpty() && sessionType != "wayland")
        return {};
    return QByteArrayLiteral("xcb;wayland");
}
