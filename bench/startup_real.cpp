// SPDX-License-Identifier: MIT
// Korvath's own start, ending at the map window's first painted frame.
#include "firstpaint.h"
#include "launch.h"
#include "mapwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    prepareDesktop();
    QApplication app(argc, argv);
    desktopReady();
    auto *map = new MapWindow;
    new FirstPaint(map);
    map->show();
    return QApplication::exec();
}
