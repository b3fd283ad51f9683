#pragma once
// The one routine that turns a content model (text or shape) into a layer's
// tiles: a transparent half-float grid, the model's raster region on the
// canvas, and the model drawn there in document pixels through the edit
// context, replacing whatever the region held.
//
// Thread safety: call on the main thread; the drawing runs on a worker with
// its own copy of the model.
#include "Features/Text/Model/RenderableContent.h"

#include "Core/Editing/EditContext.h"
#include "Core/IO/QtColorSpace.h"

#include <QColorSpace>

namespace tavrin::text::ContentHandlerSupport {

template <RenderableContent M>
core::Task<core::TileGrid> rasterize(M model, core::CanvasInfo canvas, core::EditContext& context)
{
    core::TileGrid grid = core::EditContext::newGrid(core::TileFormat::rgba16Float, core::Float4{0, 0, 0, 0});
    const std::optional<core::PixelRect> region = rasterRegion(model, canvas);
    if (!region) co_return grid;
    const QColorSpace space = core::qtColorSpace(canvas.profile);
    core::RenderOptions options(core::RenderBlend::replace, std::nullopt, std::nullopt);
    options.respectTransparencyLock = true;
    // Built before the await: GCC 12 mishandles a capturing lambda made
    // inside a co_await expression.
    core::EditContext::DrawFunction draw = [model = std::move(model), space](QPainter& painter) {
        model.draw(painter, space);
    };
    core::TileGrid result = co_await context.draw(std::move(grid), *region, std::move(options), std::move(draw));
    co_return result;
}

} // namespace tavrin::text::ContentHandlerSupport
