#pragma once
// Conversion between 32-bit floats and 16-bit half floats (IEEE 754 binary16),
// the storage form of every pixel in a tile.
//
// Float to half rounds to nearest, ties to even; values too large for a half
// become infinities, NaN stays NaN (quieted, upper payload bits kept). Half to
// float is exact. The bulk functions use the processor's F16C instructions when
// it has them (checked once, at the first call) and a portable loop otherwise;
// both give bit-identical results.
//
// Thread safety: pure functions; use from any thread.
#include <cstddef>
#include <cstdint>

namespace tavrin::core::Half {

float toFloat(std::uint16_t half) noexcept;
std::uint16_t fromFloat(float value) noexcept;

/// Converts `count` halves into floats. Source and destination must not overlap.
void toFloat(const std::uint16_t* halves, float* floats, std::size_t count) noexcept;
/// Converts `count` floats into halves. Source and destination must not overlap.
void fromFloat(const float* floats, std::uint16_t* halves, std::size_t count) noexcept;

/// Whether the bulk functions run on the F16C instructions.
bool usesHardwareConversion() noexcept;

namespace portable {
// The fallback loops, exposed so tests can hold them against the hardware path.
void toFloat(const std::uint16_t* halves, float* floats, std::size_t count) noexcept;
void fromFloat(const float* floats, std::uint16_t* halves, std::size_t count) noexcept;
} // namespace portable

} // namespace tavrin::core::Half
