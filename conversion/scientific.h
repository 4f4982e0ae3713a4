// SPDX-License-Identifier: MIT
// The digits of a coordinate, as each platform writes them best: both twins
// round the exact binary value to 15 significant digits, ties to even, as
// printf's "%.14e" rounds, and give the same text.
#pragma once

#include <array>
#include <string_view>

namespace korvath {

// `value`, finite, as "d.dddddddddddddde±xx" in `buffer`: one digit, a
// separator, 14 more digits, the exponent. The separator is the C library's
// and may be any text without digits; empty if it could not be written.
std::string_view writeScientific(double value, std::array<char, 32> &buffer);

} // namespace korvath
