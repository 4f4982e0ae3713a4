// SPDX-License-Identifier: MIT
#include "coordinates.h"

#include "scientific.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace korvath {

namespace {

std::optional<double> finiteOrEmpty(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

// Appends `value` rounded to 15 significant digits the way "%.15g" rounds it,
// but written out in full: positions on a scaled screen can be fractional, so
// world values can come arbitrarily close to zero, and an exponent would then
// be misread by the comma cut ("1.06e-05" would show as "1").
void appendPlainDigits(std::string &out, double value, std::string_view decimalSeparator)
{
    // d.dddddddddddddde±xx: the 15 significant digits and where the point goes.
    std::array<char, 32> buffer{};
    const std::string_view scientific = writeScientific(value, buffer);
    if (scientific.empty())
        return; // cannot happen for a finite double with this buffer

    const char *p = scientific.data();
    const char *const end = p + scientific.size();
    if (*p == '-') {
        out += '-';
        ++p;
    }
    const char *exponentMark = p;
    while (exponentMark != end && *exponentMark != 'e')
        ++exponentMark;
    if (exponentMark == end)
        return;
    const int exponent = std::atoi(exponentMark + 1);

    std::array<char, 15> digits{};
    int count = 0;
    for (const char *d = p; d != exponentMark && count < int(digits.size()); ++d)
        if (*d >= '0' && *d <= '9')
            digits[static_cast<std::size_t>(count++)] = *d;
    while (count > 1 && digits[static_cast<std::size_t>(count - 1)] == '0')
        --count; // trailing zeros of the fraction are not written

    const auto digit = [&](int i) {
        return i >= 0 && i < count ? digits[static_cast<std::size_t>(i)] : '0';
    };
    const int integerDigits = exponent + 1; // digits before the separator, if positive
    if (integerDigits <= 0) {
        out += '0';
        out += decimalSeparator;
        out.append(static_cast<std::size_t>(-integerDigits), '0');
        out.append(digits.data(), static_cast<std::size_t>(count));
        return;
    }
    for (int i = 0; i < integerDigits; ++i)
        out += digit(i);
    if (count > integerDigits) {
        out += decimalSeparator;
        out.append(digits.data() + integerDigits, static_cast<std::size_t>(count - integerDigits));
    }
}

} // namespace

std::optional<double> MapToWorldX(float x)
{
    return finiteOrEmpty(static_cast<double>(x) / kHorizontalDivisor + kHorizontalOffset);
}

std::optional<double> MapToWorldY(float y)
{
    return finiteOrEmpty(kVerticalOffset - static_cast<double>(y) / kVerticalDivisor);
}

std::string FormatCoordinate(double value, std::string_view decimalSeparator)
{
    std::string text;
    if (std::isnan(value)) {
        text = "nan";
    } else if (std::isinf(value)) {
        text = value < 0 ? "-inf" : "inf";
    } else {
        text.reserve(24);
        appendPlainDigits(text, value, decimalSeparator);
    }

    // The cut works on the written text, not on the number: whatever follows
    // the first comma is dropped.
    if (const auto comma = text.find(','); comma != std::string::npos)
        text.resize(comma);
    return text;
}

std::string JoinPair(std::string_view xText, std::string_view yText)
{
    std::string pair;
    pair.reserve(xText.size() + 2 + yText.size());
    pair += xText;
    pair += ", ";
    pair += yText;
    return pair;
}

} // namespace korvath
