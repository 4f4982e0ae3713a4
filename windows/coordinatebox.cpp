// SPDX-License-Identifier: MIT
#include "coordinatebox.h"

CoordinateBox::CoordinateBox(QWidget *parent)
    : QLineEdit(parent)
{
}

void CoordinateBox::showText(const QString &text)
{
    if (this->text() == text)
        return;
    setText(text);
    setCursorPosition(0);
}
