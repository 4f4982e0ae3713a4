// SPDX-License-Identifier: MIT
// The browser: the page is the screen, and no window manager places windows
// on it. Qt puts a new window at the page's corner, its frame partly beyond
// the left edge.
//
// While the program downloads, the page shows the window's place: its
// frame, and the map where the window draws it (#placeholder, laid out by
// the page's start.js as the window will be). The window takes that place
// exactly, so that its first frame moves nothing on screen, and tells the
// page once it has been drawn there, for the page to take its picture
// away: never earlier, which would show the bare page for a frame.
//
// The page changes size whenever the browser's window does (resized,
// snapped to half the screen, its developer tools opened, the browser's
// zoom, an installed app's window resized): the program then takes the
// scale at which its window fits again, as at its start, and places it
// again as it placed it then.
#include "placement.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <emscripten/html5.h>
#include <emscripten/val.h>
#include <optional>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>
#include <string>

namespace {

using emscripten::val;

// Centred on the page, in the page's own pixels as start.js centres the
// window's place: whole pixels, and where the page is smaller, the frame's
// top-left corner kept in it, so that the title and the boxes stay in view.
// The client area's position is what is set: the web platform takes a
// frame position for the client area's.
void placeOnScreen(QWidget *window)
{
    QWindow *shown = window->windowHandle();
    const QRect page = shown->screen()->handle()->availableGeometry();
    // The frame Qt's web platform draws, whose margins it knows as soon as
    // the window is shown: before, they are none, and the client area alone
    // is centred.
    const QMargins frame = shown->handle()->frameMargins();
    const QSize framed = shown->handle()->geometry().size().grownBy(frame);
    const QPoint corner(page.left() + qMax(0, (page.width() - framed.width()) / 2),
                        page.top() + qMax(0, (page.height() - framed.height()) / 2));
    shown->setPosition(
        QHighDpi::fromNativeWindowGeometry(corner + QPoint(frame.left(), frame.top()), shown));
}

// The program's scale, the start's (the whole program's, fitScreensTo())
// times the screen's own factor, which is what changes later.
double startScale = 1;

// Places the map window again for the page's size now, first giving the
// program the scale `fitting` chooses for it where that is another than it
// has: every window keeps its size and layout in the program's own pixels
// (and so the numbers stay what they are), and is drawn at the new
// density. The other windows (About, a failure box) keep their places
// beside the map window.
void fitAndPlace(QWidget *window, FittingScale fitting)
{
    QScreen *screen = window->screen();
    QWindow *map = window->windowHandle();
    struct Kept {
        QWindow *window;
        QSize size;
        QPoint offset; // from the map window's, in the program's pixels
    };
    // A window's size read back from the platform is rounded at each scale
    // (853 pixels drawn as 589 at 0.69 come back as 854): a window of a
    // fixed size keeps that one.
    const auto sizeOf = [](const QWidget *widget) {
        return widget->minimumSize() == widget->maximumSize() ? widget->minimumSize()
                                                              : widget->size();
    };
    QList<Kept> kept;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        QWindow *shown = widget->windowHandle();
        if (shown && shown != map && shown->handle())
            kept.append({shown, sizeOf(widget), shown->position() - map->position()});
    }
    const double wanted = fitting(screen->handle()->availableGeometry().size());
    if (!qFuzzyCompare(wanted, QHighDpiScaling::factor(screen))) {
        QHighDpiScaling::setScreenFactor(screen, wanted / startScale);
        kept.append({map, sizeOf(window), {}});
        for (const Kept &each : std::as_const(kept)) {
            each.window->resize(each.size);
            QWindowSystemInterface::handleWindowDevicePixelRatioChanged<
                QWindowSystemInterface::SynchronousDelivery>(each.window);
        }
    }
    placeOnScreen(window);
    for (const Kept &each : std::as_const(kept)) {
        if (each.window != map && each.window->isVisible())
            each.window->setPosition(map->position() + each.offset);
    }
}

// The page's picture of the window, while it shows one.
std::optional<val> placeholder()
{
    val shown = val::global("document").call<val>("getElementById", std::string("placeholder"));
    if (!shown.as<bool>() || shown["hidden"].as<bool>())
        return std::nullopt;
    return shown;
}

// Where the page shows the window's client area, in the page's CSS pixels
// from the corner of its body, as the platform counts a screen's and a
// window's position.
QPoint clientAreaShownAt(const val &picture)
{
    const val body = val::global("document")["body"].call<val>("getBoundingClientRect");
    const val box = picture.call<val>("getBoundingClientRect");
    // The frame is the picture's border.
    return QPoint(qRound(box["left"].as<double>() - body["left"].as<double>()) +
                      picture["clientLeft"].as<int>(),
                  qRound(box["top"].as<double>() - body["top"].as<double>()) +
                      picture["clientTop"].as<int>());
}

// The toolkit draws a painted window onto its canvas in the browser's next
// animation frame: one frame later, that is on screen.
EM_BOOL sayDrawn(double, void *)
{
    const val document = val::global("document");
    document.call<bool>("dispatchEvent", val::global("Event").new_(std::string("korvath-drawn")));
    return EM_FALSE;
}

EM_BOOL frameDrawing(double, void *)
{
    emscripten_request_animation_frame(sayDrawn, nullptr);
    return EM_FALSE;
}

class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(QWidget *window)
        : QObject(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            emscripten_request_animation_frame(frameDrawing, nullptr);
            watched->removeEventFilter(this);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void keepPlacedOnScreen(QWidget *window, FittingScale fitting)
{
    // Placed before it is first shown, so that its first frame is where it
    // stays: moved after, the toolkit would draw it a second time.
    window->winId();
    if (const std::optional<val> picture = placeholder()) {
        // In the window's own pixels, which the program's scale may make
        // smaller than the page's: below a scale of 1 each of the page's
        // pixels has a position of the window's that lands on it exactly.
        QWindow *shown = window->windowHandle();
        shown->setPosition(QHighDpi::fromNativeWindowGeometry(clientAreaShownAt(*picture), shown));
    } else {
        placeOnScreen(window);
    }
    new FirstPaintWatch(window);
    startScale = QHighDpiScaling::factor(window->screen());
    QObject::connect(window->screen(), &QScreen::availableGeometryChanged, window,
                     [window, fitting] {
                         // A new scale changes the screen's size in the
                         // program's pixels too: that change is this one's.
                         static bool refitting = false;
                         if (refitting)
                             return;
                         refitting = true;
                         fitAndPlace(window, fitting);
                         refitting = false;
                     });
}
