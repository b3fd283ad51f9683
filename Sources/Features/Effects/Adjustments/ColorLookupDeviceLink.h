#pragma once
// Reduces an ICC device-link profile to a colour look-up table when its A2B0
// tag is nothing but a 3D grid: a lutAToB tag with identity curves, no matrix
// or an identity one, and a cubic grid of three inputs and three outputs.
// Every other profile gives no table, and no reason.
//
// Numbers in the profile are big-endian. Offsets, sizes and positions read
// from the file are summed in 64 bits, so no wrapped sum passes a bounds test.
//
// Thread safety: pure functions without state; any thread.
#include "Features/Effects/Adjustments/ColorLookupAdjustment.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrin::effects::ColorLookupDeviceLink {

/// The table of a device link whose A2B0 tag is a plain 3D grid, first input
/// (red) varying fastest; none otherwise.
std::optional<ColorLookupTable> table(std::string_view data);

/// The unsigned 32-bit number at `position`; none unless all four bytes lie in the data.
std::optional<std::uint32_t> be32(std::string_view data, std::int64_t position);
/// The lutAToB tag at `position` of `size` bytes reduced to its grid.
std::optional<ColorLookupTable> lutAtoB(std::string_view data, std::int64_t position, std::int64_t size);
/// Twelve 15.16 fixed-point numbers at `position`: the identity matrix and zero offsets.
bool isIdentityMatrix(std::string_view data, std::int64_t position);
/// Three consecutive "curv" records of entry count 0 (the identity), each ending by `limit`.
bool isIdentityCurves(std::string_view data, std::int64_t position, std::int64_t limit);
/// The grid at `position`: equal grid counts of 2 … 65 for the inputs,
/// precision 1 or 2 bytes, all values ending by `limit`. Only three inputs and
/// three outputs make a table.
std::optional<ColorLookupTable> clut(std::string_view data, std::int64_t position, std::int64_t limit,
                                     int inputs, int outputs);

} // namespace tavrin::effects::ColorLookupDeviceLink
