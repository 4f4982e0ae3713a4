// SPDX-License-Identifier: MIT
// In the browser the tab is the program's window and closes with it. A map
// window closed inside the page would leave the page blank, with nothing
// to bring it back but a reload, so its frame offers no close button.
#include "closebutton.h"

Qt::WindowFlags mapWindowCloseButton()
{
    return {};
}
