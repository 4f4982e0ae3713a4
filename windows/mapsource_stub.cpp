// SPDX-License-Identifier: MIT
// The desktops: the picture is compiled into the program.
#include "mapsource.h"

void takeMapPicture(QWidget *) {}
