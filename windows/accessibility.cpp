// SPDX-License-Identifier: MIT
#include "accessibility.h"

#include "borderline.h"
#include "clicklabel.h"
#include "coordinatebox.h"

#include <QAccessibleWidget>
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

namespace {

using accessibility::Piece;
using accessibility::textPiece;

// A coordinate box: editable text, read and changed through the line edit's
// public interface, with text queries answered by textPiece().
class BoxAccessible : public QAccessibleWidget,
                      public QAccessibleTextInterface,
                      public QAccessibleEditableTextInterface {
public:
    explicit BoxAccessible(CoordinateBox *box)
        : QAccessibleWidget(box, QAccessible::EditableText)
    {
    }

    CoordinateBox *box() const { return static_cast<CoordinateBox *>(widget()); }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !box()->isReadOnly();
        state.selectableText = true;
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? box()->text() : QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString &text) override
    {
        if (t == QAccessible::Value)
            box()->setText(text);
        else
            QAccessibleWidget::setText(t, text);
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // QAccessibleTextInterface
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        if (index == 0 && box()->hasSelectedText()) {
            *start = int(box()->selectionStart());
            *end = *start + int(box()->selectionLength());
        }
    }
    int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            box()->deselect();
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            box()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }
    QString text(int start, int end) const override
    {
        const QString all = box()->text();
        if (start < 0 || end < start || start > all.size())
            return {};
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(box()->text().size()); }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *start,
                         int *end) const override
    {
        return textPiece(box()->text(), cursorOr(offset), boundary, Piece::At, start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *start,
                             int *end) const override
    {
        return textPiece(box()->text(), cursorOr(offset), boundary, Piece::Before, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *start,
                            int *end) const override
    {
        return textPiece(box()->text(), cursorOr(offset), boundary, Piece::After, start, end);
    }
    QRect characterRect(int offset) const override
    {
        const QString all = box()->text();
        if (offset < 0 || offset >= all.size())
            return {};
        // Measured from the text cursor, which Qt keeps where it is shown.
        const QFontMetrics metrics = box()->fontMetrics();
        const QRect cursor = box()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int left = cursor.center().x() -
                         metrics.horizontalAdvance(all.left(box()->cursorPosition())) +
                         metrics.horizontalAdvance(all.left(offset));
        const QRect local(left, cursor.top(), metrics.horizontalAdvance(all.mid(offset, 1)),
                          cursor.height());
        return QRect(box()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = box()->mapFromGlobal(point);
        return box()->rect().contains(local) ? box()->cursorPositionAt(local) : -1;
    }
    void scrollToSubstring(int start, int end) override
    {
        box()->setCursorPosition(end);
        box()->setCursorPosition(start);
    }
    QString attributes(int, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

    // QAccessibleEditableTextInterface
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString &text) override
    {
        QString all = box()->text();
        if (start < 0 || end < start || end > all.size())
            return;
        box()->setText(all.replace(start, end - start, text));
        box()->setCursorPosition(start + int(text.size()));
    }

private:
    // Qt's text queries name the cursor position -2.
    int cursorOr(int offset) const { return offset == -2 ? cursorPosition() : offset; }
};

// A label that acts as a button, and says so.
class PressableLabelAccessible : public QAccessibleWidget {
public:
    explicit PressableLabelAccessible(ClickLabel *label)
        : QAccessibleWidget(label, QAccessible::Button)
    {
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &action) override
    {
        if (action == pressAction())
            static_cast<ClickLabel *>(widget())->click();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

QAccessibleInterface *windowsFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("CoordinateBox"))
        return new BoxAccessible(static_cast<CoordinateBox *>(object));
    if (className == QLatin1String("ClickLabel"))
        return new PressableLabelAccessible(static_cast<ClickLabel *>(object));
    // Qt takes a plain widget for a pane within a window.
    if (className == QLatin1String("MapWindow") || className == QLatin1String("AboutWindow"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    if (className == QLatin1String("BorderLine"))
        return new QAccessibleWidget(static_cast<BorderLine *>(object), QAccessible::Separator);
    return nullptr;
}

} // namespace

void installAccessibility()
{
    QAccessible::installFactory(windowsFactory); // Qt keeps each factory once
}
