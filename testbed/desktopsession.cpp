// SPDX-License-Identifier: MIT
#include "desktopsession.h"

#include "korvath_facts.h"
#include "sessionparts.h"
#include "xconnection.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace session {

// Builds the private environment the test desktops run in, and drives and observes programs there
// through command-line helpers and short-lived X connections. A title pattern goes through
// windowsTitled() to a window id, and the id is what the position, frame, pixel, pointer and
// closing methods take. startKorvath() joins these steps: it launches the process, waits for its
// map window and returns that id. The shared state is `env`, which the helpers run with; it starts
// without DISPLAY, so a session has to put its display there before the X11 views can work.
// Failures come back as empty values, exit codes or a text that says what happened.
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
    // Makes the folder, parents included (".local/share" needs both levels), and returns its full
    // path, so that a variable set from it names a folder that exists.
    const auto folder = [&](const char *name) {
        root.mkpath(QString::fromLatin1(name));
        return root.filePath(QString::fromLatin1(name));
    };
    environment.insert(QStringLiteral("HOME"), scratch.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder(".config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder(".local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder(".cache"));
    const QString runtime = folder("runtime");
    // The XDG base directory rules ask for a runtime folder that its owner alone can enter, mode
    // 0700; programs may complain about or refuse one that is open to others.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // GSettings then keeps its values in each process's memory, so no settings service or stored
    // value of the user's plays a part.
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    return environment;
}

// Returns the address the daemon prints as its first line, or an empty string if it does not start
// within 5 s or prints nothing in the next 10 s. The caller owns `bus` and has to stop it, after a
// failure too.
QString startBus(QProcess &bus, const QProcessEnvironment &environment)
{
    bus.setStandardErrorFile(QProcess::nullDevice());
    // With --nofork the daemon stays the very process that `bus` holds, so ending that process
    // ends the bus; --print-address=1 writes the address to standard output, where it is read
    // below.
    startInOwnGroup(bus, QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")},
                    environment);
    if (!bus.waitForStarted(5000) || !QTest::qWaitFor([&bus] { return bus.canReadLine(); }, 10000))
        return {};
    return QString::fromLatin1(bus.readLine().trimmed());
}

// True when the folder where X servers put their Unix sockets exists or could be made; `why` is
// written on failure only.
bool ensureX11SocketFolder(QString *why)
{
    if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix")))
        return true;
    // The umask cuts mkdir's mode: with 022, 01777 becomes 01755, and other users could not add
    // sockets. Hence the chmod, which runs only after a successful mkdir. EEXIST means that
    // another process made the folder since the check above, which is as good.
    if ((::mkdir("/tmp/.X11-unix", 01777) != 0 || ::chmod("/tmp/.X11-unix", 01777) != 0) &&
        errno != EEXIST) {
        *why = QStringLiteral("/tmp/.X11-unix is missing and could not be made: %1")
                   .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

// Words for an error message. Any state but Running counts as exited, so the exit code means
// something only once the process has run.
QString exitState(const QProcess &process)
{
    return process.state() == QProcess::Running
               ? QStringLiteral("running")
               : QStringLiteral("exited with %1").arg(process.exitCode());
}

// The wait after kill() lets the process be reaped before its QProcess goes; deleting a QProcess
// that still runs makes Qt warn. An empty Program never gets here, as unique_ptr does not call its
// deleter on null.
void EndProgram::operator()(QProcess *program) const
{
    if (program->state() != QProcess::NotRunning) {
        program->kill();
        program->waitForFinished();
    }
    delete program;
}

QString exactTitle(const QString &title)
{
    QString pattern = QStringLiteral("^");
    for (const QChar c : title) {
        // A title is plain text, the search pattern is not: "Map (1)" has to become "^Map \(1\)$",
        // or the brackets would form a group and the title would not match itself.
        if (QStringLiteral(".[]()*+?{}|^$\\").contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('$');
}

Desktop::Desktop()
    : env(privateEnvironment(scratch))
{
}

Desktop::~Desktop() = default;

// `title` is a pattern, not plain text; exactTitle() makes one from a title. The ids come in
// xdotool's order, as decimal text, and the list is empty when nothing matches or xdotool fails.
// Each match costs one more xprop run, which compares the class that windowClass() gives, so a
// session with differently named windows overrides that.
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

// Writes the qt6ct settings into a folder "dark" of their own and points only the returned copy at
// it; `env` stays as it was, so programs started without this copy keep the default palette. A
// second call overwrites the same file. The file is flushed when `settings` is destroyed on
// return, before a caller can start a program that reads it.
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

// An empty return has two meanings, told apart by `why`: with a text there it is a failure,
// without one the program runs on a desktop with no DISPLAY, where no window can be looked up.
QString Desktop::startKorvath(Program &korvath, const QString &locale, QString *why,
                              const QProcessEnvironment &environment,
                              const QString &executable) const
{
    QProcessEnvironment started = environment.isEmpty() ? env : environment;
    started.insert(QStringLiteral("LC_ALL"), locale);
    // Ends a program that `korvath` may still hold from an earlier start, through EndProgram.
    korvath.reset(new QProcess);
    korvath->setProcessEnvironment(started);
    korvath->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    korvath->start(executable.isEmpty() ? QStringLiteral(KORVATH_EXECUTABLE) : executable, {});
    korvath->waitForStarted(5000);
    why->clear();
    // The state decides, not the result of the wait, so a program that started but ended at once
    // is reported here as well.
    if (korvath->state() != QProcess::Running) {
        *why = QStringLiteral("Korvath did not start: %1").arg(korvath->errorString());
        return {};
    }
    // Where a window of a plain Wayland desktop is, only its compositor knows.
    if (!started.contains(QStringLiteral("DISPLAY")))
        return {};
    const QString window = waitForWindow(exactTitle(QLatin1String(facts::mapTitle)));
    if (window.isEmpty())
        *why = korvath->state() == QProcess::Running
                   ? QStringLiteral("the map window did not appear, or did not stay in place; "
                                    "the visible windows: %1")
                         .arg(visibleWindows())
                   : QStringLiteral("Korvath %1 before its map window appeared")
                         .arg(exitState(*korvath));
    return window;
}

// Works in two stages, first until a window matches, then until it rests. Each has the full
// `timeoutMs`, so a call can take about twice that long.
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
    if (!found) {
        qWarning("no visible window of the program titled /%s/ in %d ms; the visible windows: %s",
                 qPrintable(title), timeoutMs, qPrintable(visibleWindows()));
        return {};
    }
    // A compositor may still move a window it has just mapped (mutter does,
    // under load): a pointer aimed before that lands elsewhere.
    QPoint before(-1, -1);
    // Steady means two equal readings in a row, at least 150 ms apart: (0,0), (40,60), (40,60)
    // succeeds at the third. The first reading is measured against (-1,-1), a start value that
    // stands for no reading yet.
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
    if (!steady) {
        qWarning("the window %s titled /%s/ still moved after %d ms, last to %d,%d", qPrintable(id),
                 qPrintable(title), timeoutMs, before.x(), before.y());
        return {};
    }
    return id;
}

// Meant for messages about a missing window, so unlike windowsTitled() it does not filter by
// class: a window of another program may be the explanation. It runs two helpers or more for each
// window, which makes it slow for polling.
QString Desktop::visibleWindows() const
{
    const Result found =
        tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--name"), QStringLiteral(".*")});
    QStringList windows;
    for (const QByteArray &line : found.out.split('\n')) {
        const QString id = QString::fromLatin1(line.trimmed());
        if (id.isEmpty())
            continue;
        const QByteArray named =
            tool(QStringLiteral("xprop"),
                 {QStringLiteral("-id"), id, QStringLiteral("WM_NAME"), QStringLiteral("WM_CLASS")})
                .out;
        const QPoint at = clientPosition(id);
        // The title goes in last because each arg() call searches the whole text so far: a title
        // that contains "%2" would otherwise be filled in by a later call.
        windows << QStringLiteral("%1 at %2,%3: %4")
                       .arg(id)
                       .arg(at.x())
                       .arg(at.y())
                       .arg(QString::fromUtf8(named.simplified()));
    }
    // No windows can also mean that xdotool failed, so its own report goes along.
    if (windows.isEmpty())
        return QStringLiteral("none (%1)").arg(found.report());
    return windows.join(QStringLiteral("; "));
}

bool Desktop::windowExists(const QString &title) const
{
    return !windowsTitled(title).isEmpty();
}

// The client area's upper-left corner in screen coordinates, without the frame. Lines that are not
// found leave (0,0), which is also a valid position.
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

// Four numbers when the window manager has set the property, an empty list when it has not. The
// text is cut at "=" first, so that only the values are searched: "= 1, 1, 26, 5" gives {1, 1, 26,
// 5}.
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

// Compares xprop's wording literally. A fixed size shows as equal minimum and maximum: for 300x200
// both hints have to read "300 by 200". The answer lists what is missing together with the full
// xprop output.
QString Desktop::notAFixedToolWindow(const QString &window, QSize size) const
{
    const QByteArray properties = this->properties(window);
    const QByteArray sizes =
        QByteArray::number(size.width()) + " by " + QByteArray::number(size.height());
    QStringList missing;
    for (const QByteArray &wanted :
         {QByteArray("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_UTILITY"),
          QByteArray("_NET_WM_STATE_SKIP_TASKBAR"), "program specified minimum size: " + sizes,
          "program specified maximum size: " + sizes})
        if (!properties.contains(wanted))
            missing << QString::fromLatin1(wanted);
    if (missing.isEmpty())
        return {};
    return QStringLiteral("window %1 lacks %2; xprop said: %3")
        .arg(window, missing.join(QStringLiteral(", ")), QString::fromLocal8Bit(properties));
}

// XCB_NONE stands for no owner, no connection and no reply alike. The connection lasts for this
// one call.
xcb_window_t Desktop::selectionOwner(const char *selection) const
{
    const XConnection x(env);
    if (!x.ok())
        return XCB_NONE;
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        x.get(), xcb_get_selection_owner(x.get(), x.atom(selection)), nullptr);
    const xcb_window_t window = owner ? owner->owner : xcb_window_t(XCB_NONE);
    // xcb hands out replies from malloc that the caller frees; the owner is copied out before
    // that.
    free(owner);
    return window;
}

QImage Desktop::grab(const QString &window, QRect area) const
{
    const XConnection x(env);
    if (!x.ok())
        return {};
    // `window` is read as a decimal number, the form xdotool prints; a "0x" id would become 0. The
    // mask ~0u asks for all colour planes.
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        x.get(),
        xcb_get_image(x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_drawable_t(window.toUInt()),
                      std::int16_t(area.x()), std::int16_t(area.y()), std::uint16_t(area.width()),
                      std::uint16_t(area.height()), ~0u),
        nullptr);
    // Stays null unless depth and length both fit. The length check proves four bytes a pixel with
    // no padding, for example 10x10 pixels in 400 bytes, which is what the QImage constructor
    // assumes. That constructor only refers to the reply's memory, so copy() has to come before
    // free().
    QImage copy;
    // A 24-bit visual comes as 32 bits a pixel, blue first: Qt's RGB32.
    if (image && image->depth == 24 &&
        xcb_get_image_data_length(image) == area.width() * area.height() * 4)
        copy = QImage(xcb_get_image_data(image), area.width(), area.height(), QImage::Format_RGB32)
                   .copy();
    free(image);
    return copy;
}

Result Desktop::readClipboard() const
{
    return tool(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
}

// A client area at (300,200) and the point (10,20) put the pointer at (310,220). The position is
// asked anew on each call, as the window may have moved.
int Desktop::moveTo(const QString &window, int x, int y) const
{
    // To the screen position the X server gives the window.
    const QPoint at = clientPosition(window) + QPoint(x, y);
    return said(
        tool(QStringLiteral("xdotool"),
             {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}));
}

// A failed move returns its code without a click, which would otherwise land wherever the pointer
// happens to be.
int Desktop::clickAt(const QString &window, int x, int y) const
{
    if (const int moved = moveTo(window, x, y); moved != 0)
        return moved;
    return said(tool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}));
}

int Desktop::closeWindow(const QString &window) const
{
    // With -i wmctrl takes `window` as an id and not as part of a title.
    return said(
        tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window}));
}

QString Desktop::closeAndSeeTheEnd(const QString &window, QProcess &program) const
{
    if (const int closed = closeWindow(window); closed != 0)
        return QStringLiteral("wmctrl could not close the window %1 (exit %2)")
            .arg(window)
            .arg(closed);
    if (!program.waitForFinished(10000))
        return QStringLiteral("the program still ran 10 s after its window %1 was closed")
            .arg(window);
    // The exit code is meaningful only after a normal exit, so a crash is told apart first.
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
        return QStringLiteral("the program %1 after its window was closed")
            .arg(program.exitStatus() == QProcess::NormalExit
                     ? QStringLiteral("exited with %1").arg(program.exitCode())
                     : QStringLiteral("crashed"));
    return {};
}

// `size` is written even when the answer is an error; it is then empty if xwininfo gave no size.
QString Desktop::notWhollyOnScreen(const QString &window, QSize screen, QSize *size) const
{
    const Result info = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    const QString text = QString::fromUtf8(info.out);
    const auto number = [&text](const char *name) {
        return QRegularExpression(QLatin1String(name) + QStringLiteral(": (\\d+)"))
            .match(text)
            .captured(1)
            .toInt();
    };
    *size = QSize(number("Width"), number("Height"));
    const QPoint client = clientPosition(window);
    const QList<int> frame = frameExtents(window); // left, right, top, bottom
    if (size->isEmpty() || frame.size() != 4)
        return QStringLiteral("the window's size or frame is unknown: %1; its frame extents: %2")
            .arg(info.report())
            .arg(frame.size());
    // Grows the client area by the frame: a client at (100,100) of 400x300 with extents 1, 1, 26,
    // 5 gives (99,74) and 402x331. Touching the screen's edge still counts as inside.
    const QRect framed(client - QPoint(frame[0], frame[2]),
                       *size + QSize(frame[0] + frame[1], frame[2] + frame[3]));
    if (QRect(QPoint(), screen).contains(framed))
        return {};
    return QStringLiteral("the framed window is at %1,%2, %3x%4, on a screen of %5x%6")
        .arg(framed.x())
        .arg(framed.y())
        .arg(framed.width())
        .arg(framed.height())
        .arg(screen.width())
        .arg(screen.height());
}

QByteArray Desktop::waylandClipboardText() const
{
    // wl-paste would otherwise add a line break to text, and a comparison with what was copied
    // would fail.
    return tool(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}).out;
}

} // namespace session
