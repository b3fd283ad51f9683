// The live preview of a move or transform.
#include "Features/Transform/Tools/TransformPreview.h"

#include "Core/Compositing/CompositeSource.h"
#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Extensibility/EffectTypes.h"
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/Imaging/CoreImageBridge.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/Error.h"
#include "Core/Support/Parallel.h"
#include "Features/Transform/Operations/TransformOps.h"

#include <cmath>
#include <cstring>

namespace tavrin::transform {

namespace {

/// `image` rendered once into a grid over `region`, so that every later
/// frame reads stored pixels instead of compositing again.
std::shared_ptr<const core::TileGrid> renderedPreviewGrid(const core::Image& image, const core::PixelRect& region,
                                                          std::int64_t canvasHeight)
{
    core::TileGrid grid(core::TileFormat::rgba16Float);
    if (!region.isEmpty()) grid = grid.writing(core::CoreImageEngine::render(image, region, canvasHeight));
    return std::make_shared<const core::TileGrid>(std::move(grid));
}

/// The engine extent of a document rectangle.
core::PixelRect previewEngineRect(const core::PixelRect& rect, std::int64_t canvasHeight)
{
    return core::PixelRect(rect.x, canvasHeight - rect.maxY(), rect.width, rect.height);
}

/// An engine image that serves `region` of a grid, the `moved` grid shifted by
/// (dx, dy) laid over it when given: rows are read straight from the stored
/// tiles and blended in place, the moved grid only where it lands.
core::Image previewGridImage(std::shared_ptr<const core::TileGrid> base, core::PixelRect region,
                             std::shared_ptr<const core::TileGrid> moved, core::PixelRect movedRegion, std::int64_t dx,
                             std::int64_t dy, std::int64_t canvasHeight)
{
    core::PixelRect extent = region;
    const core::PixelRect landing = movedRegion.offsetBy(dx, dy);
    if (moved && !movedRegion.isEmpty()) extent = extent.isEmpty() ? landing : extent.united(landing);
    if (extent.isEmpty()) return core::Image::empty();
    auto provide = [base, moved, landing, dx, dy, canvasHeight](const core::PixelRect& requested, float* out,
                                                                std::int64_t stride) {
        if (requested.isEmpty() || !out) return;
        // Engine rows run top first, which is the document's order.
        const core::PixelRect rect(requested.x, canvasHeight - requested.maxY(), requested.width, requested.height);
        core::RGBABuffer rows;
        base->readRGBA(rect, rows);
        const std::size_t width = std::size_t(rect.width);
        if (moved)
            if (const std::optional<core::PixelRect> over = rect.intersection(landing)) {
                const core::RGBABuffer top = moved->readRGBA(over->offsetBy(-dx, -dy));
                for (std::int64_t y = 0; y < over->height; ++y) {
                    core::Float4* o = rows.pixels.data() + std::size_t(over->y - rect.y + y) * width +
                                      std::size_t(over->x - rect.x);
                    const core::Float4* f = top.pixels.data() + std::size_t(y * over->width);
                    for (std::int64_t x = 0; x < over->width; ++x)
                        for (int c = 0; c < 4; ++c) o[x][c] = f[x][c] + o[x][c] * (1 - f[x][3]);
                }
            }
        for (std::int64_t r = 0; r < rect.height; ++r)
            std::memcpy(out + r * stride, rows.pixels.data() + std::size_t(r) * width, width * sizeof(core::Float4));
    };
    return core::Image::fromProvider(previewEngineRect(extent, canvasHeight), std::move(provide));
}

} // namespace

TransformPreview::TransformPreview(TransformTarget target, const core::DocumentState& state) : target_(target)
{
    if (target_.isSelection()) {
        layerIDs_ = {target_.layerID()};
    } else {
        layerIDs_ = TransformOps::previewLayerIDs(target_.layerID(), state);
        isPrepared_ = true;
    }
}

core::Task<void> TransformPreview::prepare(core::DocumentEditing& document, core::DocumentState state)
{
    if (!target_.isSelection()) {
        isPrepared_ = true;
        co_return;
    }
    const core::LayerPixels* stored = state.pixels.get(target_.layerID());
    const std::optional<core::PixelRect> occupied =
        stored && stored->color ? stored->color->occupiedBounds() : std::nullopt;
    if (state.activeEditTarget != core::LayerEditTarget::pixels || !occupied) {
        isPrepared_ = true;
        co_return;
    }
    const std::int64_t height = state.canvas.size.height;
    const core::PixelRect canvas = state.canvas.rect();
    // Content beyond the canvas moves along.
    const core::PixelRect region = canvas.united(*occupied);
    const std::shared_ptr<core::OffscreenRenderer> renderer = document.renderer();
    std::exception_ptr failure;
    try {
        if (!renderer) throw core::Error("The document has no renderer.");
        const core::Image layer =
            co_await renderer->compositeImage(state, core::CompositeSource::layer(target_.layerID()), region, 1);
        const core::Image mask = co_await renderer->compositeImage(state, core::CompositeSource::selection(), canvas, 1);
        // The floating part is stored over the selection's stored area only.
        core::PixelRect floatingRegion = region;
        if (state.selection)
            if (const std::optional<core::PixelRect> selected = state.selection->mask.occupiedBounds())
                floatingRegion = region.intersection(*selected).value_or(core::PixelRect());
        auto materialize = [layer, mask, region, floatingRegion, height] {
            return std::pair{renderedPreviewGrid(layer.blendedWithMask(core::Image::empty(), mask), floatingRegion, height),
                             renderedPreviewGrid(core::Image::empty().blendedWithMask(layer, mask), region, height)};
        };
        auto [floating, remainder] = co_await core::runOffMain(std::move(materialize));
        canvasHeight_ = height;
        floatingGrid_ = floating;
        remainderGrid_ = remainder;
        floatingRegion_ = floatingRegion;
        remainderRegion_ = region;
        floating_ = previewGridImage(floating, floatingRegion, nullptr, {}, 0, 0, height);
        remainder_ = previewGridImage(remainder, region, nullptr, {}, 0, 0, height);
    } catch (...) {
        failure = std::current_exception();
    }
    isPrepared_ = true;
    if (failure) std::rethrow_exception(failure);
}

core::Task<void> TransformPreview::prepareOrLog(core::DocumentEditing& document, core::DocumentState state)
{
    std::string failure;
    bool failed = false;
    try {
        co_await prepare(document, std::move(state));
    } catch (const core::Error& e) {
        failed = true;
        failure = e.message();
    } catch (const std::exception& e) {
        failed = true;
        failure = e.what();
    }
    if (failed)
        core::CoreDiagnostics::log(core::CoreDiagnostics::logger(), core::LogLevel::error,
                                   "Transform-Vorschau nicht vorbereitet: " + failure);
}

std::optional<core::Image> TransformPreview::composedImage(const core::AffineTransform& transform, bool fast) const
{
    if (!floating_ || !remainder_) return std::nullopt;
    // A whole-pixel move, as every drag frame is: the stored pixels laid over
    // each other where they meet, without a compositing pass over the canvas.
    if (transform.a == 1 && transform.b == 0 && transform.c == 0 && transform.d == 1 &&
        std::isfinite(transform.tx) && std::isfinite(transform.ty) && transform.tx == std::floor(transform.tx) &&
        transform.ty == std::floor(transform.ty) && std::fabs(transform.tx) <= core::DocumentLimits::maxCoordinate &&
        std::fabs(transform.ty) <= core::DocumentLimits::maxCoordinate)
        return previewGridImage(remainderGrid_, remainderRegion_, floatingGrid_, floatingRegion_,
                                std::int64_t(transform.tx), std::int64_t(transform.ty), canvasHeight_);
    const core::AffineTransform engine = core::DocumentGeometry::engineTransform(transform, canvasHeight_);
    return floating_->transformed(engine, fast ? core::Sampling::nearest : core::Sampling::bilinear)
        .composited(*remainder_);
}

void TransformPreview::show(const core::AffineTransform& transform, core::Interpolation interpolation, bool fast,
                            core::ToolContext& context)
{
    core::CoreDiagnostics::signposter().emitEvent("transform.preview");
    if (target_.isSelection()) {
        std::optional<core::Image> image = composedImage(transform, fast);
        if (!image) return;
        context.setPreview(core::LayerPreview::image(std::move(*image)), target_.layerID());
    } else {
        const core::Interpolation sampling = fast ? core::Interpolation::nearest : interpolation;
        for (const core::LayerID& id : layerIDs_)
            context.setPreview(core::LayerPreview::transformed(transform, sampling), id);
    }
    shown = true;
}

} // namespace tavrin::transform
