// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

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

namespace fonts {

// The family to draw a layout's `family` with, among the `installed` ones:
// the family itself where it is installed and scales smoothly; otherwise
// the first installed of its stand-ins. Windows has "MS Sans Serif" as a
// bitmap font in a few sizes only, which cannot follow screen scaling; its
// TrueType successor, "Microsoft Sans Serif", is what Windows maps it to.
// Elsewhere Liberation Sans or Arimo (Arial's metrics) and DejaVu Sans
// (drawn like Verdana) take the places. Unknown families are kept for Qt's
// own fallback to decide.
QString familyFor(const QString &family, const QStringList &installed,
                  const std::function<bool(const QString &)> &scalesSmoothly);

} // namespace fonts
