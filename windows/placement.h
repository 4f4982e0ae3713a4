// SPDX-License-Identifier: MIT
#pragma once

class QSize;
class QWidget;

// The program's scale for a screen whose available area is `available`
// pixels at scale 1.
using FittingScale = double (*)(QSize available);

// Where `window` stays on its screen, from its first frame: call before it
// is first shown. On the desktop the window manager places a new window and
// the user moves it. In the browser the program places it: first where the
// page showed its place while the program downloaded (and the page is told
// when the window is drawn there), else centred on the page, its frame
// whole where the page is large enough; and whenever the page changes size
// (a phone turned, a browser window resized, the browser's zoom) it takes
// the scale `fitting` gives for the new size and is placed again, so that
// it never lies beyond an edge.
void keepPlacedOnScreen(QWidget *window, FittingScale fitting);
