// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// Asks the desktop to keep `window` out of its taskbar. Call before the
// window is first shown.
void keepOffTaskbar(QWidget *window);
