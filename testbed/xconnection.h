// SPDX-License-Identifier: MIT
// What the sessions ask an X server directly, where no tool prints it.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <xcb/xcb.h>

namespace session {

// One short-lived X connection for a question or two.
class XConnection {
public:
    // `environment` names the display and, under XWayland, its XAUTHORITY,
    // which libxcb reads from the process's own environment.
    explicit XConnection(const QProcessEnvironment &environment);
    ~XConnection() { xcb_disconnect(connection); }
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    bool ok() const { return !xcb_connection_has_error(connection); }
    xcb_connection_t *get() const { return connection; }
    xcb_window_t root() const
    {
        return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    xcb_atom_t atom(const char *name) const;

    // The property's value as bytes, empty where the window has none.
    QByteArray property(xcb_window_t window, const char *name) const;
    bool hasProperty(xcb_window_t window, const char *name) const;
    // The window manager's name as it announces itself (EWMH), empty while
    // none does.
    QByteArray windowManagerName() const;

private:
    // Whether the window has the property, and up to `words` 32-bit words
    // of its value into `value`.
    bool readProperty(xcb_window_t window, const char *name, std::uint32_t words,
                      QByteArray *value) const;

    xcb_connection_t *connection = nullptr;
};

} // namespace session
