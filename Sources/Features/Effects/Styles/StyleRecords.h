#pragma once
// The stored settings of the four layer styles (drop shadow, outer glow,
// stroke, colour overlay): their records with keys and defaults, the older
// records earlier versions stored, the current versions and the migrations,
// the stroke positions and the four descriptors. Values are stored as given;
// drawing limits them.
//
// Thread safety: values, pure functions and once-built descriptors; any thread.
#include "Core/Color/Color.h"
#include "Core/Extensibility/EffectTypes.h"
#include "Core/Model/Layers.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/JsonFwd.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::effects {

enum class StrokePosition : std::uint8_t { outside, inside, center };
extern const std::array<StrokePosition, 3> allStrokePositions;
std::string_view rawValue(StrokePosition position);
/// The position of exactly one raw text; nullopt for any other text.
std::optional<StrokePosition> strokePositionFromRawValue(std::string_view raw);
/// "Outside", "Inside", "Center".
core::LocalizedString title(StrokePosition position);

struct DropShadowParameters {
    core::RGBAColor color{0, 0, 0, 1};
    double opacity = 75;
    double angle = 120;
    double distance = 5;
    double spread = 0;
    double size = 5;
    bool knocksOutLayer = true;
    core::LayerBlendMode blendMode = core::LayerBlendMode::multiply;
    bool operator==(const DropShadowParameters&) const = default;
};
void to_json(core::Json& j, const DropShadowParameters& v);
void from_json(const core::Json& j, DropShadowParameters& v);

struct OuterGlowParameters {
    core::RGBAColor color{1.0f, 0.95f, 0.6f, 1.0f};
    double opacity = 75;
    double spread = 0;
    double size = 8;
    core::LayerBlendMode blendMode = core::LayerBlendMode::screen;
    bool operator==(const OuterGlowParameters&) const = default;
};
void to_json(core::Json& j, const OuterGlowParameters& v);
void from_json(const core::Json& j, OuterGlowParameters& v);

struct StrokeStyleParameters {
    std::string position = "outside";  ///< kept as stored; any text but a position draws as outside
    double size = 3;
    core::RGBAColor color{0.9f, 0.1f, 0.1f, 1.0f};
    double opacity = 100;
    core::LayerBlendMode blendMode = core::LayerBlendMode::normal;
    bool operator==(const StrokeStyleParameters&) const = default;
};
void to_json(core::Json& j, const StrokeStyleParameters& v);
void from_json(const core::Json& j, StrokeStyleParameters& v);

struct ColorOverlayParameters {
    core::RGBAColor color{0.85f, 0.2f, 0.2f, 1.0f};
    double opacity = 100;
    core::LayerBlendMode blendMode = core::LayerBlendMode::normal;
    bool operator==(const ColorOverlayParameters&) const = default;
};
void to_json(core::Json& j, const ColorOverlayParameters& v);
void from_json(const core::Json& j, ColorOverlayParameters& v);

namespace StyleRecords {
inline constexpr std::int64_t dropShadowVersion = 3;
inline constexpr std::int64_t outerGlowVersion = 2;
inline constexpr std::int64_t strokeVersion = 1;
inline constexpr std::int64_t colorOverlayVersion = 1;

/// Version 1 payloads get a knock-out and multiply (a stored "knocksOutLayer"
/// is ignored); version 2 keeps its knock-out and gets multiply.
DropShadowParameters migrateDropShadow(const std::string& payload, std::int64_t fromVersion);
/// Any older payload: its four values and screen.
OuterGlowParameters migrateOuterGlow(const std::string& payload, std::int64_t fromVersion);
/// Any older payload: decoded as the current record.
StrokeStyleParameters migrateStroke(const std::string& payload, std::int64_t fromVersion);
ColorOverlayParameters migrateColorOverlay(const std::string& payload, std::int64_t fromVersion);

const core::LayerEffectDescriptor& dropShadowDescriptor();
const core::LayerEffectDescriptor& outerGlowDescriptor();
const core::LayerEffectDescriptor& strokeDescriptor();
const core::LayerEffectDescriptor& colorOverlayDescriptor();
} // namespace StyleRecords

} // namespace tavrin::effects
