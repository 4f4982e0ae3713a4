// SPDX-License-Identifier: MIT
#include "desktopsession.h"

#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace session {

namespace {

// One short-lived X connection for a question or two.
class XConnection {
public:
    // `environment` names the display and, under XWayland, its XAUTHORITY,
    // which libxcb reads from the process's own environment.
    explicit XConnection(const QProcessEnvironment &environment)
    {
        const QByteArray saved = qgetenv("XAUTHORITY");
        const bool had = qEnvironmentVariableIsSet("XAUTHORITY");
        if (environment.contains(QStringLiteral("XAUTHORITY")))
            qputenv("XAUTHORITY", environment.value(QStringLiteral("XAUTHORITY")).toLocal8Bit());
        connection = xcb_connect(
            environment.value(QStringLiteral("DISPLAY")).toLocal8Bit().constData(), nullptr);
        if (had)
            qputenv("XAUTHORITY", saved);
        else
            qunsetenv("XAUTHORITY");
    }
    ~XConnection() { xcb_disconnect(connection); }
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    bool ok() const { return !xcb_connection_has_error(connection); }
    xcb_connection_t *get() const { return connection; }
    xcb_window_t root() const
    {
        return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }

    xcb_atom_t atom(const char *name) const
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return atom;
    }

    // The property's value as bytes, empty where the window has none.
    QByteArray property(xcb_window_t window, const char *name) const
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
            nullptr);
        QByteArray value;
        if (reply && reply->type != XCB_ATOM_NONE)
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        free(reply);
        return value;
    }

    // The window manager's name as it announces itself (EWMH), empty while
    // none does.
    QByteArray windowManagerName() const
    {
        const QByteArray check = property(root(), "_NET_SUPPORTING_WM_CHECK");
        if (check.size() != sizeof(xcb_window_t))
            return {};
        xcb_window_t window;
        std::memcpy(&window, check.constData(), sizeof window);
        return property(window, "_NET_WM_NAME");
    }

    bool hasProperty(xcb_window_t window, const char *name) const
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
            nullptr);
        const bool present = reply && reply->type != XCB_ATOM_NONE;
        free(reply);
        return present;
    }

private:
    xcb_connection_t *connection = nullptr;
};

QProcessEnvironment privateEnvironment(const QTemporaryDir &scratch)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Whatever desktop the tests were started from stays out of theirs.
    for (const char *name :
         {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM",
          "QT_QPA_PLATFORMTHEME", "QT_SCALE_FACTOR", "DBUS_SESSION_BUS_ADDRESS", "QT_ACCESSIBILITY",
          "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"})
        environment.remove(QString::fromLatin1(name));
    // A home of its own, so that nothing a test starts reads or writes the
    // user's settings.
    const QDir root(scratch.path());
    const auto folder = [&](const char *name) {
        root.mkpath(QString::fromLatin1(name));
        return root.filePath(QString::fromLatin1(name));
    };
    environment.insert(QStringLiteral("HOME"), scratch.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder(".config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder(".local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder(".cache"));
    const QString runtime = folder("runtime");
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    return environment;
}

void startInOwnGroup(QProcess &process, const QString &program, const QStringList &arguments,
                     const QProcessEnvironment &environment)
{
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(program, arguments);
}

// Starts a session bus of its own; returns its address, empty on failure.
QString startBus(QProcess &bus, const QProcessEnvironment &environment)
{
    bus.setStandardErrorFile(QProcess::nullDevice());
    startInOwnGroup(bus, QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")},
                    environment);
    if (!bus.waitForStarted(5000) || !QTest::qWaitFor([&bus] { return bus.canReadLine(); }, 10000))
        return {};
    return QString::fromLatin1(bus.readLine().trimmed());
}

// A desktop system makes the X11 socket folder at boot; an XWayland may not
// start without it, and a fresh container has none until the first X server
// of a test makes it.
bool ensureX11SocketFolder(QString *why)
{
    if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix")))
        return true;
    if ((::mkdir("/tmp/.X11-unix", 01777) != 0 || ::chmod("/tmp/.X11-unix", 01777) != 0) &&
        errno != EEXIST) {
        *why = QStringLiteral("/tmp/.X11-unix is missing and could not be made: %1")
                   .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

QString exitState(const QProcess &process)
{
    return process.state() == QProcess::Running
               ? QStringLiteral("running")
               : QStringLiteral("exited with %1").arg(process.exitCode());
}

// Waits until KWin manages the display of `environment`: it names itself on
// the root window once it manages the screen, and the client list follows
// when it takes windows. What KWin prints meanwhile is added to `log`.
bool waitForKWin(QProcess &kwin, const QProcessEnvironment &environment, QByteArray &log,
                 int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            log += kwin.readAll();
            const XConnection x(environment);
            return x.ok() && x.windowManagerName() == "KWin" &&
                   x.hasProperty(x.root(), "_NET_CLIENT_LIST");
        },
        timeoutMs);
}

} // namespace

Result run(const QString &program, const QStringList &arguments,
           const QProcessEnvironment &environment, const QByteArray &input, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // What went wrong goes into err, so that a failure reported from here says
    // which of the three it was.
    if (!process.waitForStarted(5000))
        return {-1, {}, "did not start: " + process.errorString().toLocal8Bit()};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {-1, process.readAllStandardOutput(),
                process.readAllStandardError() + "\n(ran out of time after " +
                    QByteArray::number(timeoutMs) + " ms)"};
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return {-1, process.readAllStandardOutput(),
                process.readAllStandardError() +
                    "\n(crashed: " + process.errorString().toLocal8Bit() + ')'};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

void stopGroup(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    const auto group = -pid_t(process.processId());
    ::kill(group, SIGTERM);
    if (!process.waitForFinished(5000))
        ::kill(group, SIGKILL);
    process.waitForFinished();
}

void EndProgram::operator()(QProcess *program) const
{
    if (program->state() != QProcess::NotRunning) {
        program->kill();
        program->waitForFinished();
    }
    delete program;
}

Program startKorvath(const QProcessEnvironment &environment)
{
    Program korvath(new QProcess);
    korvath->setProcessEnvironment(environment);
    korvath->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    korvath->start(QStringLiteral(KORVATH_EXECUTABLE), {});
    korvath->waitForStarted(5000);
    return korvath;
}

Desktop::Desktop()
    : env(privateEnvironment(scratch))
{
}

Desktop::~Desktop() = default;

QStringList Desktop::windowsTitled(const QString &title) const
{
    // Only the program's own windows: mutter 48 (Debian 13) draws each
    // window's frame as a window of its own that carries the same title.
    QStringList ids;
    const Result found =
        tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--name"), title});
    for (const QByteArray &line : found.out.split('\n'))
        if (const QString id = QString::fromLatin1(line.trimmed()); !id.isEmpty())
            if (tool(QStringLiteral("xprop"),
                     {QStringLiteral("-id"), id, QStringLiteral("WM_CLASS")})
                    .out.contains(windowClass()))
                ids << id;
    return ids;
}

QProcessEnvironment Desktop::darkThemeEnvironment() const
{
    const QDir config(scratch.filePath(QStringLiteral("dark")));
    config.mkpath(QStringLiteral("qt6ct"));
    QFile settings(config.filePath(QStringLiteral("qt6ct/qt6ct.conf")));
    if (settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
        settings.write("[Appearance]\n"
                       "custom_palette=true\n"
                       "color_scheme_path=/usr/share/qt6ct/colors/darker.conf\n"
                       "style=Fusion\n");
    QProcessEnvironment dark = env;
    dark.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    dark.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("qt6ct"));
    return dark;
}

QString Desktop::waitForWindow(const QString &title, int timeoutMs) const
{
    QString id;
    const bool found = QTest::qWaitFor(
        [&] {
            const QStringList found = windowsTitled(title);
            id = found.isEmpty() ? QString() : found.first();
            return !id.isEmpty();
        },
        timeoutMs);
    if (!found)
        return {};
    // A compositor may still move a window it has just mapped (mutter does,
    // under load): a pointer aimed before that lands elsewhere.
    QPoint before(-1, -1);
    const bool steady = QTest::qWaitFor(
        [&] {
            const QPoint now = clientPosition(id);
            if (now == before)
                return true;
            before = now;
            QTest::qWait(150);
            return false;
        },
        timeoutMs);
    if (!steady)
        return {};
    return id;
}

bool Desktop::windowExists(const QString &title) const
{
    return !windowsTitled(title).isEmpty();
}

QPoint Desktop::clientPosition(const QString &window) const
{
    // xwininfo, not xdotool: the latter adds the frame's offset once more.
    const Result info = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    QPoint position;
    for (const QByteArray &line : info.out.split('\n')) {
        const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
        if (line.contains("Absolute upper-left X:"))
            position.setX(value.toInt());
        if (line.contains("Absolute upper-left Y:"))
            position.setY(value.toInt());
    }
    return position;
}

QList<int> Desktop::frameExtents(const QString &window) const
{
    const Result extents = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window,
                                                          QStringLiteral("_NET_FRAME_EXTENTS")});
    QList<int> values;
    const QRegularExpression number(QStringLiteral("\\d+"));
    const QString text = QString::fromLatin1(extents.out.mid(extents.out.indexOf('=')));
    for (auto match = number.globalMatch(text); match.hasNext();)
        values << match.next().captured().toInt();
    return values;
}

QByteArray Desktop::properties(const QString &window) const
{
    return tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window}).out;
}

xcb_window_t Desktop::selectionOwner(const char *selection) const
{
    const XConnection x(env);
    if (!x.ok())
        return XCB_NONE;
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        x.get(), xcb_get_selection_owner(x.get(), x.atom(selection)), nullptr);
    const xcb_window_t window = owner ? owner->owner : xcb_window_t(XCB_NONE);
    free(owner);
    return window;
}

QImage Desktop::grab(const QString &window, QRect area) const
{
    const XConnection x(env);
    if (!x.ok())
        return {};
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        x.get(),
        xcb_get_image(x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_drawable_t(window.toUInt()),
                      std::int16_t(area.x()), std::int16_t(area.y()), std::uint16_t(area.width()),
                      std::uint16_t(area.height()), ~0u),
        nullptr);
    QImage copy;
    // A 24-bit visual comes as 32 bits a pixel, blue first: Qt's RGB32.
    if (image && image->depth == 24 &&
        xcb_get_image_data_length(image) == area.width() * area.height() * 4)
        copy = QImage(xcb_get_image_data(image), area.width(), area.height(), QImage::Format_RGB32)
                   .copy();
    free(image);
    return copy;
}

QByteArray Desktop::clipboardText() const
{
    return tool(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")})
        .out;
}

int Desktop::moveTo(const QString &window, int x, int y) const
{
    // To the screen position the X server gives the window.
    const QPoint at = clientPosition(window) + QPoint(x, y);
    return tool(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())})
        .exitCode;
}

int Desktop::clickAt(const QString &window, int x, int y) const
{
    if (const int moved = moveTo(window, x, y); moved != 0)
        return moved;
    return tool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}).exitCode;
}

int Desktop::closeWindow(const QString &window) const
{
    return tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window})
        .exitCode;
}

XSession::~XSession()
{
    // The window manager with what it started (KWin's session bus).
    stopGroup(windowManagerProcess);
    xvfb.terminate();
    if (!xvfb.waitForFinished(5000))
        xvfb.kill();
    xvfb.waitForFinished();
}

bool XSession::start(QString *why)
{
    // -displayfd: the server picks a free display and tells us its number.
    // -noreset: an X server resets when its last client leaves, and a client
    // connecting just then is refused; the polling below would race
    // openbox's start into that.
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"),
                QStringLiteral("%1x%2x24").arg(screenSize.width()).arg(screenSize.height()),
                QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(5000)) {
        *why = QStringLiteral("Xvfb could not be started: is it installed?");
        return false;
    }
    if (!QTest::qWaitFor([this] { return xvfb.canReadLine(); }, 10000)) {
        *why = QStringLiteral("Xvfb did not report its display: ") +
               QString::fromLocal8Bit(xvfb.readAllStandardError());
        return false;
    }
    env.insert(QStringLiteral("DISPLAY"),
               QLatin1Char(':') + QString::fromLatin1(xvfb.readLine().trimmed()));
    return manager == WindowManager::KWin ? startKWin(why) : startOpenbox(why);
}

bool XSession::startOpenbox(QString *why)
{
    QProcess &openbox = windowManagerProcess;
    openbox.setProcessChannelMode(QProcess::MergedChannels);
    startInOwnGroup(openbox, QStringLiteral("openbox"), {}, env);
    if (!openbox.waitForStarted(5000)) {
        *why = QStringLiteral("openbox could not be started: is it installed?");
        return false;
    }
    // openbox announces itself on the root window before it has loaded its
    // theme, and a window mapped in between stays unmanaged until it has
    // (seconds, while fontconfig rebuilds a stale cache). The client list is
    // the last root property it sets at start-up.
    const bool ready = QTest::qWaitFor(
        [this] {
            const XConnection x(env);
            return x.ok() && x.hasProperty(x.root(), "_NET_CLIENT_LIST");
        },
        30000);
    if (!ready) {
        *why = QStringLiteral("openbox did not take over display %1 (%2): %3\nXvfb %4: %5")
                   .arg(display(), exitState(openbox), QString::fromLocal8Bit(openbox.readAll()),
                        exitState(xvfb), QString::fromLocal8Bit(xvfb.readAllStandardError()));
        return false;
    }
    return true;
}

bool XSession::startKWin(QString *why)
{
    // As Plasma starts it: with a session bus, which KWin needs for its
    // settings and effects.
    QProcess &kwin = windowManagerProcess;
    kwin.setProcessChannelMode(QProcess::MergedChannels);
    startInOwnGroup(kwin, QStringLiteral("dbus-run-session"),
                    {QStringLiteral("--"), QStringLiteral("kwin_x11"), QStringLiteral("--replace")},
                    env);
    if (!kwin.waitForStarted(5000)) {
        *why = QStringLiteral("dbus-run-session could not be started: is it installed?");
        return false;
    }
    QByteArray log;
    if (!waitForKWin(kwin, env, log, 30000)) {
        *why = QStringLiteral("KWin did not take over display %1 (%2; is kwin-x11 installed?): %3")
                   .arg(display(), exitState(kwin), QString::fromLocal8Bit(log));
        return false;
    }
    return true;
}

namespace {

QString wineScript()
{
    return QStringLiteral(KORVATH_SESSION_DIR "/wine");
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
        *why = QStringLiteral("Wine could not make a prefix (is wine installed?): ") +
               QString::fromLocal8Bit(made.err);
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

bool WineSession::setUserLocale(const QString &locale)
{
    userLocale = locale;
    // The first program in the new locale rewrites the region settings.
    return windowsTool(QStringLiteral("reg"), {QStringLiteral("query"),
                                               QStringLiteral("HKCU\\Control Panel\\International"),
                                               QStringLiteral("/v"), QStringLiteral("LocaleName")})
               .exitCode == 0;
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
        *why = QStringLiteral("%1\\%2 could not be set in three tries; the last add exited %3 (%4)")
                   .arg(key, name, QString::number(added.exitCode),
                        QString::fromLocal8Bit(added.err).trimmed());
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
        *why = QStringLiteral(
                   "%1\\%2 is still set after three deletes; the last delete exited %3 (%4), "
                   "the query found: %5")
                   .arg(key, name, QString::number(deleted.exitCode),
                        QString::fromLocal8Bit(deleted.err).trimmed(),
                        QString::fromLocal8Bit(queried.out).trimmed());
    return false;
}

GnomeSession::~GnomeSession()
{
    seat.closeWriteChannel(); // the helper ends its remote-desktop session
    if (!seat.waitForFinished(3000))
        seat.kill();
    seat.waitForFinished();
    stopGroup(mutter);
    stopGroup(bus);
}

bool GnomeSession::start(bool withX11, QString *why)
{
    const QString address = startBus(bus, env);
    if (address.isEmpty()) {
        *why = QStringLiteral("dbus-daemon did not start a session bus: is it installed?");
        return false;
    }
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);

    if (!withX11) {
        const QDir config(env.value(QStringLiteral("XDG_CONFIG_HOME")));
        config.mkpath(QStringLiteral("glib-2.0/settings"));
        QFile keyfile(config.filePath(QStringLiteral("glib-2.0/settings/keyfile")));
        if (!keyfile.open(QIODevice::WriteOnly) ||
            keyfile.write("[org/gnome/mutter]\ncenter-new-windows=true\n") < 0) {
            *why = QStringLiteral("could not write mutter's settings");
            return false;
        }
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    }

    // mutter 48 will not start XWayland without the socket folder.
    if (withX11 && !ensureX11SocketFolder(why))
        return false;

    const QString socket = QStringLiteral("korvath-test");
    QStringList arguments{QStringLiteral("--wayland"), QStringLiteral("--headless"),
                          QStringLiteral("--virtual-monitor"),
                          QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()),
                          QStringLiteral("--wayland-display=") + socket};
    if (!withX11)
        arguments << QStringLiteral("--no-x11");
    mutter.setProcessChannelMode(QProcess::MergedChannels);
    startInOwnGroup(mutter, QStringLiteral("mutter"), arguments, env);
    if (!mutter.waitForStarted(5000)) {
        *why = QStringLiteral("mutter could not be started: is it installed?");
        return false;
    }

    // mutter picks the X display itself and says which.
    const QDir runtime(env.value(QStringLiteral("XDG_RUNTIME_DIR")));
    QByteArray log;
    const QRegularExpression x11Display(QStringLiteral("Using public X11 display (:\\d+)"));
    const bool up = QTest::qWaitFor(
        [&] {
            log += mutter.readAll();
            if (!runtime.exists(socket))
                return false;
            if (!withX11)
                return true;
            const auto match = x11Display.match(QString::fromLocal8Bit(log));
            if (!match.hasMatch())
                return false;
            env.insert(QStringLiteral("DISPLAY"), match.captured(1));
            return true;
        },
        20000);
    if (!up) {
        *why = QStringLiteral("mutter did not come up (%1): %2")
                   .arg(exitState(mutter), QString::fromLocal8Bit(log));
        return false;
    }
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    if (withX11) {
        const QStringList auth = runtime.entryList({QStringLiteral(".mutter-Xwaylandauth.*")},
                                                   QDir::Files | QDir::Hidden);
        if (auth.isEmpty()) {
            *why = QStringLiteral("mutter left no XAUTHORITY for XWayland");
            return false;
        }
        env.insert(QStringLiteral("XAUTHORITY"), runtime.filePath(auth.first()));
    }

    // The seat has no devices until a remote-desktop session plugs in a
    // virtual keyboard and pointer; native Wayland clipboard readers need the
    // keyboard.
    seat.setProcessEnvironment(env);
    seat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    seat.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(KORVATH_SESSION_DIR "/mutter_seat.py")});
    if (!seat.waitForStarted(5000) ||
        !QTest::qWaitFor([this] { return seat.canReadLine(); }, 10000) ||
        seat.readLine().trimmed() != "ready") {
        *why = QStringLiteral("mutter's seat got no virtual keyboard (%1)").arg(exitState(seat));
        return false;
    }
    return true;
}

bool GnomeSession::play(const QByteArray &line)
{
    seat.write(line + '\n');
    return QTest::qWaitFor([this] { return seat.canReadLine(); }, 5000) &&
           seat.readLine().trimmed() == "done";
}

bool GnomeSession::pointerTo(QPoint position)
{
    // Into the top-left corner first, one axis at a time: mutter cuts a
    // motion off where its line leaves the screen, so a diagonal one would
    // stop on an edge at a point that depends on where the pointer was.
    return play("move -100000 0") && play("move 0 -100000") && movePointer(position);
}

bool GnomeSession::movePointer(QPoint step)
{
    return play("move " + QByteArray::number(step.x()) + ' ' + QByteArray::number(step.y()));
}

bool GnomeSession::click()
{
    return play("click");
}

bool GnomeSession::keys(const QString &evdevCodes)
{
    return play("key " + evdevCodes.toLatin1());
}

QByteArray Desktop::waylandClipboardText() const
{
    return tool(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}).out;
}

KWinWaylandSession::~KWinWaylandSession()
{
    stopGroup(kwin); // with XWayland
    stopGroup(bus);
}

bool KWinWaylandSession::start(QString *why)
{
    const QString address = startBus(bus, env);
    if (address.isEmpty()) {
        *why = QStringLiteral("dbus-daemon did not start a session bus: is it installed?");
        return false;
    }
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    env.remove(QStringLiteral("DISPLAY"));
    if (!ensureX11SocketFolder(why))
        return false;

    // Debian's kwin_wayland carries a file capability (cap_sys_resource)
    // that a container may not grant, and then cannot be executed at all; a
    // copy carries none and runs the same.
    const QString binary = scratch.filePath(QStringLiteral("kwin_wayland"));
    if (!QFile::exists(binary) && !QFile::copy(QStringLiteral("/usr/bin/kwin_wayland"), binary)) {
        *why = QStringLiteral("no /usr/bin/kwin_wayland to run: is kwin-wayland installed?");
        return false;
    }
    // KWin picks XWayland's display itself and hands it, with its
    // XAUTHORITY, to the programs it starts (those that follow its options):
    // this one writes them down.
    const QString reported = scratch.filePath(QStringLiteral("kwin-session"));
    QFile reporter(scratch.filePath(QStringLiteral("report-session")));
    const QString script = QStringLiteral(R"(#!/bin/sh
printf '%s\n%s\n' "$DISPLAY" "$XAUTHORITY" >'%1.new' && mv '%1.new' '%1'
)")
                               .arg(reported);
    if (!reporter.open(QIODevice::WriteOnly) || reporter.write(script.toUtf8()) < 0) {
        *why = QStringLiteral("could not write %1").arg(reporter.fileName());
        return false;
    }
    reporter.close();
    reporter.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString socket = QStringLiteral("korvath-test");
    kwin.setProcessChannelMode(QProcess::MergedChannels);
    startInOwnGroup(kwin, binary,
                    {QStringLiteral("--virtual"), QStringLiteral("--xwayland"),
                     QStringLiteral("--width"), QString::number(screen.width()),
                     QStringLiteral("--height"), QString::number(screen.height()),
                     QStringLiteral("--socket"), socket, QStringLiteral("--no-lockscreen"),
                     reporter.fileName()},
                    env);
    if (!kwin.waitForStarted(5000)) {
        *why = QStringLiteral("kwin_wayland could not be started");
        return false;
    }
    QByteArray log;
    const bool up = QTest::qWaitFor(
        [&] {
            log += kwin.readAll();
            return QFile::exists(reported);
        },
        30000);
    QFile session(reported);
    if (!up || !session.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("KWin did not start XWayland (%1): %2")
                   .arg(exitState(kwin), QString::fromLocal8Bit(log));
        return false;
    }
    const QList<QByteArray> lines = session.readAll().split('\n');
    env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(lines.value(0)));
    if (!lines.value(1).isEmpty())
        env.insert(QStringLiteral("XAUTHORITY"), QString::fromLocal8Bit(lines.value(1)));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));

    if (!waitForKWin(kwin, env, log, 20000)) {
        *why = QStringLiteral("KWin does not manage XWayland's display %1 (%2): %3")
                   .arg(display(), exitState(kwin), QString::fromLocal8Bit(log));
        return false;
    }
    return true;
}

AccessibilityBus::~AccessibilityBus()
{
    // The launcher and the registry outlive the session bus unless stopped.
    for (qint64 pid : services)
        ::kill(pid_t(pid), SIGTERM);
    stopGroup(bus);
}

qint64 AccessibilityBus::servicePid(const QString &busAddress, const QString &service) const
{
    const Result reply =
        run(QStringLiteral("dbus-send"),
            {QStringLiteral("--bus=") + busAddress, QStringLiteral("--print-reply=literal"),
             QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
             QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
             QStringLiteral("string:") + service},
            env);
    const QList<QByteArray> words = reply.out.simplified().split(' ');
    return reply.exitCode == 0 ? words.last().toLongLong() : 0;
}

bool AccessibilityBus::start(const Desktop &desktop, QString *why)
{
    env = desktop.environment();
    // A desktop with a session bus of its own (GNOME's) keeps it.
    QString address = env.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    if (address.isEmpty()) {
        address = startBus(bus, env);
        if (address.isEmpty()) {
            *why = QStringLiteral("dbus-daemon did not start a session bus: is it installed?");
            return false;
        }
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    }

    // What a screen reader does as it starts: switch accessibility on. The
    // bus launcher starts by activation, and with it the accessibility bus.
    const Result enabled =
        run(QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
             QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
             QStringLiteral("org.freedesktop.DBus.Properties.Set"),
             QStringLiteral("string:org.a11y.Status"), QStringLiteral("string:IsEnabled"),
             QStringLiteral("variant:boolean:true")},
            env);
    if (enabled.exitCode != 0) {
        *why = QStringLiteral(
                   "accessibility could not be switched on (is at-spi2-core installed?): ") +
               QString::fromLocal8Bit(enabled.err);
        return false;
    }
    const Result busAddress =
        run(QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply=literal"),
             QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
             QStringLiteral("org.a11y.Bus.GetAddress")},
            env);
    const QString a11yAddress = QString::fromLatin1(busAddress.out.trimmed());
    if (busAddress.exitCode != 0 || a11yAddress.isEmpty()) {
        *why = QStringLiteral("the accessibility bus did not start: ") +
               QString::fromLocal8Bit(busAddress.err);
        return false;
    }
    // The registry starts by activation on the accessibility bus; asking for
    // it by name starts it now, before any program looks for it.
    const Result registry =
        run(QStringLiteral("dbus-send"),
            {QStringLiteral("--bus=") + a11yAddress, QStringLiteral("--print-reply"),
             QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
             QStringLiteral("org.freedesktop.DBus.StartServiceByName"),
             QStringLiteral("string:org.a11y.atspi.Registry"), QStringLiteral("uint32:0")},
            env);
    services = {servicePid(address, QStringLiteral("org.a11y.Bus")),
                servicePid(a11yAddress, QStringLiteral("org.a11y.atspi.Registry"))};
    services.removeAll(0);
    if (registry.exitCode != 0 || services.size() != 2) {
        *why = QStringLiteral("the accessibility registry did not start: ") +
               QString::fromLocal8Bit(registry.err);
        return false;
    }
    return true;
}

ScreenReader::~ScreenReader()
{
    client.closeWriteChannel();
    if (!client.waitForFinished(3000))
        client.kill();
    client.waitForFinished();
}

bool ScreenReader::start(const AccessibilityBus &bus, int timeoutMs, QString *why)
{
    timeout = timeoutMs;
    client.setProcessEnvironment(bus.environment());
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's interpreter, which has pyatspi: another python3 may come first.
    client.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(KORVATH_SESSION_DIR "/atspi_client.py"), QString::number(timeoutMs)});
    if (!client.waitForStarted(5000) ||
        !QTest::qWaitFor([this] { return client.canReadLine(); }, 15000)) {
        *why = QStringLiteral("the screen reader's client did not start (%1): is python3-pyatspi "
                              "installed?")
                   .arg(exitState(client));
        return false;
    }
    client.readLine(); // {"ready": true}
    return true;
}

QJsonObject ScreenReader::ask(const QJsonObject &request)
{
    client.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    // The client gives up on the program after `timeout`; a little more for
    // the client itself.
    const int limit =
        timeout + 5000 + int(request.value(QLatin1String("seconds")).toDouble() * 1000);
    if (!QTest::qWaitFor([this] { return client.canReadLine(); }, limit))
        return {{QStringLiteral("error"), QStringLiteral("the client did not answer")}};
    return QJsonDocument::fromJson(client.readLine()).object();
}

} // namespace session
