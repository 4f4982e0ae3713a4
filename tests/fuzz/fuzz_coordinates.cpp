// SPDX-License-Identifier: MIT
// libFuzzer target for the coordinate texts. Every input is checked against
// an oracle that shares no code with the conversion: C's "%.15g" (this
// process never leaves the C locale), its exponent written out by moving the
// decimal point in the digit string, the separator put in, the text cut at
// its first comma.
//
// Input: 8 bytes of a double (any bit pattern: subnormals, infinities, NaNs),
// one byte for the separator's length (0 to 4), the separator's bytes, then
// the two texts for the pair, split at the first NUL byte.
#include "coordinates.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

std::string oracle(double value, std::string_view separator)
{
    // Values with no digits are said by name, a NaN without its sign.
    if (!std::isfinite(value))
        return std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string g = buffer;
    std::string text;
    if (g[0] == '-') {
        text = "-";
        g.erase(0, 1);
    }
    int exponent = 0;
    if (const auto e = g.find('e'); e != std::string::npos) {
        exponent = std::atoi(g.c_str() + e + 1);
        g.resize(e);
    }
    std::string digits = g;
    int point = int(g.size());
    if (const auto dot = g.find('.'); dot != std::string::npos) {
        digits = g.substr(0, dot) + g.substr(dot + 1);
        point = int(dot);
    }
    point += exponent; // digits before the decimal point
    if (point <= 0) {
        text += "0";
        text += separator;
        text += std::string(std::size_t(-point), '0') + digits;
    } else if (point >= int(digits.size())) {
        text += digits + std::string(std::size_t(point) - digits.size(), '0');
    } else {
        text += digits.substr(0, std::size_t(point));
        text += separator;
        text += digits.substr(std::size_t(point));
    }
    if (const auto comma = text.find(','); comma != std::string::npos)
        text.resize(comma);
    return text;
}

[[noreturn]] void fail(const char *what, const std::string &got, const std::string &expected)
{
    std::fprintf(stderr, "%s: got \"%s\", expected \"%s\"\n", what, got.c_str(), expected.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 9)
        return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    const std::size_t separatorSize = std::min<std::size_t>(data[8] % 5, size - 9);
    const std::string_view separator(reinterpret_cast<const char *>(data + 9), separatorSize);
    const std::string_view rest(reinterpret_cast<const char *>(data + 9 + separatorSize),
                                size - 9 - separatorSize);

    const std::string got = korvath::FormatCoordinate(value, separator);
    const std::string expected = oracle(value, separator);
    if (got != expected)
        fail("FormatCoordinate", got, expected);

    const auto split = rest.find('\0');
    const std::string_view x = rest.substr(0, split);
    const std::string_view y =
        split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
    // X, then a comma and a space, then Y: whatever the texts hold.
    const std::string pair = korvath::JoinPair(x, y);
    if (pair.size() != x.size() + 2 + y.size() || pair.compare(0, x.size(), x) != 0 ||
        pair.compare(x.size(), 2, ", ") != 0 || pair.compare(x.size() + 2, y.size(), y) != 0)
        fail("JoinPair", pair, "X, Y around a comma and a space");

    // The map's own path: a float position through the formulas.
    float twips;
    std::memcpy(&twips, data, sizeof twips);
    if (const auto world = korvath::MapToWorldX(twips)) {
        if (!std::isfinite(*world))
            fail("MapToWorldX", "a non-finite value", "a finite one or none");
        if (korvath::FormatCoordinate(*world, separator) != oracle(*world, separator))
            fail("FormatCoordinate(MapToWorldX)", korvath::FormatCoordinate(*world, separator),
                 oracle(*world, separator));
    } else if (std::isfinite(twips)) {
        fail("MapToWorldX", "none", "a value for a finite position");
    }
    return 0;
}
