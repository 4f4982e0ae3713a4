// SPDX-License-Identifier: MIT
// The browser: the page is the screen, and no window manager places windows
// on it. Qt puts a new window at the page's corner, its frame partly beyond
// the left edge.
#include "placement.h"

#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace {

void placeOnScreen(QWidget *window)
{
    const QRect screen = window->screen()->availableGeometry();
    // The frame Qt's web platform draws, whose margins it knows as soon as
    // the window exists: QWidget learns them only once it is shown.
    const QMargins frame = window->windowHandle()->frameMargins();
    const QSize framed = window->size().grownBy(frame);
    const QRect centred = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, framed, screen);
    // Where the page is smaller, its top-left corner keeps the title and the
    // boxes in view.
    window->windowHandle()->setFramePosition(
        QPoint(qMax(centred.left(), screen.left()), qMax(centred.top(), screen.top())));
}

} // namespace

void keepPlacedOnScreen(QWidget *window)
{
    // Placed before it is first shown, so that its first frame is where it
    // stays: moved after, the toolkit would draw it a second time.
    window->winId();
    placeOnScreen(window);
    QObject::connect(window->screen(), &QScreen::availableGeometryChanged, window,
                     [window] { placeOnScreen(window); });
}
