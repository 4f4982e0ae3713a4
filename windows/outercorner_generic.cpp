// SPDX-License-Identifier: MIT
// X11 and Wayland: the frame the window manager reports is the one drawn.
#include "outercorner.h"

#include <QWidget>

QPoint outerTopLeft(const QWidget *window)
{
    return window->frameGeometry().topLeft();
}
