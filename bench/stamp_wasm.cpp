// SPDX-License-Identifier: MIT
// In the browser the page itself sees the first frame (bench/web.mjs), and
// the program goes on running, as Korvath does there: nothing to print.
#include "stamp.h"

std::string firstFrameStamp()
{
    return {};
}
