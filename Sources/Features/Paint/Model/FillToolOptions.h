#pragma once
// The options of the paint bucket and the gradient tool, the shapes and
// two-colour presets of gradients, and the settings keys they are kept under.
//
// Both records are read tolerantly: a missing key takes its default; a value
// of the wrong type fails the record, and the settings store then yields the
// key's default.
//
// Thread safety: plain values; copy and read on any thread.
#include "Core/Model/Layers.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Json.h"
#include "Features/Paint/Model/PatternSelection.h"

#include <cstdint>
#include <optional>

namespace tavrin::paint {

/// The shape of a gradient: "linear", "radial", "angle", "reflected", "diamond".
enum class GradientKind : std::uint8_t { linear, radial, angle, reflected, diamond };
/// "foregroundToBackground", "foregroundToTransparent", "blackToWhite".
enum class GradientPreset : std::uint8_t { foregroundToBackground, foregroundToTransparent, blackToWhite };

void to_json(core::Json& j, GradientKind v);
void from_json(const core::Json& j, GradientKind& v);
void to_json(core::Json& j, GradientPreset v);
void from_json(const core::Json& j, GradientPreset& v);

struct BucketOptions {
    core::LayerBlendMode mode = core::LayerBlendMode::normal;
    double opacity = 1.0;
    /// In 8-bit levels.
    double tolerance = 32;
    bool antiAlias = true;
    bool contiguous = true;
    bool allLayers = false;
    std::optional<PatternSelection> pattern;
    /// None means 1.0.
    std::optional<double> patternScale;

    bool operator==(const BucketOptions&) const = default;
};
void to_json(core::Json& j, const BucketOptions& v);
void from_json(const core::Json& j, BucketOptions& v);

struct GradientOptions {
    GradientPreset preset = GradientPreset::foregroundToBackground;
    /// A gradient of the gradient library; wins over `preset` while the library has it.
    std::optional<core::Uuid> customID;
    GradientKind kind = GradientKind::linear;
    core::LayerBlendMode mode = core::LayerBlendMode::normal;
    double opacity = 1.0;
    bool reverse = false;
    bool dither = true;

    bool operator==(const GradientOptions&) const = default;
};
void to_json(core::Json& j, const GradientOptions& v);
void from_json(const core::Json& j, GradientOptions& v);

namespace PaintSettings {
/// "qv.paint.bucket".
extern const core::SettingKey<BucketOptions> bucket;
/// "qv.paint.gradient".
extern const core::SettingKey<GradientOptions> gradient;
} // namespace PaintSettings

} // namespace tavrin::paint
