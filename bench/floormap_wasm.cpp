// SPDX-License-Identifier: MIT
#include "floormap.h"

#include <QByteArray>
#include <emscripten/val.h>

// Copies the page's bytes into program memory and decodes them; without bytes the pixmap stays
// null.
QPixmap floorMapPicture()
{
    using emscripten::val;
    const val bytes = val::module_property("korvathMap");
    QPixmap map;
    if (!bytes.as<bool>())
        return map;
    QByteArray picture(bytes["length"].as<qsizetype>(), Qt::Uninitialized);
    // The view aliases the array's own memory; heap growth before set() would invalidate it.
    val(emscripten::typed_memory_view(picture.size(),
                                      reinterpret_cast<unsigned char *>(picture.data())))
        .call<void>("set", bytes);
    map.loadFromData(picture, "GIF");
    return map;
}
