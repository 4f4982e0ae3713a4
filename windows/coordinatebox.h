// SPDX-License-Identifier: MIT
#pragma once

#include <QLineEdit>

// A box the map window writes a coordinate text into, which the user may
// also edit.
class CoordinateBox : public QLineEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CoordinateBox)

public:
    explicit CoordinateBox(QWidget *parent = nullptr);
    ~CoordinateBox() override = default;

    // Writes `text` and shows its start: the boxes are narrower than 15
    // significant digits, and the sign and whole part are what a player
    // reads, where QLineEdit would leave the cursor at the end and scroll
    // there. An unchanged text is left alone: no repaint, and the user's
    // cursor and selection stay where they were.
    void showText(const QString &text);
};
