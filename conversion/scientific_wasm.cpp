// SPDX-License-Identifier: MIT
// In the browser the C library's printf, which the page has anyway and which
// rounds the exact value as the C++ library's to_chars does: to_chars's
// tables alone would be a tenth of a megabyte of the page's download. The C
// library the page is built with writes its numbers in no locale of the user's.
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
