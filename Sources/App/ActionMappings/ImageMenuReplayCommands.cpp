// The replay-only image-menu commands of translated Photoshop steps:
// resampling the whole image to a recorded size, computing one layer against
// another (Apply Image), and converting the colour mode.
#include "App/ActionMappings/FoundationActionMappingsInternal.h"
#include "App/ActionMappings/ImageMenuActionMappings.h"

#include "App/AppStrings.h"
#include "Core/Actions/ActionStepContext.h"
#include "Core/Editing/EditContext.h"
#include "Core/Imaging/Image.h"
#include "Core/Imaging/Interpolation.h"
#include "Core/Color/ColorSpace.h"
#include "Core/Support/CoreErrors.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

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

core::Task<void> replayApplyImage(core::ActionStepContext& context)
{
    const auto parameters = context.decode<ActionApplyImageParameters>();
    const core::LayerID target = context.layer();
    const std::optional<core::LayerID> source = core::RecordedTarget::layerNamed(parameters.sourceLayer).resolve(context.state);
    if (!source) throw core::EditError::layerNamedNotFound(parameters.sourceLayer);
    const core::LayerNode* sourceNode = context.state.findNode(*source);
    const core::LayerPixels* sourcePixels = context.state.pixels.get(*source);
    if (!sourceNode || sourceNode->kind.kind() != core::LayerKind::Case::pixel || !sourcePixels ||
        !sourcePixels->color)
        throw core::EditError::unsupported(
            AppStrings::s("foreign.run.applyImageSourceNotPixels",
                          "The layer “%@” holds no pixels that could be used as the source of an Apply Image step.",
                          {parameters.sourceLayer}));
    const core::TileGrid sourceGrid = *sourcePixels->color;
    auto apply = [parameters, target, sourceGrid](core::DocumentState& state,
                                                  core::EditContext& edit) -> core::Task<void> {
        // The image operation places the layer on the working canvas; the edit
        // context's images sit on the canvas the run started with, which an
        // earlier crop or resample of the same run may have changed. Moving the
        // source by the difference in height keeps both on the same pixels.
        const core::PixelRect canvas = state.canvas.rect();
        core::Image sourceImage = edit.image(sourceGrid, canvas);
        const std::int64_t shift = state.canvas.size.height - edit.canvas().size.height;
        if (shift != 0)
            sourceImage = sourceImage.transformed(core::AffineTransform::translation(0, static_cast<double>(shift)),
                                                  core::Sampling::nearest);
        core::EditContext::MarginFunction margin = [](double) -> std::int64_t { return 0; };
        core::EditContext::ImageOperation operation = [sourceImage, parameters](const core::Image& input,
                                                                                const core::FilterRenderContext&) {
            return ImageMenuActionMappings::applyImageCombined(input, sourceImage, parameters);
        };
        co_await edit.applyImageOperation(target, state, std::move(margin), std::move(operation));
    };
    co_await context.update(apply);
}

core::Task<void> desaturateEveryPixelLayer(core::ActionStepContext& context)
{
    auto desaturate = [](core::DocumentState& state, core::EditContext& edit) -> core::Task<void> {
        int converted = 0;
        for (const core::LayerNode& node : state.allNodes()) {
            if (node.kind.kind() != core::LayerKind::Case::pixel) continue;
            const core::LayerPixels* pixels = std::as_const(state.pixels).get(node.id);
            if (!pixels || !pixels->color) continue;
            const std::optional<core::PixelRect> bounds = pixels->color->occupiedBounds();
            if (!bounds || bounds->width <= 0 || bounds->height <= 0) continue;
            const core::TileGrid grid = *pixels->color;
            const core::Image grey = ImageMenuActionMappings::desaturated(edit.image(grid, *bounds));
            core::RenderOptions options(core::RenderBlend::replace, std::nullopt, node.id);
            options.respectTransparencyLock = true;
            core::TileGrid rendered = co_await edit.render(grey, grid, *bounds, std::move(options));
            state.pixels[node.id].color = std::move(rendered);
            ++converted;
        }
        if (converted == 0)
            throw core::EditError::unsupported(AppStrings::s("foreign.run.grayscaleWithoutPixelLayer",
                                                             "This document has no pixel layer that could be "
                                                             "desaturated."));
    };
    co_await context.update(desaturate);
}

core::Task<void> replayConvertMode(core::ActionStepContext& context)
{
    const auto parameters = context.decode<ActionConvertModeParameters>();
    if (parameters.mode == ActionConvertModeParameters::Mode::grayscale) {
        co_await desaturateEveryPixelLayer(context);
        co_return;
    }
    // The program works in RGB only: a document already in RGB needs nothing.
    if (context.state.canvas.profile.colorSpace().model() != core::ColorModel::rgb)
        throw core::EditError::unsupported(AppStrings::s(
            "foreign.run.convertModeNotRGB", "This document is not in RGB; Tavrin cannot convert color modes."));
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

core::Image ImageMenuActionMappings::applyImageCombined(const core::Image& target, const core::Image& source,
                                                        const ActionApplyImageParameters& parameters)
{
    // One pass on straight colour: (T ± S′) / scale + offset, clamped to 0 … 1,
    // then given the target's alpha, so transparent target pixels stay so.
    const core::RectF& extent = target.extent();
    if (target.isEmpty() || extent.isInfinite()) return target;
    const float s = static_cast<float>(1 / parameters.scale);
    const float o = static_cast<float>(parameters.offset / 255);
    const bool negated =
        (parameters.calculation == ActionApplyImageParameters::Calculation::subtract) != parameters.invertsSource;
    const float factor = negated ? -s : s;
    const float bias = (negated ? s : 0.0f) +
                       (parameters.calculation == ActionApplyImageParameters::Calculation::subtract ? o - s : o);
    const std::int64_t left = static_cast<std::int64_t>(std::floor(extent.x));
    const std::int64_t bottom = static_cast<std::int64_t>(std::floor(extent.y));
    const core::PixelRect bounds(left, bottom, static_cast<std::int64_t>(std::ceil(extent.maxX())) - left,
                                 static_cast<std::int64_t>(std::ceil(extent.maxY())) - bottom);
    // The target is rendered straight into the output and the source a band
    // at a time beside it, so no region-sized buffer is ever needed twice.
    core::Image::Provider provider = [target, source, s, factor, bias](const core::PixelRect& region, float* out,
                                                                      std::int64_t stride) {
        target.render(region, out, stride);
        constexpr std::int64_t band = 64;
        const std::int64_t width = region.width;
        std::vector<float> sourceRows(static_cast<std::size_t>(std::min(band, region.height) * width * 4));
        for (std::int64_t top = region.maxY(); top > region.y; top -= band) {
            const std::int64_t rows = std::min(band, top - region.y);
            source.render(core::PixelRect(region.x, top - rows, width, rows), sourceRows.data(), width * 4);
            for (std::int64_t row = 0; row < rows; ++row) {
                float* t = out + (region.maxY() - top + row) * stride;
                const float* src = sourceRows.data() + row * width * 4;
                for (std::int64_t i = 0; i < width; ++i, t += 4, src += 4) {
                    const float alpha = std::clamp(t[3], 0.0f, 1.0f);
                    if (!(alpha > 0)) {
                        t[0] = t[1] = t[2] = t[3] = 0;
                        continue;
                    }
                    const float targetScale = s / t[3];
                    const float sourceScale = src[3] > 0 ? factor / src[3] : 0.0f;
                    for (int c = 0; c < 3; ++c) {
                        const float value = t[c] * targetScale + src[c] * sourceScale + bias;
                        // NaN goes to 0 like every other value below the range.
                        t[c] = (value > 0 ? std::min(value, 1.0f) : 0.0f) * alpha;
                    }
                    t[3] = alpha;
                }
            }
        }
    };
    return core::Image::fromProvider(bounds, std::move(provider));
}

core::Image ImageMenuActionMappings::desaturated(const core::Image& image)
{
    core::ColorMatrix grey;
    grey.red = {0.299f, 0.587f, 0.114f, 0};
    grey.green = grey.red;
    grey.blue = grey.red;
    return image.applyingColorMatrix(grey);
}

void ImageMenuActionMappings::registerIn(core::FeatureRegistry& registry)
{
    FoundationActionMappings::registerReplayOnly(registry, convertModeID,
                                                 AppStrings::r("cmd.action.convertMode", "Convert Color Mode"),
                                                 "paintpalette", replayConvertMode);
    FoundationActionMappings::registerReplayOnly(registry, resampleID,
                                                 AppStrings::r("cmd.action.imageResample", "Resample Image"),
                                                 "arrow.up.left.and.arrow.down.right", replayResample);
    registerStepMappings(registry);
    FoundationActionMappings::registerReplayOnly(registry, applyImageID,
                                                 AppStrings::r("cmd.action.applyImage", "Apply Image"),
                                                 "square.on.square.dashed", replayApplyImage);
    registerApplyImageMapping(registry);
}

} // namespace tavrin::app
