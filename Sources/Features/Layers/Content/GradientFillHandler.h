#pragma once
// Gradient fill layers as pixels: the colour and opacity along a gradient,
// sampled into one list of stops (a non-neutral midpoint becomes 32 linear
// pieces), drawn linear or radial by our own code between neighbouring
// samples in straight alpha, and the content handler of "layers.fillGradient".
//
// Thread safety: `GradientFillRaster` is pure and runs on any thread (the
// drawing runs row by row on the workers); the handler keeps no state.
#include "Features/Layers/Content/GradientFillModel.h"

#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/EffectInterfaces.h"

#include <vector>

namespace tavrin::layers {

namespace GradientFillRaster {

struct Sample {
    float location = 0;
    core::RGBAColor color;
};

/// The colour at `t` between the sorted stops, a stop's midpoint bending its
/// segment so that the half-way colour lies at the midpoint.
core::RGBAColor colorAt(float t, const std::vector<GradientFillModel::ColorStop>& stops);
/// The opacity at `t` by the same rule; 1 without stops.
float opacityAt(float t, const std::vector<GradientFillModel::AlphaStop>& stops);
/// Every stop location plus 31 extra positions in each segment with a
/// non-neutral midpoint, sorted, with the colour stops' r, g, b and the
/// opacity stops' alpha.
std::vector<Sample> rgbaStops(const GradientFillModel& model);
/// Draws the model into one surface row; `rect` is the gradient's rectangle
/// in document coordinates (y down), and only pixels inside it are painted.
void drawRow(const std::vector<Sample>& samples, const GradientFillModel& model, const core::PixelRect& rect,
             const core::EditContext::FloatRow& row);
/// The samples as drawn: reversed when the model says so.
std::vector<Sample> drawnSamples(const GradientFillModel& model);

} // namespace GradientFillRaster

class GradientFillHandler final : public core::LayerContentHandler {
public:
    std::string typeID() const override;
    std::int64_t currentVersion() const override { return GradientFillModel::version; }
    std::string symbol() const override { return "square.righthalf.filled"; }
    core::OpaqueContent migrate(const core::OpaqueContent& content) const override;
    core::Task<core::TileGrid> rasterize(core::OpaqueContent content, core::CanvasInfo canvas,
                                         core::EditContext& context) const override;
    std::optional<core::OpaqueContent> transformed(const core::OpaqueContent& content,
                                                   const core::AffineTransform& transform) const override;
    std::string accessibilitySummary(const core::OpaqueContent& content) const override;
    bool canRender(const core::OpaqueContent& content) const override;

    /// The (sanitized) model drawn over the canvas rectangle into a new grid,
    /// transparent outside it. Throws the drawing service's errors.
    static core::Task<core::TileGrid> grid(GradientFillModel model, core::CanvasInfo canvas,
                                           core::EditContext& context);
};

} // namespace tavrin::layers
