// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// What a start-up benchmark program prints at its first painted frame, for
// bench_startup to take the time from exec to that frame:
// - on Linux, the CLOCK_MONOTONIC time, in ns, against the driver's exec;
// - on Windows, "+" and the ns since Windows created the process: under
//   Wine, the time Wine's own loader takes before that varies by hundreds
//   of milliseconds from run to run, and is no part of the program;
// - in the browser nothing (empty), and the program does not quit.
std::string firstFrameStamp();
