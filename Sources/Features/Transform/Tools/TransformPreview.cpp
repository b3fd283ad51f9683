// The live preview of a move or transform.
#include "Features/Transform/Tools/TransformPreview.h"

#include "Core/Compositing/CompositeSource.h"
#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Extensibility/EffectTypes.h"
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/Error.h"
#include "Features/Transform/Operations/TransformOps.h"

namespace tavrin::transform {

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
        canvasHeight_ = height;
        floating_ = layer.blendedWithMask(core::Image::empty(), mask);
        remainder_ = core::Image::empty().blendedWithMask(layer, mask);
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
