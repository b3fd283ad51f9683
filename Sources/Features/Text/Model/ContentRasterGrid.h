#pragma once
// A content model turned into a layer's tile grid away from the main thread:
// the raster region is measured on a worker, the memory check is asked for
// the whole tile-aligned bitmap on the caller's thread (the session's check
// lives on the main thread), then the model is drawn and converted to tiles
// on a worker. Live edits, their commits and recorded text steps use it.
//
// Thread safety: call from a task; the memory check runs on the caller's
// thread, everything else on workers with their own copies.
#include "Features/Text/Model/RenderableContent.h"

#include "Core/Editing/EditContext.h"
#include "Core/IO/QtColorSpace.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Parallel.h"

#include <QColorSpace>
#include <QPainter>

namespace tavrin::text::ContentRaster {

/// Bytes of the tile-aligned half-float bitmap over `region` (8 a pixel), saturating.
std::int64_t imageBytes(const core::PixelRect& region);
/// A transparent half-float grid without tiles.
core::TileGrid emptyGrid();
/// The raster's pixels as a grid placed at its tile origin; tiles left
/// transparent stay absent.
core::TileGrid tiles(const Raster& raster);

/// The model drawn into a grid for `canvas`. An empty transparent grid when
/// the model draws nothing on the canvas. Fails with EditError::outOfMemory
/// when `memoryCheck` refuses the bitmap's bytes or the bitmap cannot be
/// made, and with CancellationError when the running task is cancelled.
template <RenderableContent M>
core::Task<core::TileGrid> grid(M model, core::CanvasInfo canvas, core::EditContext::MemoryCheck memoryCheck = {})
{
    std::function<std::optional<core::PixelRect>()> measure = [model, canvas] {
        return rasterRegion(model, canvas);
    };
    const std::optional<core::PixelRect> region = co_await core::runOffMain(std::move(measure));
    if (!region) co_return emptyGrid();
    // Asked before the bitmap exists: on Linux a refused allocation would
    // otherwise succeed and the process be killed later, documents and all.
    if (memoryCheck) memoryCheck(imageBytes(*region));
    core::checkCancellation();
    std::function<core::TileGrid()> render = [model = std::move(model), canvas, area = *region] {
        const QColorSpace space = core::qtColorSpace(canvas.profile);
        const std::function<void(QPainter&)> draw = [&model, &space](QPainter& painter) { model.draw(painter, space); };
        const std::optional<Raster> raster = image(area, space, draw);
        if (!raster) throw core::EditError::outOfMemory();
        core::checkCancellation();
        return tiles(*raster);
    };
    core::TileGrid result = co_await core::runOffMain(std::move(render));
    co_return result;
}

} // namespace tavrin::text::ContentRaster
