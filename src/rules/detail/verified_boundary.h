// A cost verified by real runs: funded at it, and not a relative 10^-9 above.
//
// Where a project is funded, as a function of its cost, is not always an
// interval: a later round may fail on a tie at some costs, and where two
// scores are equal in exact arithmetic, rounding decides the winner at one
// cost and not at the next. So a figure found by an argument about one run
// (run_recorder.h), or by a search, is only printed once runs confirm it; a
// figure that runs contradict is searched again between a cost that runs fund
// and one they do not.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace zuvenk::detail {

inline constexpr double kVerifiedStep = 1e-9;  // relative: "not funded a hair above"

// The highest cost found from `figure` at which `funded(cost)` holds and
// `funded(cost * (1 + 1e-9))` does not; `known_funded`, a cost at which it
// holds, bounds the search from below (none: search down from the figure).
// Nothing when no cost verifies within `most_runs` runs, or none is funded
// at all. `funded` may throw to stop the search (a cancellation).
template <class Funded>
std::optional<double> verified_highest_cost(Funded&& funded, double figure, std::optional<double> known_funded,
                                            int most_runs = 200) {
    int runs = 0;
    const auto check = [&](double cost) {
        ++runs;
        return funded(cost);
    };
    const auto above = [](double cost) { return cost * (1.0 + kVerifiedStep); };
    const auto bits = [](double x) {
        std::uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    const auto from_bits = [](std::uint64_t b) {
        double x;
        std::memcpy(&x, &b, sizeof x);
        return x;
    };
    if (!(figure > 0.0) || !std::isfinite(figure)) return std::nullopt;

    double low, high;  // funded at low, not at high
    if (check(figure)) {
        low = figure;
    } else {
        high = figure;
        if (known_funded && *known_funded > 0.0 && *known_funded < figure) {
            low = *known_funded;
        } else {
            // Down from the figure, by growing steps, to a cost that is funded.
            double step = kVerifiedStep;
            for (low = figure * (1.0 - step); !check(low); low = figure * (1.0 - step)) {
                if (runs >= most_runs || step >= 0.5) return std::nullopt;
                high = low;
                step *= 4.0;
            }
        }
        // Bisection over the bit patterns, which order positive doubles.
        while (above(low) < high) {
            if (runs >= most_runs) return std::nullopt;
            const double middle = from_bits(bits(low) + (bits(high) - bits(low)) / 2);
            (check(middle) ? low : high) = middle;
        }
    }
    // Confirm a hair above; a funded one there starts the search again from it.
    for (;;) {
        if (runs >= most_runs) return std::nullopt;
        const double hair = above(low);
        if (!std::isfinite(hair) || !check(hair)) return low;
        // Up by growing steps to a cost that is not funded, then bisect.
        low = hair;
        double step = kVerifiedStep;
        for (high = low * (1.0 + 2.0 * step); check(high); high = low * (1.0 + 2.0 * step)) {
            if (runs >= most_runs || !std::isfinite(high)) return std::nullopt;
            low = high;
            step *= 4.0;
        }
        while (above(low) < high) {
            if (runs >= most_runs) return std::nullopt;
            const double middle = from_bits(bits(low) + (bits(high) - bits(low)) / 2);
            (check(middle) ? low : high) = middle;
        }
    }
}

}  // namespace zuvenk::detail
