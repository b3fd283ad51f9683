// The replay-only image-menu command of translated Photoshop steps:
// resampling the whole image to a recorded size.
#include "App/ActionMappings/FoundationActionMappingsInternal.h"
#include "App/ActionMappings/ImageMenuActionMappings.h"

#include "App/AppStrings.h"
#include "Core/Actions/ActionStepContext.h"
#include "Core/Editing/EditContext.h"
#include "Core/Imaging/Interpolation.h"
#include "Core/Support/CoreErrors.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tavrin::app {

namespace {

/// An edge's wanted length in pixels; none unless finite and above 0.
std::optional<double> resampleWanted(const std::optional<ActionImageResampleParameters::Edge>& edge, double canvasEdge,
                                     double dpi)
{
    if (!edge) return std::nullopt;
    double value = 0;
    switch (edge->kind) {
    case ActionImageResampleParameters::Edge::Kind::pixels: value = edge->value; break;
    case ActionImageResampleParameters::Edge::Kind::points: value = dpi * edge->value / 72; break;
    case ActionImageResampleParameters::Edge::Kind::factor: value = canvasEdge * edge->value; break;
    }
    if (!std::isfinite(value) || !(value > 0)) return std::nullopt;
    return value;
}

core::Interpolation resampleInterpolation(const std::string& name)
{
    if (name == "nearest") return core::Interpolation::nearest;
    if (name == "bilinear") return core::Interpolation::bilinear;
    if (name == "lanczos") return core::Interpolation::lanczos;
    return core::Interpolation::bicubic;
}

core::Task<void> replayResample(core::ActionStepContext& context)
{
    const auto parameters = context.decode<ActionImageResampleParameters>();
    // Points are converted at the resolution the step sets, not at the one it
    // replaces: 216 pt at a recorded 300 ppi are 900 pixels on any document.
    const double pointsResolution = parameters.dpi ? FoundationActionMappings::boundedResolution(*parameters.dpi)
                                                   : context.state.canvas.dpi;
    const auto size = parameters.targetSize(context.state.canvas.size, pointsResolution);
    if (!size)
        throw core::EditError::unsupported(AppStrings::s("foreign.run.imageResampleWithoutSize",
                                                         "This step does not yield a usable target size for the image."));
    const core::PixelSize target = *size;
    const core::Interpolation interpolation = resampleInterpolation(parameters.interpolation);
    const std::optional<double> dpi = parameters.dpi;
    auto resample = [target, interpolation, dpi](core::DocumentState& state, core::EditContext& edit) -> core::Task<void> {
        co_await edit.resample(target, interpolation, state);
        if (dpi) state.canvas.dpi = FoundationActionMappings::boundedResolution(*dpi);
    };
    co_await context.update(resample);
}

} // namespace

std::optional<core::PixelSize> ActionImageResampleParameters::targetSize(core::PixelSize canvas, double dpi) const
{
    if (canvas.width <= 0 || canvas.height <= 0) return std::nullopt;
    const double W = static_cast<double>(canvas.width);
    const double H = static_cast<double>(canvas.height);
    std::optional<double> w = resampleWanted(width, W, dpi);
    std::optional<double> h = resampleWanted(height, H, dpi);
    if (!w && !h) return std::nullopt;
    if (!h) h = keepsAspectRatio ? *w * H / W : H;
    if (!w) w = keepsAspectRatio ? *h * W / H : W;
    return core::PixelSize{edgeInPixels(*w), edgeInPixels(*h)};
}

std::int64_t ActionImageResampleParameters::edgeInPixels(double value)
{
    if (!std::isfinite(value)) return 1;
    const double rounded = std::round(value);
    if (rounded >= 300000) return 300000;
    if (rounded <= 1) return 1;
    return static_cast<std::int64_t>(rounded);
}

void ImageMenuActionMappings::registerIn(core::FeatureRegistry& registry)
{
    FoundationActionMappings::registerReplayOnly(registry, resampleID,
                                                 AppStrings::r("cmd.action.imageResample", "Resample Image"),
                                                 "arrow.up.left.and.arrow.down.right", replayResample);
    registerStepMappings(registry);
    registerApplyImageMapping(registry);
}

} // namespace tavrin::app
