// SPDX-License-Identifier: MIT
// The real desktops the end-to-end tests run Korvath in, each started and
// stopped here and nowhere else:
// - XSession (xsession.cpp): an X server (Xvfb) with a window manager,
//   openbox or KDE Plasma's KWin;
// - GnomeSession (gnomesession.cpp): GNOME's compositor (mutter), headless,
//   on its own session bus, with XWayland or as plain Wayland;
// - KWinWaylandSession (kwinwaylandsession.cpp): KDE Plasma's Wayland
//   compositor (KWin), headless, on its own session bus, with XWayland;
// - WineSession (winesession.cpp): Wine on such an X server, with a Windows
//   prefix of its own, for the Windows build;
// - AccessibilityBus (accessibility.cpp): the desktop's accessibility bus on
//   a private session bus, switched on as a screen reader switches it on.
// What they share (running a helper, Korvath's own process, the desktop a
// test sees) is in desktopsession.cpp, the X connection in xconnection.cpp.
// A session that cannot start says why; the tests then fail, never skip.
#pragma once

#include "processes.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <xcb/xproto.h>

namespace session {

// A program a test started (Korvath, its errors passed on to the test's);
// killed when dropped while it still runs.
struct EndProgram {
    void operator()(QProcess *program) const;
};
using Program = std::unique_ptr<QProcess, EndProgram>;

// The pattern that waitForWindow() and the other X11 views take (xdotool's
// extended regular expressions) for a window titled exactly `title`.
QString exactTitle(const QString &title);

// A desktop the tests start programs in.
class Desktop {
public:
    Desktop();
    virtual ~Desktop();
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    // What a program started in this desktop gets: the display variables, a
    // private runtime folder, HOME and XDG folders.
    QProcessEnvironment environment() const { return env; }
    Result tool(const QString &program, const QStringList &arguments,
                const QByteArray &input = {}) const
    {
        return run(program, arguments, env, input);
    }
    // The same with a dark desktop palette: qt6ct's "darker" scheme, as a user
    // of a dark desktop has it.
    QProcessEnvironment darkThemeEnvironment() const;
    QString display() const { return env.value(QStringLiteral("DISPLAY")); }
    QString home() const { return scratch.path(); }

    // Korvath started here into `korvath`, in `locale` (LC_ALL), with
    // `environment` in place of this desktop's where a test has added to it
    // (a bus, a scale, a theme); then, on a desktop with an X server, its
    // map window once placed: the window's id. *why is empty when all of
    // that came, and else says whether the program ended first or which
    // windows there were. `executable` is another build's Korvath, or its
    // launcher, in place of this build's.
    QString startKorvath(Program &korvath, const QString &locale, QString *why,
                         const QProcessEnvironment &environment = {},
                         const QString &executable = {}) const;

    // X11 views, for desktops with an X server (XWayland included).
    // The first visible window whose title matches, once the window manager
    // has placed it (its position steady); on a miss, empty, and the test's
    // log says which windows there were.
    QString waitForWindow(const QString &title, int timeoutMs = 10000) const;
    // Every visible window of the X server, its id, place, title and class.
    QString visibleWindows() const;
    bool windowExists(const QString &title) const;
    QStringList windowsTitled(const QString &title) const;
    QPoint clientPosition(const QString &window) const;
    QList<int> frameExtents(const QString &window) const; // left, right, top, bottom
    QByteArray properties(const QString &window) const;
    // What keeps `window` from being, to the window manager, a utility
    // window off the taskbar of the fixed `size`; empty where nothing does.
    QString notAFixedToolWindow(const QString &window, QSize size) const;
    xcb_window_t selectionOwner(const char *selection) const;
    // The window's pixels as the X server holds them; `area` is in the
    // window's own coordinates.
    QImage grab(const QString &window, QRect area) const;
    // The clipboard as another X11 program reads it; readClipboard() with
    // xclip's exit code and its words, for a test that says why it missed.
    QByteArray clipboardText() const { return readClipboard().out; }
    Result readClipboard() const;
    // The clipboard as a native Wayland program reads it, where the desktop
    // is a Wayland compositor.
    QByteArray waylandClipboardText() const;
    QString waylandDisplay() const { return env.value(QStringLiteral("WAYLAND_DISPLAY")); }
    // Moves the pointer to (x, y) in `window`, in screen pixels; then clicks.
    // Exit codes of xdotool.
    int moveTo(const QString &window, int x, int y) const;
    int clickAt(const QString &window, int x, int y) const;
    // Asks the window manager to close `window`, as its close button does
    // (and as a test can where the pointer does not reach the frame); the
    // exit code of wmctrl.
    int closeWindow(const QString &window) const;
    // closeWindow(), and then `program`'s end: empty where it ended of
    // itself with 0 within 10 s, else what happened instead.
    QString closeAndSeeTheEnd(const QString &window, QProcess &program) const;
    // What keeps `window`, its frame included, from lying wholly on the
    // screen (0, 0, `screen`): empty where nothing does. The client area's
    // size goes to *size.
    QString notWhollyOnScreen(const QString &window, QSize screen, QSize *size) const;

protected:
    // The X11 class of the program's windows, quoted as xprop prints it.
    virtual QByteArray windowClass() const { return QByteArrayLiteral("\"Korvath\""); }

    QTemporaryDir scratch; // before env, which is made in it
    QProcessEnvironment env;
};

enum class WindowManager {
    Openbox,
    KWin, // KDE Plasma's, on a session bus of its own as Plasma runs it
};

class XSession : public Desktop {
public:
    // The screen is tall enough for the map window at scale 2 unless a test
    // asks for another (a laptop's short one).
    explicit XSession(WindowManager windowManager = WindowManager::Openbox,
                      QSize screen = {1600, 1900})
        : manager(windowManager)
        , screenSize(screen)
    {
    }
    ~XSession() override;
    // Xvfb on a free display, then the window manager; true once it manages
    // windows.
    bool start(QString *why);
    WindowManager windowManager() const { return manager; }

private:
    bool startOpenbox(QString *why);
    bool startKWin(QString *why);

    WindowManager manager;
    QSize screenSize;
    QProcess xvfb;
    QProcess windowManagerProcess;
};

// Wine on an XSession: Windows programs in a fresh 64-bit prefix of the
// session's own (testbed/wine), their windows on the X server. Wine
// draws the frames of tool windows itself, inside their X windows. Its
// server and its own programs (explorer.exe, services.exe) run from the
// start to the end of the session, as on a desktop where Wine is in use.
class WineSession : public XSession {
public:
    explicit WineSession(QSize screen = {1600, 1900})
        : XSession(WindowManager::Openbox, screen)
    {
    }
    ~WineSession() override;
    bool start(QString *why);

    // The Windows user's locale, a Unix locale name ("de_DE.UTF-8"), for
    // every Windows program from now on, Wine's own included. Wine takes it
    // from the Unix locale variables of each program and rewrites the
    // prefix's region settings when it differs from the last program's. A
    // new locale ends every program of the prefix and starts Wine again in
    // it. `why` says what Wine's first program in it said when it failed.
    bool setUserLocale(const QString &locale, QString *why);
    // A Windows program started in the prefix; killed when dropped.
    Program startProgram(const QString &program, const QStringList &arguments) const;
    // A Windows program run to its end.
    Result windowsTool(const QString &program, const QStringList &arguments,
                       const QByteArray &input = {}) const;
    // Sets a value in the registry (reg.exe's add: KEY NAME TYPE DATA).
    // `why` says what reg.exe said when it could not.
    bool setRegistry(const QString &key, const QString &name, const QString &type,
                     const QString &data, QString *why = nullptr) const;
    // Removes a value from the registry; true also where there was none.
    // `why` says what reg.exe said when the value stays.
    bool removeRegistry(const QString &key, const QString &name, QString *why = nullptr) const;
    QString prefix() const { return scratch.filePath(QStringLiteral("wine")); }

protected:
    QByteArray windowClass() const override { return QByteArrayLiteral("\"korvath.exe\""); }

private:
    QProcessEnvironment windowsEnvironment() const;
    // The prefix's server, kept running, and Wine's own programs, started
    // in the user's locale.
    bool startWine(QString *why);

    QString userLocale = QStringLiteral("en_US.UTF-8");
};

class GnomeSession : public Desktop {
public:
    GnomeSession() = default;
    ~GnomeSession() override;
    // mutter on a private session bus: with XWayland, or plain Wayland where
    // `withX11` is false. True once it takes clients and its seat has a
    // keyboard and a pointer. Without X11 the windows' places are the
    // compositor's: it centres each new window on the screen (GNOME's
    // "center new windows"), so that a test knows where they are.
    bool start(bool withX11, QString *why);
    static constexpr QSize screen{1280, 1024};

    // The seat's virtual pointer and keyboard, for native Wayland windows.
    // mutter takes only relative motion from it, and after a long motion the
    // window under the pointer can be told of a point some pixels beyond the
    // motion's end (mutter 43), so a test steers by what the program shows.
    bool pointerTo(QPoint position); // on the screen, by way of its corner
    bool movePointer(QPoint step);
    bool click();
    bool keys(const QString &evdevCodes); // "56+62" is Alt+F4

private:
    bool play(const QByteArray &line);

    QProcess bus;
    QProcess mutter;
    QProcess seat; // keeps the virtual keyboard and pointer plugged in
};

class KWinWaylandSession : public Desktop {
public:
    KWinWaylandSession() = default;
    ~KWinWaylandSession() override;
    // kwin_wayland with a virtual screen and XWayland on a private session
    // bus; true once KWin manages XWayland's windows. Programs started here
    // see a Wayland session with DISPLAY set, as on a Plasma desktop.
    // Pointer and keys from xdotool reach X11 windows, not KWin's own window
    // frames: a test closes a window through the window manager instead.
    bool start(QString *why);
    static constexpr QSize screen{1280, 1024};

private:
    QProcess bus;
    QProcess kwin;
};

// The accessibility bus switched on, for the program and a screen reader's
// client in `desktop`: on the desktop's session bus where it has one (GNOME),
// on a private one otherwise.
class AccessibilityBus {
public:
    AccessibilityBus() = default;
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus &) = delete;
    AccessibilityBus &operator=(const AccessibilityBus &) = delete;

    bool start(const Desktop &desktop, QString *why);
    // The desktop's environment with this session bus in it.
    QProcessEnvironment environment() const { return env; }

private:
    qint64 servicePid(const QString &busAddress, const QString &service) const;

    QProcess bus;
    QProcessEnvironment env;
    QList<qint64> services; // the bus launcher and the registry
};

// A screen reader's client on an accessibility bus (atspi_client.py, with
// Debian's pyatspi): asks what Orca would ask, one request at a time.
class ScreenReader {
public:
    ScreenReader() = default;
    ~ScreenReader();
    ScreenReader(const ScreenReader &) = delete;
    ScreenReader &operator=(const ScreenReader &) = delete;

    // `timeoutMs`: how long a call may wait for the program's answer.
    bool start(const AccessibilityBus &bus, int timeoutMs, QString *why);
    // One request (see atspi_client.py); the answer holds "error" when the
    // client or the program failed, and "ms", how long the program took.
    QJsonObject ask(const QJsonObject &request);

private:
    QProcess client;
    int timeout = 0;
};

} // namespace session
