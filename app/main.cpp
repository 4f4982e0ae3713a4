#include "mapwindow.h"
#include "platform.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (const QByteArray platform = preferredPlatform(
            qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_SESSION_TYPE"));
        !platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);

    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral(KORVATH_APP_ID));

    auto *map = new MapWindow; // deletes itself when closed
    map->show();
    // Window managers hand no focus by themselves to a new tool window, as
    // they take it for a helper of some other window; it is our main one.
    map->activateWindow();
    return QApplication::exec();
}
