// SPDX-License-Identifier: MIT
// X11: Qt marks tool windows as utility windows, which many window managers
// still list in the taskbar; the EWMH state that keeps them off it must be on
// the window before it is mapped. Qt merges its own states with it then.
//
// Qt also makes every tool window transient for its hidden client-leader
// window. KWin lets a transient window be minimised whenever none of the
// windows it is transient for is shown, and so offered a minimise button on
// the map window; minimised, a window off the taskbar has nothing to come
// back from. The main window is therefore an ordinary top-level window that
// names the utility type itself: it gets the same type, frame and taskbar
// state from every window manager, and is transient for nothing. Qt writes
// the type when it creates the native window, and not again when it shows
// it.
#include "taskbar.h"

#include <QGuiApplication>
#include <QWidget>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

using Reply = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>;

enum Atom { State, SkipTaskbar, Type, Utility, Normal, AtomCount };
constexpr std::array<const char *, AtomCount> atomNames{
    "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_NORMAL"};

// Every question goes out before any answer is awaited: one round trip.
// False where the server named any of them none.
bool askForAtoms(xcb_connection_t *connection, std::array<xcb_atom_t, AtomCount> &atoms)
{
    std::array<xcb_intern_atom_cookie_t, AtomCount> cookies{};
    for (std::size_t i = 0; i < AtomCount; ++i)
        cookies[i] =
            xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(atomNames[i])), atomNames[i]);
    bool all = true;
    for (std::size_t i = 0; i < AtomCount; ++i) {
        const Reply reply(xcb_intern_atom_reply(connection, cookies[i], nullptr), &std::free);
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        all = all && atoms[i] != XCB_ATOM_NONE;
    }
    return all;
}

void tellWindowManager(QWidget *window, bool asMainWindow)
{
    // Other platforms, the offscreen one included, may offer the X11
    // interface without a window manager connection behind it.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const bool standAlone =
        asMainWindow && window->windowType() == Qt::Tool && !window->parentWidget();
    if (standAlone)
        window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
    const auto id = xcb_window_t(window->winId());
    std::array<xcb_atom_t, AtomCount> atoms{};
    if (!askForAtoms(connection, atoms))
        return;
    if (standAlone) {
        // Qt's own list for a tool window: utility, then normal for window
        // managers that know no utility windows.
        const xcb_atom_t types[] = {atoms[Utility], atoms[Normal]};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atoms[Type], XCB_ATOM_ATOM, 32,
                            2, types);
    }
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, atoms[State], XCB_ATOM_ATOM, 32, 1,
                        &atoms[SkipTaskbar]);
}

} // namespace

void keepOffTaskbar(QWidget *window)
{
    tellWindowManager(window, false);
}

void keepMainWindowOffTaskbar(QWidget *window)
{
    tellWindowManager(window, true);
}
