// SPDX-License-Identifier: MIT
// The browser: the page is the screen, and no window manager places windows
// on it. Qt puts a new window at the page's corner, its frame partly beyond
// the left edge.
#include "placement.h"

#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace {

void placeOnScreen(QWidget *window)
{
    const QRect screen = window->screen()->availableGeometry();
    const QRect frame =
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->frameSize(), screen);
    // Where the page is smaller, its top-left corner keeps the title and the
    // boxes in view.
    window->move(qMax(frame.left(), screen.left()), qMax(frame.top(), screen.top()));
}

} // namespace

void keepPlacedOnScreen(QWidget *window)
{
    placeOnScreen(window);
    QObject::connect(window->screen(), &QScreen::availableGeometryChanged, window,
                     [window] { placeOnScreen(window); });
}
