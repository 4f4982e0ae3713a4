// SPDX-License-Identifier: MIT
#include "closebutton.h"

Qt::WindowFlags mapWindowCloseButton()
{
    // Outside the browser the frame always has its close button.
    return Qt::WindowCloseButtonHint;
}
