// SPDX-License-Identifier: MIT
#include "coordinatebox.h"

#include "fontcoverage.h"

CoordinateBox::CoordinateBox(QWidget *parent)
    : QLineEdit(parent)
{
    // What the user types or pastes may need more of the font than the
    // program's own texts do.
    connect(this, &QLineEdit::textEdited, this, &coverCharactersOf);
}

void CoordinateBox::showText(const QString &text)
{
    if (this->text() == text)
        return;
    setText(text);
    setCursorPosition(0);
}
