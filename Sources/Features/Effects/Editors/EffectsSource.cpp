#include "Features/Effects/Editors/EffectsSource.h"

#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Support/Parallel.h"
#include "Features/Effects/Adjustments/AutoAdjustments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <utility>

namespace tavrin::effects::EffectsSource {

namespace {

bool readsBelow(const core::LayerNode& node)
{
    const auto kind = node.kind.kind();
    return kind == core::LayerKind::Case::adjustment || kind == core::LayerKind::Case::group;
}

// The sibling below with everything beneath it, or the visible image when
// the layer is the lowest of its list.
core::CompositeSource belowOrVisible(const core::DocumentState& state, const core::LayerID& id)
{
    if (const auto below = state.layerBelow(id)) return core::CompositeSource::layerAndBelow(below->id);
    return core::CompositeSource::visible();
}

} // namespace

core::CompositeSource source(const core::DocumentState& state)
{
    if (!state.activeLayerID) return core::CompositeSource::visible();
    const core::LayerID& id = *state.activeLayerID;
    const core::LayerNode* node = state.findNode(id);
    if (!node) return core::CompositeSource::visible();
    if (state.activeEditTarget == core::LayerEditTarget::mask) {
        const auto pixels = state.pixels.find(id);
        if (pixels != state.pixels.end() && pixels->second.mask) return core::CompositeSource::layerMask(id);
    }
    if (readsBelow(*node)) return belowOrVisible(state, id);
    return core::CompositeSource::layer(id);
}

core::CompositeSource pipetteSource(const core::DocumentState& state)
{
    if (!state.activeLayerID) return core::CompositeSource::visible();
    const core::LayerNode* node = state.findNode(*state.activeLayerID);
    if (!node || !readsBelow(*node)) return core::CompositeSource::visible();
    return belowOrVisible(state, *state.activeLayerID);
}

double readScale(const core::PixelSize& canvas, std::int64_t maxSide)
{
    const double longer = double(std::max<std::int64_t>(std::max(canvas.width, canvas.height), 1));
    return std::min(double(std::max<std::int64_t>(maxSide, 1)) / longer, 1.0);
}

core::Task<Pixels> render(core::Image image)
{
    auto body = [image = std::move(image)]() -> Pixels {
        const core::RectF& extent = image.extent();
        // An unbounded image has no whole-pixel read-back.
        if (extent.isNull() || extent.isInfinite()) return {};
        const core::PixelRect bounds = core::PixelRect::enclosing(extent);
        if (bounds.width < 1 || bounds.height < 1) return {};
        // Both sides are below 2^49 here, so the product is checked without overflow.
        if (bounds.width > pixelLimit || bounds.height > pixelLimit) return {};
        if (bounds.width * bounds.height >= pixelLimit) return {};
        return image.render(bounds);
    };
    co_return co_await core::runOffMain(std::move(body));
}

core::Task<std::optional<Pixels>> pixels(core::DocumentEditing& document, std::int64_t maxSide)
{
    core::DocumentState state = document.state();
    const core::PixelSize size = state.canvas.size;
    const double scale = readScale(size, maxSide);
    const core::CompositeSource what = source(state);
    const std::shared_ptr<core::OffscreenRenderer> renderer = document.renderer();
    if (!renderer) co_return std::nullopt;
    core::Image image;
    try {
        image = co_await renderer->compositeImage(std::move(state), what, core::PixelRect(0, 0, size.width, size.height),
                                                  scale);
    } catch (const core::CancellationError&) {
        throw;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    co_return co_await render(std::move(image));
}

std::optional<LevelsParameters> autoLevels(const Pixels& pixels, const LevelsParameters& base)
{
    if (pixels.empty()) return std::nullopt;
    const ToneHistogram histogram(pixels, autoLevelsBins);
    LevelsParameters result = base;
    for (ToneChannel channel : {ToneChannel::red, ToneChannel::green, ToneChannel::blue}) {
        const auto points = AutoAdjustments::clipPoints(histogram[channel], autoLevelsClip, histogram.isCentered);
        if (!points) continue;
        LevelsChannel& levels = result[channel];
        levels.inputBlack = points->first * 255;
        levels.inputWhite = points->second * 255;
        levels.gamma = 1;
    }
    return result;
}

core::Task<std::optional<LevelsParameters>> autoLevels(core::DocumentEditing& document, LevelsParameters base)
{
    std::optional<Pixels> read = co_await pixels(document, autoLevelsMaxSide);
    if (!read || read->empty()) co_return std::nullopt;
    auto body = [read = std::move(*read), base]() { return autoLevels(read, base); };
    co_return co_await core::runOffMain(std::move(body));
}

} // namespace tavrin::effects::EffectsSource
