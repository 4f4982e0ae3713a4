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

// The main window: the Portland map with the world coordinates under the
// pointer in three boxes. A click on the map copies the pair box's text.
class MapWindow : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MapWindow)

public:
    explicit MapWindow(ClipboardWriter clipboard = writeToSystemClipboard,
                       QWidget *parent = nullptr);
    ~MapWindow() override;

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showCoordinatesAt(QPointF position);
    bool isMapSurface(QPointF position) const;
    void copyPairToClipboard();
    void showAbout();
    void showMapForScreen();

    std::unique_ptr<Ui::MapWindow> ui;
    ClipboardWriter clipboard;
    std::string decimalSeparator; // the user's locale, read once
    QPointer<AboutWindow> about;
    QPixmap standardMap;    // the layout's own picture, for screens at 1x
    qreal mapDensity = 1.0; // the device pixel ratio the shown picture is for
};
