// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>

class QWidget;

// Where `window`'s frame visibly begins on the screen: its outer top-left
// corner, in Qt's logical coordinates, for the About window to land on.
QPoint outerTopLeft(const QWidget *window);
