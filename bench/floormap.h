// SPDX-License-Identifier: MIT
// The floor's map picture: the GIF resource, or in the browser, where the
// program does not carry it, the page's own map.gif, whose bytes the page
// hands the program as Korvath's page does.
#pragma once

#include <QPixmap>

QPixmap floorMapPicture();
