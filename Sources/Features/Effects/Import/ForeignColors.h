#pragma once
// Photoshop colour objects (RGB, HSB, grayscale, Lab, CMYK) as editor colours,
// with a record of how faithful each conversion is, and the two adjustments
// driven by colours: Photo Filter (one filter colour, matched against the
// presets) and Gradient Map (colour stops). Where a colour is clipped or only
// estimated, the readers say by how much; where it cannot be converted, they
// refuse instead of showing another colour.
//
// Thread safety: pure functions; any thread. Gradient stops get fresh
// identifiers, the only thing that differs between two calls.
#include "Core/Color/Color.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Features/Effects/Adjustments/GradientMapAdjustment.h"
#include "Features/Effects/Adjustments/PhotoFilterAdjustment.h"
#include "Features/Effects/Import/ForeignReading.h"

#include <array>
#include <optional>
#include <string>

namespace tavrin::effects::EffectsActionMappings {

/// One Photoshop colour object converted.
struct ForeignColor {
    /// sRGB-encoded, each channel clamped to 0 … 1; alpha 1.
    core::RGBAColor color;
    /// How far the most extreme encoded channel lay outside 0 … 1 before
    /// clamping, in units of the full range; 0 when all were inside.
    double overshoot = 0;
    /// Only CMYK colours, converted without a profile.
    bool isEstimate = false;
    /// The linear-light red, green, blue of a Lab colour before clamping.
    std::optional<std::array<double, 3>> unclippedLinear;

    /// The overshoot of three encoded channels (non-finite ones count 0).
    static double overshootOf(const std::array<double, 3>& encoded);
    bool operator==(const ForeignColor&) const = default;
};

/// By class ID: "RGBC", "HSBC", "Grsc"/"GRYC", "LbCl", "CMYC"; none for any
/// other model or a required key without a number.
std::optional<ForeignColor> foreignColor(const core::ForeignObject& object);
/// Hue in degrees (wrapped), saturation and brightness in percent (clamped).
core::RGBAColor hsbColor(double h, double s, double b);
/// CIE L*a*b* (D50) to linear-light sRGB, unclamped.
std::array<double, 3> labLinearRGB(double l, double a, double b);
ForeignColor labForeignColor(double l, double a, double b);

/// Why a colour (a gradient stop) is approximate, quoting its class ID; none when faithful.
std::optional<std::string> approximation(const ForeignColor& color, const std::string& classID);
/// The first preset (custom never) within one 8-bit step of `color` in each channel.
std::optional<PhotoFilterPreset> matchingPhotoFilterPreset(const core::RGBAColor& color);
/// The largest difference, in 1/255 steps over all 8-bit input levels,
/// between the filter of the clamped colour held by `parameters` and the
/// filter the unclipped linear colour would give.
double photoFilterClippingSteps(const std::array<double, 3>& unclipped, const PhotoFilterParameters& parameters);
/// Why a custom filter colour is approximate; none when the clipping moves
/// no output level by more than half a step.
std::optional<std::string> photoFilterApproximation(const ForeignColor& color, const std::string& classID,
                                                    const PhotoFilterParameters& parameters);

/// "Dnst", "PrsL" and the colour "Clr "; throws ForeignRefusal for a colour
/// that cannot be converted.
ForeignReading<PhotoFilterParameters> photoFilterParameters(const core::ForeignObject& object);
/// The stops of a custom gradient "Grad" and "Rvrs"; throws ForeignRefusal
/// without a gradient, for another gradient form, an unconvertible stop
/// colour or fewer than two stops.
ForeignReading<GradientMapParameters> gradientMapParameters(const core::ForeignObject& object);

} // namespace tavrin::effects::EffectsActionMappings
