// SPDX-License-Identifier: MIT
#pragma once

#include "clipboard.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

namespace Ui {
class MapWindow;
}
class AboutWindow;
class QTouchEvent;

// The main window: the Portland map with the world coordinates under the
// pointer in three boxes. A click on the map copies the pair box's text; a
// finger reads as it moves and copies where it lifts.
class MapWindow : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MapWindow)

public:
    // The window's fixed size, its layout's, for the program's start to fit
    // the screen to before the window exists.
    static constexpr QSize layoutSize{668, 853};

    explicit MapWindow(ClipboardWriter clipboard = writeToSystemClipboard,
                       QWidget *parent = nullptr);
    ~MapWindow() override;

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool followTouch(QTouchEvent *event);
    void showCoordinatesAt(QPointF position);
    bool isMapSurface(QPointF position) const;
    void copyPairToClipboard();
    void showAbout();
    void showMapForScreen();

    std::unique_ptr<Ui::MapWindow> ui;
    ClipboardWriter clipboard;
    std::string decimalSeparator; // the user's locale, read once
    QPointer<AboutWindow> about;
    int touchId = -1;                      // the finger that began on the map, while it is down
    bool pointerCameWithoutMotion = false; // over the window, since it last moved here
    QPixmap standardMap;                   // the layout's own picture, for screens at 1x
    qreal mapDensity = 1.0;                // the device pixel ratio the shown picture is for
};
