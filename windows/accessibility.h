// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessible>
#include <QString>

// What a screen reader meets in the program's windows, where Qt's own
// accessibility falls short:
// - the text boxes answer every text query themselves: Qt 6.4's line edit
//   hands word, sentence and line queries to QTextBoundaryFinder, which
//   never returns for some texts (a word query at the start of "-388.29…",
//   the Y of most of the map);
// - a label that acts as a button (the About window's " X") is a button that
//   can be pressed;
// - the two windows are windows, not panes;
// - the About window's border lines are separators, not window frames.
// Installed once, before the first window is made.
void installAccessibility();

namespace accessibility {

// The part of `text` that a text query for `offset` with `boundary` answers,
// as Qt's text interface defines it: the piece at the offset, or the one
// before or after it. Offsets are in UTF-16 units; -1 for both ends and an
// empty text where there is no such piece.
enum class Piece { At, Before, After };
QString textPiece(const QString &text, int offset, QAccessible::TextBoundaryType boundary,
                  Piece piece, int *start, int *end);

} // namespace accessibility
