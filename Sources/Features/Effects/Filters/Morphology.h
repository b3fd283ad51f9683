#pragma once
// Maximum and minimum over a pixel's neighbourhood (dilation and erosion), on
// all four premultiplied components, and the filters High Pass, Maximum and
// Minimum.
//
// Round neighbourhoods. A round neighbourhood of radius r (any r ≥ 0, in image
// pixels) holds the pixel offsets (dx, dy) with dx² + dy² ≤ (r + 0.5)²: the
// pixels whose centres lie within r + 0.5 of the centre pixel's centre, so a
// radius of 0.5 reaches the four direct neighbours, 1 the full 3 × 3 block and
// 2 a 5 × 5 block without its four corners. Below 0.5 it holds the centre only.
// Maximum and Minimum use this rule, and so do the layer styles' growing and
// shrinking.
//
// Thread safety: stateless types and pure functions; any thread.
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Support/JsonFwd.h"
#include "Features/Effects/Editors/EditorBinding.h"

#include <string>
#include <vector>
#include <memory>

class QWidget;

namespace tavrin::core {
class EditorContext;
}

namespace tavrin::effects {

enum class MorphologyShape : std::uint8_t { roundness, squareness };

namespace Morphology {
/// ⌈scale × ρ⌉ + 1, ρ = radius limited to 0 … 100 (non-finite counts as 1).
std::int64_t margin(double radius, double scale);
/// Half-widths of the round neighbourhood of radius `r`, one per row offset
/// from −R to R (R = the first entry's index distance, size 2R + 1).
std::vector<std::int64_t> roundHalfWidths(double r);
/// The maximum (or minimum) of `source` over the round neighbourhood of radius
/// `r`, within the whole pixels enclosing `extent`.
core::Image round(const core::Image& source, double r, bool maximum, const core::RectF& extent);
/// The same over a (2h + 1) × (2h + 1) square.
core::Image square(const core::Image& source, std::int64_t h, bool maximum, const core::RectF& extent);
} // namespace Morphology

struct HighPassParameters {
    double radius = 3;  ///< σ in document pixels, 0 … 250; non-finite counts as 3
    bool operator==(const HighPassParameters&) const = default;
};
void to_json(core::Json& j, const HighPassParameters& v);
void from_json(const core::Json& j, HighPassParameters& v);

struct MorphologyParameters {
    double radius = 1;                 ///< document pixels, 0 … 100; non-finite counts as 1
    std::string shape = "roundness";   ///< "squareness" exactly, or any other text for round
    bool operator==(const MorphologyParameters&) const = default;
};
void to_json(core::Json& j, const MorphologyParameters& v);
void from_json(const core::Json& j, MorphologyParameters& v);

/// The image minus its Gaussian blur, around middle grey.
class HighPassFilter final : public core::TypedImageFilter<HighPassParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<HighPassParameters> parameters, std::shared_ptr<core::EditorContext> context);
    static const core::FilterDescriptor& staticDescriptor();
    const core::FilterDescriptor& descriptor() const override { return staticDescriptor(); }
    std::int64_t margin(const Parameters& parameters, double scale) const override;
    core::Image apply(const core::Image& image, const Parameters& parameters,
                      const core::FilterRenderContext& context) const override;
};

/// Dilation: light areas grow.
class MaximumFilter final : public core::TypedImageFilter<MorphologyParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<MorphologyParameters> parameters, std::shared_ptr<core::EditorContext> context);
    static const core::FilterDescriptor& staticDescriptor();
    const core::FilterDescriptor& descriptor() const override { return staticDescriptor(); }
    std::int64_t margin(const Parameters& parameters, double scale) const override;
    core::Image apply(const core::Image& image, const Parameters& parameters,
                      const core::FilterRenderContext& context) const override;
};

/// Erosion: dark areas grow.
class MinimumFilter final : public core::TypedImageFilter<MorphologyParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<MorphologyParameters> parameters, std::shared_ptr<core::EditorContext> context);
    static const core::FilterDescriptor& staticDescriptor();
    const core::FilterDescriptor& descriptor() const override { return staticDescriptor(); }
    std::int64_t margin(const Parameters& parameters, double scale) const override;
    core::Image apply(const core::Image& image, const Parameters& parameters,
                      const core::FilterRenderContext& context) const override;
};

} // namespace tavrin::effects
