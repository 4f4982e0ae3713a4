// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

// A label that acts as a button: a press and a release both over it make a
// click. Its mouse events stay its own and never reach the window beneath.
class ClickLabel : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClickLabel)

public:
    explicit ClickLabel(QWidget *parent = nullptr);
    ~ClickLabel() override = default;

    // What a press and release over it do, for a screen reader's press.
    void click() { emit clicked(); }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
