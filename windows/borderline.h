// SPDX-License-Identifier: MIT
#pragma once

#include <QFrame>

// A straight line drawn as part of a window's border: decoration, which a
// screen reader meets as a separator and nothing more.
class BorderLine : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BorderLine)

public:
    explicit BorderLine(QWidget *parent = nullptr)
        : QFrame(parent)
    {
    }
    ~BorderLine() override = default;
};
