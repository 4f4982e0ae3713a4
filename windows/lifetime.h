// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// The program runs while any of its windows is open, the map window or the
// About window, and ends with exit code 0 when the last one has closed. Qt's
// own rule does not count tool windows, so every window registers here.
void keepRunningWhileOpen(QWidget *window);
