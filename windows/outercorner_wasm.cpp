// SPDX-License-Identifier: MIT
// The browser: Qt's web platform draws the frame itself and knows its
// margins from the window's first moment, but a window placed before it was
// shown (as the map window is, for its first frame to be where it stays)
// keeps the frame it had then, none, in its QWidget geometry; the platform
// window's own frame position is always right.
#include "outercorner.h"

#include <QWidget>
#include <QWindow>

QPoint outerTopLeft(const QWidget *window)
{
    if (const QWindow *shown = window->windowHandle())
        return shown->framePosition();
    return window->frameGeometry().topLeft();
}
