// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QWidget>
#include <memory>

namespace Ui {
class AboutWindow;
}

// The frameless About window: name, version, what the program is for and
// where new versions are published. Its " X" label closes it, and so does
// Escape, as nothing in it takes the keyboard focus.
class AboutWindow : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutWindow)

public:
    // Opens with its top-left corner on `mapWindowCorner`, the map window's
    // outer top-left corner on the screen, so that it covers the title bar.
    explicit AboutWindow(QPoint mapWindowCorner, QWidget *parent = nullptr);
    ~AboutWindow() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void closeByUser();

    std::unique_ptr<Ui::AboutWindow> ui;
};
