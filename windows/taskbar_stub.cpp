// SPDX-License-Identifier: MIT
// Platforms without an X11 build: the tool-window flag is all there is.
#include "taskbar.h"

void keepOffTaskbar(QWidget *) {}
void keepMainWindowOffTaskbar(QWidget *) {}
