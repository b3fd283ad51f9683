#pragma once
// Bounds of the three-dimensional lookup tables into which pointwise
// adjustments are baked, and how an imported colour table of some size is
// given a lattice whose nodes it fully covers.
//
// Thread safety: pure functions; any thread.
#include <cstdint>
#include <string_view>

namespace tavrin::core::AdjustmentLattice {

/// Points per side when nothing better is known.
inline constexpr std::int64_t standard = 65;
/// Smallest allowed lattice.
inline constexpr std::int64_t minimum = 2;
/// Largest allowed lattice (65 × 65 × 65 points).
inline constexpr std::int64_t maximum = 65;

/// Whether every node of a table of `tableSize` points per side falls on a
/// node of a lattice of `lattice` points: both at least 2 and lattice − 1 a
/// multiple of tableSize − 1.
bool fits(std::int64_t tableSize, std::int64_t lattice);

/// The smallest lattice from `tableSize` up to `maximum` that the table fits;
/// `standard` for a table size outside minimum … maximum.
std::int64_t bestFit(std::int64_t tableSize);

/// `size` when it lies in minimum … maximum. Otherwise logs one fault line
/// naming `adjustmentID` to the core log and answers `standard`, so that a
/// faulty adjustment still bakes.
std::int64_t checkedSize(std::string_view adjustmentID, std::int64_t size);

} // namespace tavrin::core::AdjustmentLattice
