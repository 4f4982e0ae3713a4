// SPDX-License-Identifier: MIT
#include "stamp.h"

#include <ctime>

std::string firstFrameStamp()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::to_string(now.tv_sec * 1000000000LL + now.tv_nsec);
}
