// SPDX-License-Identifier: MIT
#pragma once

#include <Qt>

// Whether the map window's frame offers to close it, and so end the
// program: the window flag for its close button, or none.
Qt::WindowFlags mapWindowCloseButton();
