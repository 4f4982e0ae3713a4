// SPDX-License-Identifier: MIT
// Desktops: the window manager places the window.
#include "placement.h"

void keepPlacedOnScreen(QWidget *, FittingScale) {}
