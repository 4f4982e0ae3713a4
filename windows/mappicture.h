// SPDX-License-Identifier: MIT
#pragma once

#include <QPixmap>

// The map picture for a screen of `devicePixelRatio` device pixels per
// logical pixel, always 668 x 894 logical pixels. At 1 that is the layout's
// own picture, `standard`; below 1 (a short screen's scale) that picture
// scaled down smoothly, once. Above 1 it is made from the picture
// drawn at twice the density (":/map@2x.png", decoded once, on first need):
// as it is at 2, and otherwise scaled smoothly, once, to the screen's own
// pixels, so that painting it copies pixels one for one.
QPixmap mapPictureFor(qreal devicePixelRatio, const QPixmap &standard);
