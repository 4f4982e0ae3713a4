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
#include "placement.h"

#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <emscripten/html5.h>
#include <emscripten/val.h>
#include <optional>
#include <string>

namespace {

using emscripten::val;

void placeOnScreen(QWidget *window)
{
    const QRect screen = window->screen()->availableGeometry();
    // The frame Qt's web platform draws, whose margins it knows as soon as
    // the window is shown: before, they are none, and the client area alone
    // is centred.
    const QMargins frame = window->windowHandle()->frameMargins();
    const QSize framed = window->size().grownBy(frame);
    const QRect centred = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, framed, screen);
    // Where the page is smaller, its top-left corner keeps the title and the
    // boxes in view.
    window->windowHandle()->setFramePosition(
        QPoint(qMax(centred.left(), screen.left()), qMax(centred.top(), screen.top())));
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

void keepPlacedOnScreen(QWidget *window)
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
    QObject::connect(window->screen(), &QScreen::availableGeometryChanged, window,
                     [window] { placeOnScreen(window); });
}
