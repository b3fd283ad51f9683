#pragma once
// The seeded generator a stroke draws its per-dab variation from (SplitMix64).
// A stroke seeds it from its identifier, which a recording keeps, so a replay
// draws the very same values.
//
// Thread safety: a plain value; one generator per stroke.
#include <cstdint>

namespace tavrin::core {

struct BrushRandom {
    std::uint64_t state = 0;

    static constexpr std::uint64_t increment = 0x9E3779B97F4A7C15ull;
    static constexpr std::uint64_t seedBase = 0x0123456789ABCDEFull;

    /// The generator a stroke with this identifier starts from.
    static BrushRandom seeded(std::uint64_t strokeID) { return {seedBase + strokeID * increment}; }

    /// The next 64-bit value of the sequence.
    std::uint64_t next()
    {
        state += increment;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /// A value in [0, 1) from the top 24 bits of `next()`.
    float nextUnit() { return float(next() >> 40) * (1.0f / 16777216.0f); }
};

/// Hands out stroke identifiers shared by every document of the process:
/// strictly increasing, the first being 1. Any thread.
std::uint64_t nextStrokeID();

} // namespace tavrin::core
