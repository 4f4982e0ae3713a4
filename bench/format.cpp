// SPDX-License-Identifier: MIT
// The conversion behind every pointer motion: MapToWorldX and
// FormatCoordinate for one coordinate, in both kinds of locale.
#include "coordinates.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

template <typename Body> double medianNsPerCall(Body body)
{
    constexpr int calls = 1 << 20;
    std::vector<double> rounds;
    for (int round = 0; round < 15; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
            body(i);
        const auto end = std::chrono::steady_clock::now();
        rounds.push_back(std::chrono::duration<double, std::nano>(end - start).count() / calls);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

std::size_t sink = 0; // keeps the results alive

} // namespace

int main()
{
    const auto convert = [](const char *separator) {
        return [separator](int i) {
            // Fractional twips across the whole map, as a scaled screen delivers them.
            const float twips = float(i % 100200) * 0.1F;
            sink += korvath::FormatCoordinate(*korvath::MapToWorldX(twips), separator).size();
        };
    };
    std::printf("format_ns: %.1f\n", medianNsPerCall(convert(".")));
    std::printf("format_comma_ns: %.1f\n", medianNsPerCall(convert(",")));
    return sink == 0; // never: every text has digits
}
