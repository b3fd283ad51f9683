#pragma once
// Perceived distance between colours: CIE 1976 L*a*b* through CIE XYZ, with
// the CIE 1976 (ΔE*ab) and CIEDE2000 differences.
//
// Thread safety: pure functions over immutable values; use from any thread.
#include "Core/Color/ColorSpace.h"

#include <array>
#include <optional>
#include <vector>

namespace tavrin::core::ColorDifference {

/// (X, Y, Z) or (L*, a*, b*).
using Triple = std::array<double, 3>;

/// The generic CIE XYZ space (connection-space XYZ, D50), made once.
const ColorSpace& xyzSpace();
/// The XYZ of opaque white (1, 1, 1) in extended sRGB, or D50 when that fails.
const Triple& pcsWhite();

/// XYZ of a colour (relative colorimetric); none when it cannot be converted.
std::optional<Triple> xyz(const SpaceColor& color);
/// XYZ of opaque components of `space`; none when their count is not the space's.
std::optional<Triple> xyz(const std::vector<double>& components, const ColorSpace& space);

/// CIE 1976 L*a*b* of an XYZ value relative to `white`.
Triple lab(const Triple& xyz, const Triple& white);
std::optional<Triple> lab(const SpaceColor& color);
std::optional<Triple> lab(const std::vector<double>& components, const ColorSpace& space);

/// Euclidean distance of two Lab values.
double deltaE76(const Triple& lab1, const Triple& lab2);
/// CIEDE2000 with kL = kC = kH = 1.
double deltaE2000(const Triple& lab1, const Triple& lab2);
/// CIEDE2000 of two colours; none when either cannot be converted.
std::optional<double> deltaE2000(const SpaceColor& c1, const SpaceColor& c2);

} // namespace tavrin::core::ColorDifference
