// SPDX-License-Identifier: MIT
#include "accessibility.h"

#include "borderline.h"
#include "clicklabel.h"
#include "coordinatebox.h"
#include "textpieces.h"

#include <QAccessibleWidget>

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
