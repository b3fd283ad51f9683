#pragma once
// Shadows/Highlights: brightens dark regions and darkens bright ones while
// the midtones stay. Whether a pixel is dark or bright is read from the
// blurred luma of its neighbourhood, not from the pixel alone, so local
// contrast and texture survive. Two masks come from that blurred luma through
// 4096-sample curves; a fixed lift cube and a fixed compression cube are
// blended into the image through them.
//
// The cubes do not depend on the settings and are built once into the colour
// table cache; the mask curves are cached per distinct settings record.
//
// Thread safety: values and pure functions; any thread.
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Support/Json.h"
#include "Features/Effects/Engine/ColorCube.h"
#include "Features/Effects/Editors/EditorBinding.h"

#include <cstdint>
#include <string>
#include <memory>

class QWidget;

namespace tavrin::core {
class EditorContext;
}

namespace tavrin::effects {

struct ShadowsHighlightsParameters {
    double shadowsAmount = 35;     ///< percent, 0 … 100 in use
    double shadowsTone = 50;       ///< percent of the tonal range, at least 1 in use
    double highlightsAmount = 0;   ///< percent, 0 … 100 in use
    double highlightsTone = 50;    ///< percent of the tonal range, at least 1 in use
    double radius = 30;            ///< document pixels, 0 … 500 in use
    bool operator==(const ShadowsHighlightsParameters&) const = default;
};
/// Keys "shadowsAmount", "shadowsTone", "highlightsAmount", "highlightsTone",
/// "radius", all required numbers; nothing is clamped on reading.
void to_json(core::Json& j, const ShadowsHighlightsParameters& v);
void from_json(const core::Json& j, ShadowsHighlightsParameters& v);

class ShadowsHighlightsAdjustment final : public core::TypedAdjustment<ShadowsHighlightsParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<ShadowsHighlightsParameters> parameters, std::shared_ptr<core::EditorContext> context);
    /// Points per side of the lift and compression cubes.
    static constexpr std::int64_t cubeDimension = 65;

    const core::AdjustmentDescriptor& descriptor() const override;
    core::AdjustmentKind kind() const override { return core::AdjustmentKind::spatial; }
    std::int64_t currentVersion() const override { return 1; }
    /// The stored bytes read as the current record whatever their version.
    Parameters migrate(const std::string& payload, std::int64_t fromVersion) const override;
    /// Three blur sigmas rounded up, plus 2.
    std::int64_t margin(const Parameters& parameters, double scale) const override;
    /// The input itself when neither amount is above 0.
    core::Image apply(const core::Image& image, const Parameters& parameters,
                      const core::FilterRenderContext& context) const override;

    /// The radius in use: NaN and negatives as 0, at most 500.
    static double effectiveRadius(const Parameters& parameters);
    /// The shadow and highlight mask curves at a luma level (0 … 1).
    static float shadowMask(const Parameters& parameters, float level);
    static float highlightMask(const Parameters& parameters, float level);
    /// The fixed cubes (65 points per side, red fastest, alpha 1), from the cache.
    static ColorCube::Table liftCube();
    static ColorCube::Table compressionCube();
};

} // namespace tavrin::effects
