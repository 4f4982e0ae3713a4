// SPDX-License-Identifier: MIT
#include "floormap.h"

// Decodes the GIF from the program's resources; null if that fails.
QPixmap floorMapPicture()
{
    return QPixmap(QStringLiteral(":/map.gif"));
}
