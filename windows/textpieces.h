// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessible>
#include <QString>

// The pieces of a text that a screen reader asks a text box for, by
// character, word, sentence, line or the whole, as the coordinate boxes
// answer them (accessibility.h says why Qt's own answers will not do).
namespace accessibility {

// The part of `text` that a text query for `offset` with `boundary` answers,
// as Qt's text interface defines it: the piece at the offset, or the one
// before or after it. Offsets are in UTF-16 units; -1 for both ends and an
// empty text where there is no such piece.
enum class Piece { At, Before, After };
QString textPiece(const QString &text, int offset, QAccessible::TextBoundaryType boundary,
                  Piece piece, int *start, int *end);

} // namespace accessibility
