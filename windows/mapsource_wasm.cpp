// SPDX-License-Identifier: MIT
// The browser: the page's start.js hands the program the bytes of the
// page's map.gif as the module's korvathMap.
#include "mapsource.h"

#include <QByteArray>
#include <QPalette>
#include <QPixmap>
#include <QWidget>
#include <emscripten/val.h>

void takeMapPicture(QWidget *window)
{
    using emscripten::val;
    const val bytes = val::module_property("korvathMap");
    if (!bytes.as<bool>())
        return;
    QByteArray picture(bytes["length"].as<qsizetype>(), Qt::Uninitialized);
    val(emscripten::typed_memory_view(picture.size(),
                                      reinterpret_cast<unsigned char *>(picture.data())))
        .call<void>("set", bytes);
    QPixmap map;
    if (!map.loadFromData(picture, "GIF"))
        return;
    QPalette withMap = window->palette();
    withMap.setBrush(QPalette::Window, QBrush(map));
    window->setPalette(withMap);
}
