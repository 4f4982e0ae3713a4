// SPDX-License-Identifier: MIT
// The C++ library's exact conversion, the same on every C library and in
// every C locale.
#include "scientific.h"

#include <charconv>
#include <system_error>

namespace korvath {

std::string_view writeScientific(double value, std::array<char, 32> &buffer)
{
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::scientific, 14);
    if (error != std::errc{})
        return {};
    return {buffer.data(), end};
}

} // namespace korvath
