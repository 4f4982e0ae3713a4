// SPDX-License-Identifier: MIT
#pragma once

// What a screen reader meets in the program's windows, where Qt's own
// accessibility falls short:
// - the text boxes answer every text query themselves: Qt 6.4's line edit
//   hands word, sentence and line queries to QTextBoundaryFinder, which
//   never returns for some texts (a word query at the start of "-388.29…",
//   the Y of most of the map): textpieces.h answers them;
// - a label that acts as a button (the About window's " X") is a button that
//   can be pressed;
// - the two windows are windows, not panes;
// - the About window's border lines are separators, not window frames.
// Installed once, before the first window is made.
void installAccessibility();
