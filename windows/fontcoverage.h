// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Makes sure the characters of `text`, which the user typed or pasted, can
// be drawn with the font the program has. Where the program carries less
// than the whole of its font (the page), the rest is loaded the first time
// a text needs it, and every window is drawn anew with it.
void coverCharactersOf(const QString &text);
