#pragma once
// Two adjustments that reduce the tones of an image. Posterize cuts each
// channel into a number of equal bins (a curve on the pointwise engine);
// Threshold turns each pixel black or white by its luma against a level on
// the 0 … 255 scale, through its own recipe (a colour matrix, a clamp and a
// cached step curve), since a luma step is no per-channel curve.
//
// Stored numbers are kept as they are; the transfers round and limit them.
//
// Thread safety: values and pure functions; any thread.
#include "Core/Support/JsonFwd.h"
#include "Features/Effects/Editors/EditorBinding.h"
#include "Features/Effects/Engine/PointwiseEffect.h"

#include <memory>

class QWidget;

namespace tavrin::core {
class EditorContext;
}

namespace tavrin::effects {

struct PosterizeParameters {
    double levels = 4.0;
    bool operator==(const PosterizeParameters&) const = default;
};
/// Key "levels", a required number.
void to_json(core::Json& j, const PosterizeParameters& v);
void from_json(const core::Json& j, PosterizeParameters& v);

struct ThresholdParameters {
    double level = 128.0;
    bool operator==(const ThresholdParameters&) const = default;
    /// The level rounded (halves away from zero) and limited to 1 … 255; 128
    /// for a NaN or an infinity.
    std::int64_t resolvedLevel() const;
};
/// Key "level", a required number.
void to_json(core::Json& j, const ThresholdParameters& v);
void from_json(const core::Json& j, ThresholdParameters& v);

/// Levels rounded and limited to 2 … 255 (NaN or infinite: 4); bin k of L
/// gives k/(L − 1), so 1 stays 1.
class PosterizeAdjustment final : public PointwiseEffect<PosterizeParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<PosterizeParameters> parameters, std::shared_ptr<core::EditorContext> context);
    const core::AdjustmentDescriptor& descriptor() const override;
    bool isChannelSeparable() const override { return true; }
    ColorCube::Transfer transfer(const Parameters& parameters) const override;
    /// The levels the transfer uses.
    static std::int64_t resolvedLevels(const Parameters& parameters);
};

/// White where the luma (601 weights) lies above the edge, black below,
/// alpha kept.
class ThresholdAdjustment final : public core::TypedAdjustment<ThresholdParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<ThresholdParameters> parameters, std::shared_ptr<core::EditorContext> context);
    const core::AdjustmentDescriptor& descriptor() const override;
    core::AdjustmentKind kind() const override { return core::AdjustmentKind::spatial; }
    std::int64_t currentVersion() const override { return 1; }
    Parameters migrate(const std::string& payload, std::int64_t fromVersion) const override;
    std::int64_t margin(const Parameters&, double) const override { return 0; }
    core::Image apply(const core::Image& image, const Parameters& parameters,
                      const core::FilterRenderContext& context) const override;

    /// (resolvedLevel − 0.5)/255 on the 0 … 1 luma scale.
    static float edge(const Parameters& parameters);
};

} // namespace tavrin::effects
