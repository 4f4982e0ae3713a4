// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// Asks the desktop to keep `window` out of its taskbar. Call before the
// window is first shown.
void keepOffTaskbar(QWidget *window);

// Shows `window`, a tool window with no parent, to the window manager as a
// window of its own, transient for no other, keeping its type and frame.
// Call before the window is first shown.
void keepTransientForNothing(QWidget *window);
