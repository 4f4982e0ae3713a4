// SPDX-License-Identifier: MIT
#include "xconnection.h"

#include <cstdlib>
#include <cstring>

namespace session {

// Opens an X connection for a given environment and reads window properties over it, each as a
// blocking round trip. The constructor puts the environment's XAUTHORITY into the process just for
// the connect and restores the old state after it. xcb_connect() never returns null, so callers
// check ok() before they use root() or ask for anything.
XConnection::XConnection(const QProcessEnvironment &environment)
{
    const QByteArray saved = qgetenv("XAUTHORITY");
    // An unset and an empty variable both read as empty; this flag tells them apart for the
    // restore.
    const bool had = qEnvironmentVariableIsSet("XAUTHORITY");
    if (environment.contains(QStringLiteral("XAUTHORITY")))
        qputenv("XAUTHORITY", environment.value(QStringLiteral("XAUTHORITY")).toLocal8Bit());
    connection = xcb_connect(environment.value(QStringLiteral("DISPLAY")).toLocal8Bit().constData(),
                             nullptr);
    if (had)
        qputenv("XAUTHORITY", saved);
    else
        qunsetenv("XAUTHORITY");
}

xcb_atom_t XConnection::atom(const char *name) const
{
    // The 0 lets the server create a missing atom, so XCB_ATOM_NONE here means the request failed.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

bool XConnection::readProperty(xcb_window_t window, const char *name, std::uint32_t words,
                               QByteArray *value) const
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, words),
        nullptr);
    // The server answers for a missing property too, with type None.
    const bool present = reply && reply->type != XCB_ATOM_NONE;
    if (present && value)
        *value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                            xcb_get_property_value_length(reply));
    std::free(reply);
    return present;
}

QByteArray XConnection::property(xcb_window_t window, const char *name) const
{
    QByteArray value;
    // 1024 words are 4096 bytes; a longer value is cut there.
    readProperty(window, name, 1024, &value);
    return value;
}

bool XConnection::hasProperty(xcb_window_t window, const char *name) const
{
    // Zero words still bring back the type, which is all the test needs.
    return readProperty(window, name, 0, nullptr);
}

QByteArray XConnection::windowManagerName() const
{
    const QByteArray check = property(root(), "_NET_SUPPORTING_WM_CHECK");
    // The value must be exactly one window id; a missing property comes back empty and ends here.
    if (check.size() != sizeof(xcb_window_t))
        return {};
    xcb_window_t window;
    std::memcpy(&window, check.constData(), sizeof window);
    return property(window, "_NET_WM_NAME");
}

} // namespace session
