// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// Asks the desktop to keep `window` out of its taskbar. Call before the
// window is first shown.
void keepOffTaskbar(QWidget *window);

// The same for the program's main window, a tool window with no parent,
// which the window manager is also to see as a window of its own: transient
// for no other, with its type and frame kept.
void keepMainWindowOffTaskbar(QWidget *window);
