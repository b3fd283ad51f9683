#pragma once
// Round dab rows eight pixels at a time on processors with AVX2. Each lane
// performs exactly the operations of the four-pixel path, so a row gives the
// same bits whichever path lays it.
//
// Thread safety: pure functions.
#include <cstdint>

namespace tavrin::core::DabRows {

enum class Profile : std::uint8_t { pencil, rim, falloff };

struct Params {
    std::int64_t x;  ///< the first pixel of the row
    float cx, dy, cosA, sinA, inverseRoundness, flow;
    Profile profile;
    /// pencil: the radius; rim: the radius; falloff: the hard core.
    float a;
    /// falloff: 1 / (radius − core).
    float b;
};

/// Whether this processor runs the wide path.
bool hasWidePath();
/// Lays the first n − n mod 8 pixels of the row; answers how many it laid.
std::int64_t layWide(const Params& params, float* row, std::int64_t n);

} // namespace tavrin::core::DabRows
