// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// Fits the fonts a window's layout names to this machine, once, when the
// window is created:
// - The layouts name Windows families ("MS Sans Serif", "Verdana"). Where
//   one is not installed, a Debian-packaged family of the same build takes
//   its place directly, so that Qt never has to search for the missing name.
// - The layouts give sizes in points as drawn at 96 dpi, where the controls
//   are measured in whole pixels. Each becomes the nearest whole pixel size
//   (8.25 pt is 11 px), which keeps every text inside its control at any dpi
//   setting.
void adaptLayoutFonts(QWidget *window);

// The same for one widget's own font; true when it changed.
bool adaptLayoutFont(QWidget *widget);
