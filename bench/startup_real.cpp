// Korvath's own start, ending at the map window's first painted frame.
#include "firstpaint.h"
#include "mapwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    auto *map = new MapWindow;
    new FirstPaint(map);
    map->show();
    return QApplication::exec();
}
