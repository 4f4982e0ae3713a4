// SPDX-License-Identifier: MIT
// X11: Qt marks tool windows as utility windows, which many window managers
// still list in the taskbar; the EWMH state that keeps them off it must be on
// the window before it is mapped. Qt merges its own states with it then.
#include "taskbar.h"

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

using Reply = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>;

xcb_intern_atom_cookie_t askForAtom(xcb_connection_t *connection, const char *name)
{
    return xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
}

xcb_atom_t atomOf(xcb_connection_t *connection, xcb_intern_atom_cookie_t cookie)
{
    const Reply reply(xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_connection_t *windowManagerConnection()
{
    // Other platforms, the offscreen one included, may offer the X11
    // interface without a window manager connection behind it.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

void keepOffTaskbar(QWidget *window)
{
    xcb_connection_t *connection = windowManagerConnection();
    if (!connection)
        return;
    const auto id = xcb_window_t(window->winId());
    // Both questions go out before either answer is awaited: one round trip.
    const auto stateCookie = askForAtom(connection, "_NET_WM_STATE");
    const auto skipCookie = askForAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t state = atomOf(connection, stateCookie);
    const xcb_atom_t skipTaskbar = atomOf(connection, skipCookie);
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1,
                        &skipTaskbar);
}

// Qt makes every tool window transient for its hidden client-leader window.
// KWin lets a transient window be minimised whenever none of the windows it
// is transient for is shown, and so offers a minimise button on the map
// window; minimised, a window off the taskbar has nothing to come back from.
// An ordinary top-level window that names the utility type itself gets the
// same type, frame and taskbar state from every window manager, and is
// transient for nothing. Qt writes the type when it creates the native
// window, and not again when it shows it.
void keepTransientForNothing(QWidget *window)
{
    xcb_connection_t *connection = windowManagerConnection();
    if (!connection || window->windowType() != Qt::Tool || window->parentWidget())
        return;
    window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
    const auto id = xcb_window_t(window->winId());
    const auto typeCookie = askForAtom(connection, "_NET_WM_WINDOW_TYPE");
    const auto utilityCookie = askForAtom(connection, "_NET_WM_WINDOW_TYPE_UTILITY");
    const auto normalCookie = askForAtom(connection, "_NET_WM_WINDOW_TYPE_NORMAL");
    const xcb_atom_t type = atomOf(connection, typeCookie);
    // Qt's own list for a tool window: utility, then normal for window
    // managers that know no utility windows.
    const xcb_atom_t types[] = {atomOf(connection, utilityCookie),
                                atomOf(connection, normalCookie)};
    if (type == XCB_ATOM_NONE || types[0] == XCB_ATOM_NONE || types[1] == XCB_ATOM_NONE)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, type, XCB_ATOM_ATOM, 32, 2, types);
}
