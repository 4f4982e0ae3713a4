// SPDX-License-Identifier: MIT
// In the browser the C library's printf, which the page links anyway and
// which rounds the exact value as the C++ library's to_chars does: to_chars
// would bring its tables, a tenth of a megabyte of the program. The page's C
// library writes its numbers in no locale of the user's.
#include "scientific.h"

#include <cstdio>

namespace korvath {

std::string_view writeScientific(double value, std::array<char, 32> &buffer)
{
    const int written = std::snprintf(buffer.data(), buffer.size(), "%.14e", value);
    if (written <= 0 || static_cast<std::size_t>(written) >= buffer.size())
        return {};
    return {buffer.data(), static_cast<std::size_t>(written)};
}

} // namespace korvath
