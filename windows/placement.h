// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// Where `window` stays on its screen, from its first frame: call before it
// is first shown. On the desktop the window manager places a new window and
// the user moves it. In the browser the program places it: first where the
// page showed its place while the program downloaded (and the page is told
// when the window is drawn there), else centred on the page, its frame
// whole where the page is large enough; and again whenever the page
// changes size (a phone turned, a browser window resized), so that it
// never lies beyond an edge.
void keepPlacedOnScreen(QWidget *window);
