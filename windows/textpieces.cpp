// SPDX-License-Identifier: MIT
#include "textpieces.h"

#include <QList>

namespace accessibility {

namespace {

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_');
}

// Within a number, a point, comma or other decimal separator between two
// digits belongs to the word ("-388.29" is the words "-" and "388.29").
bool joinsDigits(const QString &text, qsizetype i)
{
    const QChar c = text[i];
    const bool separator = c == QLatin1Char('.') || c == QLatin1Char(',') || c == QChar(0x066B) ||
                           c == QChar(0x066C) || c == QLatin1Char('\'');
    return separator && i > 0 && i + 1 < text.size() && text[i - 1].isDigit() &&
           text[i + 1].isDigit();
}

// Where each piece of `text` begins, and its end last: 0 = b0 < ... < bn.
QList<int> boundaries(const QString &text, QAccessible::TextBoundaryType type)
{
    const int length = int(text.size());
    QList<int> at{0};
    switch (type) {
    case QAccessible::CharBoundary:
        for (int i = 0; i < length;) {
            int next = i + 1;
            if (text[i].isHighSurrogate() && next < length && text[next].isLowSurrogate())
                ++next;
            while (next < length && text[next].isMark())
                ++next; // a combining mark stays with its letter
            at << next;
            i = next;
        }
        return at;
    case QAccessible::WordBoundary:
        for (int i = 0; i < length;) {
            int next = i + 1;
            if (isWordCharacter(text[i])) {
                while (next < length && (isWordCharacter(text[next]) || joinsDigits(text, next)))
                    ++next;
            } else if (text[i].isSpace()) {
                while (next < length && text[next].isSpace())
                    ++next;
            }
            at << next;
            i = next;
        }
        return at;
    case QAccessible::SentenceBoundary:
        // A sentence ends after its closing marks and the spaces after them.
        for (int i = 0; i < length; ++i) {
            const QChar c = text[i];
            if ((c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?')) &&
                i + 1 < length && text[i + 1].isSpace()) {
                int next = i + 1;
                while (next < length && text[next].isSpace())
                    ++next;
                if (next < length)
                    at << next;
                i = next - 1;
            }
        }
        at << length;
        return at;
    case QAccessible::ParagraphBoundary:
    case QAccessible::LineBoundary:
    case QAccessible::NoBoundary:
        break; // one line, one paragraph
    }
    at << length;
    return at;
}

} // namespace

QString textPiece(const QString &text, int offset, QAccessible::TextBoundaryType boundary,
                  Piece piece, int *start, int *end)
{
    *start = *end = -1;
    const int length = int(text.size());
    if (text.isEmpty() || offset < 0 || offset > length)
        return {};
    const QList<int> at = boundaries(text, boundary);
    const int pieces = int(at.size()) - 1;
    // The piece the offset is in; the end of the text is past the last one.
    int index = pieces;
    for (int i = 0; i < pieces; ++i)
        if (offset < at[i + 1]) {
            index = i;
            break;
        }
    switch (piece) {
    case Piece::At:
        // At the very end a query answers the last piece, a character none.
        if (index == pieces) {
            if (boundary == QAccessible::CharBoundary)
                return {};
            index = pieces - 1;
        }
        break;
    case Piece::Before:
        --index;
        break;
    case Piece::After:
        ++index;
        break;
    }
    if (index < 0 || index >= pieces)
        return {};
    *start = at[index];
    *end = at[index + 1];
    return text.mid(*start, *end - *start);
}

} // namespace accessibility
