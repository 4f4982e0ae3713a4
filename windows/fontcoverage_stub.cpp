// SPDX-License-Identifier: MIT
// On the desktop the system's fonts are all there, and Qt falls back among
// them for any character.
#include "fontcoverage.h"

void coverCharactersOf(const QString &) {}
