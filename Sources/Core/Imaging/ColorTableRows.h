#pragma once
// The colour tables' readings from one buffer into another, for the image
// engine's pixel operations: a read of stored pixels and its look-up are one
// pass over memory. Each gives, pixel for pixel, the bits of its in-place
// form in ColorTables; `in` and `out` hold `count` pixels each and may be the
// same pixels.
//
// Thread safety: pure functions; any thread.
#include <cstdint>

namespace tavrin::core::ColorTables {

/// `applyCube` from `in` to `out`.
void applyCube(const float* table, std::int64_t n, const float* in, float* out, std::int64_t count);
/// `applyCurvePairs` from `in` to `out`.
void applyCurvePairs(const float* pairs, std::int64_t n, const float* in, float* out, std::int64_t count);

} // namespace tavrin::core::ColorTables
