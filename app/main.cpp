// SPDX-License-Identifier: MIT
#include "launch.h"
#include "mapwindow.h"
#include "placement.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    prepareDesktop();
    QApplication app(argc, argv);
    desktopReady();
    fitScreensTo(MapWindow::layoutSize);

    auto *map = new MapWindow; // deletes itself when closed
    keepPlacedOnScreen(
        map, [](QSize available) { return screenScaleFor(available, MapWindow::layoutSize); });
    map->show();
    // Window managers hand no focus by themselves to a new tool window, as
    // they take it for a helper of some other window; it is our main one.
    map->activateWindow();
    // Showing a window posts each of its widgets an update for later. A
    // browser draws the page's first frame before the event loop's first
    // turn, so those would repaint the whole window just after it; taken
    // now, they join the first paint. Elsewhere the loop would take them
    // first anyway.
    QCoreApplication::sendPostedEvents();
    return QApplication::exec();
}
