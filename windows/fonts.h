#pragma once

class QWidget;

// Debian-packaged families that stand in for the layouts' Windows fonts
// wherever those are not installed. Call once, before any window exists.
void installFontSubstitutes();

// The layouts give font sizes in points as drawn at 96 dpi, where the
// windows' controls are measured in whole pixels. Turning each into the
// nearest whole pixel size keeps every text inside its control at any dpi
// setting and matches what the layouts were drawn with (8.25 pt is 11 px).
void snapFontsToPixels(QWidget *window);
