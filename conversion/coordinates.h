// SPDX-License-Identifier: MIT
// Turns a pointer position on the Portland map into game-world coordinates
// and those into the texts the map window shows and copies.
//
// Plain C++ on purpose: no toolkit types, so the arithmetic and the texts can
// be checked, fuzzed and benchmarked without a display.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvath {

// The map's calibration. Pointer positions are in twips measured from the
// top-left corner of the map window's client area, Y growing downward; world
// Y grows upward. The two divisors differ on purpose: the game's map is not
// square.
inline constexpr double kHorizontalDivisor = 9.27; // twips per world unit along X
inline constexpr double kHorizontalOffset = 550.0; // world X at the left edge
inline constexpr double kVerticalOffset = 250.0;   // world Y at the top edge
inline constexpr double kVerticalDivisor = 9.4;    // twips per world unit along Y

// The window layout is drawn in twips, 1/1440 inch: 15 of them make one
// device-independent pixel, at any screen scale.
inline constexpr float kTwipsPerPixel = 15.0F;

// World coordinate under a pointer position given in twips. Empty when the
// position or the result is not a finite number; the caller then keeps what
// it showed before.
[[nodiscard]] std::optional<double> MapToWorldX(float x);
[[nodiscard]] std::optional<double> MapToWorldY(float y);

// The text shown for one world coordinate: the value written with at most 15
// significant digits (never an exponent, no digit grouping), using
// `decimalSeparator` (UTF-8, any length) between the integer and the fraction,
// and then cut at its first comma. In a locale whose separator is a comma the
// cut leaves the integer part with its sign ("-0" for values in (-1, 0)).
[[nodiscard]] std::string FormatCoordinate(double value, std::string_view decimalSeparator);

// "X, Y" as it is shown and copied.
[[nodiscard]] std::string JoinPair(std::string_view xText, std::string_view yText);

} // namespace korvath
