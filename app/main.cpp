#include "fonts.h"
#include "mapwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    installFontSubstitutes();

    auto *map = new MapWindow; // deletes itself when closed
    map->show();
    return QApplication::exec();
}
