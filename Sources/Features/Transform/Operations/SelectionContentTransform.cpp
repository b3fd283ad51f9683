// Moving, scaling, turning or skewing the selected pixels of one layer: lift
// them off the layer's edit target, clear what was lifted by the selection's
// coverage, transform the lifted pixels and the outline by one matrix and put
// them down at the new place.
// oneTBB first: Qt's `emit` macro breaks its headers.
#include <oneapi/tbb/parallel_for.h>

#include "Features/Transform/Operations/TransformOps.h"

#include "Core/Storage/TileGridTurns.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Parallel.h"

#include <algorithm>
#include <cmath>

namespace tavrin::transform::TransformOps {

using core::EditContext;
using core::Image;
using core::Interpolation;
using core::PixelRect;
using core::RenderBlend;
using core::RenderOptions;
using core::TileFormat;
using core::TileGrid;

namespace {

/// The offset of a matrix that moves by whole pixels and does nothing else.
std::optional<std::pair<std::int64_t, std::int64_t>> wholePixelOffset(const core::AffineTransform& m)
{
    auto whole = [](double v) {
        return std::isfinite(v) && v == std::floor(v) && std::fabs(v) <= double(core::DocumentLimits::maxCoordinate);
    };
    if (m.a != 1 || m.b != 0 || m.c != 0 || m.d != 1 || !whole(m.tx) || !whole(m.ty)) return std::nullopt;
    return std::pair{std::int64_t(m.tx), std::int64_t(m.ty)};
}

/// A whole-pixel move of the selected pixels, tile by tile of `area` on the
/// workers, in one pass without resampling. With m the selection's coverage
/// inside `region` and d the offset, a colour pixel becomes
/// F + T·(1 − m)·(1 − F.a) with F = T(p − d)·m(p − d) (the lifted pixels over
/// what the lift left); a mask value becomes F + T·(1 − m)·(1 − S(p − d)) with
/// S the whole selection (inside the moved outline the mask takes the moved values).
TileGrid movedSelectedPixels(const TileGrid& target, bool isMask, const TileGrid& coverage, const PixelRect& region,
                             const PixelRect& area, std::int64_t dx, std::int64_t dy)
{
    const std::vector<core::TileCoord> coords = area.tileCoords();
    std::vector<std::optional<core::TileRef>> refs(coords.size());
    tbb::parallel_for(std::size_t(0), coords.size(), [&](std::size_t i) {
        const PixelRect piece = *coords[i].rect().intersection(area);
        const PixelRect back = piece.offsetBy(-dx, -dy);
        const std::int64_t width = piece.width;
        // The coverage that clears (m here) and the one that lifts (m back
        // there), both nothing outside the lifted region; for a mask also the
        // whole moved outline.
        core::MaskBuffer clearing = coverage.readMask(piece);
        core::MaskBuffer lifting = coverage.readMask(back);
        const core::MaskBuffer outline = isMask ? lifting : core::MaskBuffer{};
        auto restrict = [width, &region](core::MaskBuffer& m) {
            for (std::int64_t y = 0; y < m.rect.height; ++y) {
                float* row = m.values.data() + y * width;
                const std::int64_t py = m.rect.y + y;
                if (py < region.y || py >= region.maxY()) {
                    std::fill(row, row + width, 0.0f);
                    continue;
                }
                const std::int64_t from = std::clamp<std::int64_t>(region.x - m.rect.x, 0, width);
                const std::int64_t to = std::clamp<std::int64_t>(region.maxX() - m.rect.x, 0, width);
                std::fill(row, row + from, 0.0f);
                std::fill(row + to, row + width, 0.0f);
            }
        };
        restrict(clearing);
        restrict(lifting);
        const std::size_t count = clearing.values.size();
        const float* w = clearing.values.data();
        const float* f = lifting.values.data();
        const bool allLifted = std::all_of(clearing.values.begin(), clearing.values.end(), [](float v) { return v == 1; })
                               && std::all_of(lifting.values.begin(), lifting.values.end(), [](float v) { return v == 1; });
        if (!isMask && allLifted) {
            // Wholly lifted and wholly covered by lifted pixels: the moved pixels as they are.
            core::RGBABuffer moved = target.readRGBA(back);
            moved.rect = piece;
            refs[i] = target.tileRef(moved, coords[i]);
        } else if (!isMask) {
            core::RGBABuffer out = target.readRGBA(piece);
            const core::RGBABuffer lifted = target.readRGBA(back);
            core::Float4* o = out.pixels.data();
            const core::Float4* s = lifted.pixels.data();
            for (std::size_t k = 0; k < count; ++k) {
                const float keep = (1 - w[k]) * (1 - s[k][3] * f[k]);
                for (int c = 0; c < 4; ++c) o[k][c] = s[k][c] * f[k] + o[k][c] * keep;
            }
            refs[i] = target.tileRef(out, coords[i]);
        } else {
            core::MaskBuffer out = target.readMask(piece);
            const core::MaskBuffer lifted = target.readMask(back);
            float* o = out.values.data();
            const float* s = lifted.values.data();
            const float* moved = outline.values.data();
            for (std::size_t k = 0; k < count; ++k) o[k] = s[k] * f[k] + o[k] * (1 - w[k]) * (1 - moved[k]);
            refs[i] = target.tileRef(out, coords[i]);
        }
    });
    TileGrid result = target;
    for (std::size_t i = 0; i < coords.size(); ++i) result.setEntry(coords[i], std::move(refs[i]));
    return result;
}

} // namespace

core::Task<void> transformSelectionContent(core::LayerID layer, core::AffineTransform matrix,
                                           Interpolation interpolation, core::DocumentState& state,
                                           EditContext& edit)
{
    if (!state.selection) throw core::EditError::emptySelection();
    const core::Selection selection = *state.selection;
    const EditContext::EditableGrid target = edit.editableGrid(layer, state, false);

    // Only the part of the selection on the canvas is lifted; selected pixels
    // beyond the canvas edge stay where they are.
    const std::optional<PixelRect> found = state.canvas.rect().intersection(selection.bounds);
    if (!found) throw core::EditError::emptySelection();
    const PixelRect region = *found;
    const core::RectF engineRegion = core::DocumentGeometry::engineRect(region, edit.canvas().size.height);
    const Interpolation maskSampling =
        interpolation == Interpolation::nearest ? Interpolation::nearest : Interpolation::bilinear;

    if (const auto offset = wholePixelOffset(matrix)) {
        // Whole pixels move exactly under every sampling: one pass over the
        // lifted and the landing area, and the outline's tiles moved.
        const auto [dx, dy] = *offset;
        PixelRect area = region.united(region.offsetBy(dx, dy));
        if (target.isMask) area = area.united(selection.bounds.offsetBy(dx, dy));
        edit.ensureAvailable(area);
        auto body = [grid = target.grid, isMask = target.isMask, coverage = selection.mask, region, area, dx, dy] {
            return movedSelectedPixels(grid, isMask, coverage, region, area, dx, dy);
        };
        TileGrid result = co_await core::runOffMain(std::move(body));
        core::LayerPixels& entry = state.pixels[layer];
        if (target.isMask)
            entry.mask = std::move(result);
        else
            entry.color = std::move(result);
        std::optional<TileGrid> outline = core::orthogonallyMapped(selection.mask, 1, 0, 0, 1, dx, dy);
        co_await edit.setSelection(std::move(outline), core::SelectionMode::replace, state);
        co_return;
    }

    const Image source = edit.image(target.grid, region);
    const Image coverage = edit.image(selection.mask, region);

    // The new outline.
    TileGrid movedSelection = co_await edit.transform(selection.mask, matrix, maskSampling);

    // The lifted area mixed towards transparent (a mask towards 0) by the coverage.
    const Image transparent = Image::solid({0, 0, 0, 0}).cropped(engineRegion);
    const RenderOptions clearing(RenderBlend::mixWithSelection, selection, std::nullopt);
    TileGrid cleared = co_await edit.render(transparent, target.grid, region, clearing);

    // The lifted pixels, weighted by the coverage, moved to their new place.
    const RenderOptions replacing(RenderBlend::replace, std::nullopt, std::nullopt);
    TileGrid floating;
    if (!target.isMask) {
        const Image lifted = source.blendedWithMask(Image::empty(), coverage).cropped(engineRegion);
        TileGrid empty = EditContext::newGrid(TileFormat::rgba16Float, {0, 0, 0, 0});
        TileGrid liftedGrid = co_await edit.render(lifted, std::move(empty), region, replacing);
        floating = co_await edit.transform(std::move(liftedGrid), matrix, interpolation);
    } else {
        const Image lifted = source.multiplyCompositing(coverage).cropped(engineRegion);
        TileGrid empty = EditContext::newGrid(TileFormat::r16Float, {0, 0, 0, 0});
        TileGrid liftedGrid = co_await edit.render(lifted, std::move(empty), region, replacing);
        floating = co_await edit.transform(std::move(liftedGrid), matrix, maskSampling);
    }

    // Putting down.
    TileGrid result = std::move(cleared);
    if (!target.isMask) {
        // The moved pixels lie over whatever the layer holds at the destination.
        if (const std::optional<PixelRect> bounds = floating.occupiedBounds()) {
            const Image moved = edit.image(floating, *bounds);
            const RenderOptions over(RenderBlend::sourceOver, std::nullopt, std::nullopt);
            result = co_await edit.render(moved, std::move(result), *bounds, over);
        }
    } else if (const std::optional<PixelRect> outline = movedSelection.occupiedBounds()) {
        // Inside the moved outline the mask takes the moved values, outside
        // it keeps the cleared mask, soft edges mixed by the coverage:
        // F' + G1 × (1 − S').
        PixelRect area = *outline;
        if (const std::optional<PixelRect> moved = floating.occupiedBounds()) area = area.united(*moved);
        const Image kept = edit.image(movedSelection, area).colorInverted().multiplyCompositing(edit.image(result, area));
        const Image combined = edit.image(floating, area).additionCompositing(kept);
        result = co_await edit.render(combined, std::move(result), area, replacing);
    }

    core::LayerPixels& entry = state.pixels[layer];
    if (target.isMask)
        entry.mask = std::move(result);
    else
        entry.color = std::move(result);
    std::optional<TileGrid> outline = std::move(movedSelection);
    co_await edit.setSelection(std::move(outline), core::SelectionMode::replace, state);
}

} // namespace tavrin::transform::TransformOps
