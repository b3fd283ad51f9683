#pragma once
// Photoshop's paint steps carried over into the paint commands: fill, stroke
// of the selection, setting, resetting and exchanging the foreground and
// background colours, and drawing a gradient; plus the paint steps that are
// refused outright (choosing a brush or a paint tool) and stroking a path,
// which has no counterpart yet. Each translation says whether the step is
// adopted, approximated (with one reason) or not supported (with its reason).
//
// Thread safety: registration on the main thread; the translations read only
// their arguments and the string tables and may run on any thread.
#include "Core/Color/Color.h"
#include "Core/Model/Layers.h"
#include "Features/Paint/Commands/FillCommands.h"
#include "Features/Paint/Commands/StrokeSelectionCommands.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavrin::core {
class FeatureRegistry;
class ForeignObject;
} // namespace tavrin::core

namespace tavrin::paint::PaintActionMappings {

/// Row 1: "fill".
void registerFill(core::FeatureRegistry& registry);
/// "stroke", then "stroke" of a path (open gap).
void registerStroke(core::FeatureRegistry& registry);
/// "set", "reset" and "exchange" of the colours ("Clr ").
void registerColors(core::FeatureRegistry& registry);
/// "gradientClassEvent".
void registerGradient(core::FeatureRegistry& registry);
/// Brush presets and tool choices, in their fixed order.
void registerRefused(core::FeatureRegistry& registry);
/// The five above in that order.
void registerAll(core::FeatureRegistry& registry);

struct BlendModeChoice {
    core::LayerBlendMode mode = core::LayerBlendMode::normal;
    /// Whether this program calculates the mode as Photoshop does.
    bool exact = true;
    bool operator==(const BlendModeChoice&) const = default;
};
/// A Photoshop blend-mode text; anything unknown is normal, not exact.
BlendModeChoice blendMode(const std::string& text);

/// "Insd", "Cntr", "Otsd" (trimmed of spaces and tabs); none otherwise.
std::optional<StrokeLocation> strokeLocation(const std::string& text);

struct StrokeColor {
    core::RGBAColor color = core::RGBAColor::black;
    std::optional<FillColorSource> source;
    bool exact = true;
    /// The Photoshop colour class, empty for the foreground placeholder.
    std::string colorClass;
};
/// The stroke colour of a descriptor: its "Clr " object, or the foreground
/// at replay when there is no such object; none for a colour object of an
/// unknown class.
std::optional<StrokeColor> strokeColor(const core::ForeignObject& descriptor);

/// The reason texts of the paint translations (table "Paint").
namespace Reasons {
std::string preserveTransparency();
std::string strokePreserveTransparency();
std::string cmyk();
std::string lab();
std::string bucket();
std::string pattern();
std::string fillContent(const std::string& content);
std::string strokePath();
std::string strokeLocation(const std::string& position);
std::string strokeOddCenterWidth(std::int64_t width);
std::string colorTarget(const std::string& property);
std::string blendMode(const std::string& photoshopText, const std::string& appliedTitle);
std::string gradientWithoutStops();
std::string gradientForm(const std::string& form);
std::string gradientKind(const std::string& type);
std::string gradientGeometry();
std::string gradientMixedPoints();
std::string brushPreset();
std::string toolChoice();
} // namespace Reasons

} // namespace tavrin::paint::PaintActionMappings
