// SPDX-License-Identifier: MIT
#include "stamp.h"

#include <windows.h>

namespace {

long long hundredsOfNs(FILETIME time)
{
    return (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace

std::string firstFrameStamp()
{
    FILETIME now{}, created{}, exited{}, kernel{}, user{};
    GetSystemTimePreciseAsFileTime(&now);
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return '+' + std::to_string((hundredsOfNs(now) - hundredsOfNs(created)) * 100);
}
