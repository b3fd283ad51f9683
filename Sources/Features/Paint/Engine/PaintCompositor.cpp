#include "Features/Paint/Engine/PaintCompositor.h"

#include "Core/Compositing/CompositeSource.h"
#include "Core/Editing/RenderOptions.h"
#include "Core/Model/Layers.h"

#include <algorithm>

namespace tavrin::paint {

using namespace core;

namespace {

/// Rec. 601 luma weights, the grey a mask takes from a colour.
constexpr float kLumaRed = 0.299f;
constexpr float kLumaGreen = 0.587f;
constexpr float kLumaBlue = 0.114f;

std::int64_t floorToBand(std::int64_t v)
{
    const std::int64_t q = v / PaintCompositor::bandEdge;
    return (v % PaintCompositor::bandEdge < 0 ? q - 1 : q) * PaintCompositor::bandEdge;
}

/// The paint layer's opacity: the caller's value limited to 0 … 1 (NaN paints nothing).
float paintLayerOpacity(float opacity)
{
    if (!(opacity > 0)) return 0;
    return std::min(opacity, 1.0f);
}

/// The clip's coverage of a whole tile when it is one value there (a solid
/// entry, or the fill where there is no entry).
std::optional<float> clipTileCoverage(const Selection& clip, const TileCoord& coord)
{
    if (clip.mask.format() != TileFormat::r16Float) return std::nullopt;
    const std::optional<TileRef> entry = clip.mask[coord];
    if (!entry) return clip.mask.fill()[0];
    if (entry->isSolid()) return entry->solidValue()[0];
    return std::nullopt;
}

/// Whether the clip covers no pixel of the band: its mix would leave every
/// pixel as it is, so the band needs no work at all.
bool clipLeavesBandAlone(const Selection& clip, const PixelRect& band)
{
    for (const TileCoord& coord : band.tileCoords()) {
        const std::optional<float> coverage = clipTileCoverage(clip, coord);
        if (!coverage || *coverage != 0.0f) return false;
    }
    return true;
}

RenderOptions replacingOptions()
{
    RenderOptions options(RenderBlend::replace, std::nullopt, std::nullopt);
    options.respectTransparencyLock = true;
    return options;
}

} // namespace

std::vector<PixelRect> PaintCompositor::bands(const PixelRect& rect)
{
    std::vector<PixelRect> result;
    if (rect.width <= 0 || rect.height <= 0) return result;
    const std::int64_t firstRow = floorToBand(rect.y);
    const std::int64_t firstColumn = floorToBand(rect.x);
    for (std::int64_t row = firstRow; row < rect.maxY(); row += bandEdge)
        for (std::int64_t column = firstColumn; column < rect.maxX(); column += bandEdge) {
            const auto piece = rect.intersection(PixelRect(column, row, bandEdge, bandEdge));
            if (piece && piece->width > 0 && piece->height > 0) result.push_back(*piece);
        }
    return result;
}

PaintFillSource PaintCompositor::grayscale(const PaintFillSource& source)
{
    if (const RGBAColor* c = source.colorValue()) {
        const float g = kLumaRed * c->r + kLumaGreen * c->g + kLumaBlue * c->b;
        return PaintFillSource::color(RGBAColor{g, g, g, c->a});
    }
    ColorMatrix matrix;
    matrix.red = {kLumaRed, kLumaGreen, kLumaBlue, 0};
    matrix.green = matrix.red;
    matrix.blue = matrix.red;
    matrix.alpha = {0, 0, 0, 1};
    return PaintFillSource::image(source.imageValue()->applyingColorMatrix(matrix));
}

bool BandJob::paintsOpaqueColor() const
{
    const RGBAColor* color = source.colorValue();
    return color && mode == LayerBlendMode::normal && paintLayerOpacity(opacity) >= 1.0f && color->a >= 1.0f;
}

Task<TileGrid> BandJob::blend(TileGrid into, PixelRect band, EditContext& edit) const
{
    RenderOptions mixing(RenderBlend::mixWithSelection, clip, isMask ? std::nullopt : std::optional<LayerID>(layer));
    mixing.respectTransparencyLock = true;

    // An opaque colour in normal mode at full opacity covers whatever lies
    // below it: the layer formula gives the colour itself, so the blend of the
    // scratch document can be left out (a clip or a lock still applies below).
    const RGBAColor* color = source.colorValue();
    if (paintsOpaqueColor()) {
        const Image paint = Image::solid(color->premultiplied());
        TileGrid written = co_await edit.render(paint, std::move(into), band, std::move(mixing));
        co_return written;
    }

    // The paint over the band; transparent where an image does not reach.
    TileGrid paint;
    if (color) {
        paint = TileGrid::filled(*color, band);
    } else {
        const TileGrid empty = EditContext::newGrid(TileFormat::rgba16Float, Float4{0, 0, 0, 0});
        paint = co_await edit.render(*source.imageValue(), empty, band, replacingOptions());
    }

    // A mask takes part in the blend as opaque grey.
    TileGrid below = base;
    if (isMask) {
        const Image grey = edit.image(base, band);
        const TileGrid empty = EditContext::newGrid(TileFormat::rgba16Float, Float4{0, 0, 0, 0});
        below = co_await edit.render(grey, empty, band, replacingOptions());
    }

    LayerNode baseNode(LayerID::make(), std::string(), LayerKind::pixel());
    LayerNode paintNode(LayerID::make(), std::string(), LayerKind::pixel());
    paintNode.blendMode = mode;
    paintNode.opacity = paintLayerOpacity(opacity);
    LayerPixelMap pixels;
    pixels[baseNode.id] = LayerPixels{std::move(below), std::nullopt};
    pixels[paintNode.id] = LayerPixels{std::move(paint), std::nullopt};
    std::vector<LayerNode> layers{baseNode, paintNode};
    DocumentState scratch(canvas, std::move(layers), std::move(pixels));

    const TileGrid blended = co_await edit.composite(std::move(scratch), CompositeSource::visible(), band);

    // Without a clip or a kept alpha the blended band replaces the target's
    // pixels as they are; when the band consists of whole tiles, its tiles are
    // taken over instead of being read back and written again.
    const LayerNode* startNode = DocumentState::find(layer, edit.startState().layers);
    const bool keepsAlpha = !isMask && startNode && startNode->locks.contains(LayerLocks::transparency);
    if (!clip && !keepsAlpha && !isMask && band.x % TileCoord::tileSize == 0 && band.y % TileCoord::tileSize == 0 &&
        band.width % TileCoord::tileSize == 0 && band.height % TileCoord::tileSize == 0 && into.format() == blended.format()) {
        const Float4 transparent{0, 0, 0, 0};
        for (const TileCoord& coord : band.tileCoords()) {
            std::optional<TileRef> entry = blended[coord];
            if (!entry && into.fill() != transparent) entry = TileRef::solid(transparent);
            into.setEntry(coord, std::move(entry));
        }
        co_return into;
    }

    const Image result = edit.image(blended, band);
    TileGrid written = co_await edit.render(result, std::move(into), band, std::move(mixing));
    co_return written;
}

Task<bool> PaintCompositor::composite(PaintFillSource source, LayerBlendMode mode, float opacity,
                                      std::optional<Selection> clip, LayerID layer, DocumentState& state,
                                      EditContext& edit)
{
    const EditContext::EditableGrid target = edit.editableGrid(layer, state, false);
    const PixelRect canvasRect(state.canvas.size);
    const std::optional<PixelRect> region =
        clip ? clip->bounds.intersection(canvasRect) : canvasRect.intersection(canvasRect);
    if (!region || region->width < 1 || region->height < 1) co_return false;

    bool transparencyLocked = false;
    if (target.isMask) {
        source = grayscale(source);
    } else if (const LayerNode* node = state.findNode(layer)) {
        transparencyLocked = node->locks.contains(LayerLocks::transparency);
    }

    std::vector<PixelRect> work = bands(*region);
    TileGrid grid = target.grid;
    const RGBAColor* color = source.colorValue();
    const bool opaqueCover = opacity >= 1.0f && mode == LayerBlendMode::normal && !transparencyLocked && color &&
                             color->a >= 1.0f;
    // A grey source already carries its luma in red.
    const Float4 opaqueValue = !color ? Float4{} : target.isMask ? Float4{color->r, 0, 0, 0}
                                                 : Float4{color->r * color->a, color->g * color->a,
                                                          color->b * color->a, color->a};
    if (opaqueCover && clip) {
        // Tiles the clip covers wholly take the colour as solid values, as
        // without a clip. The bands then see those tiles uncovered, so they
        // leave them alone, and do pixel work only where the coverage varies.
        Selection bandClip = *clip;
        for (const TileCoord& coord : region->tileCoords()) {
            if (!region->contains(coord.rect())) continue;
            const std::optional<float> coverage = clipTileCoverage(*clip, coord);
            if (!coverage || *coverage != 1.0f) continue;
            grid.setEntry(coord, TileRef::solid(opaqueValue));
            bandClip.mask.setEntry(coord, TileRef::solid(Float4{0, 0, 0, 0}));
        }
        clip = std::move(bandClip);
    }
    if (opaqueCover && !clip) {
        // Whole tiles become solid values; only the canvas's partial edge
        // tiles need pixel work.
        const Float4 value = opaqueValue;
        work.clear();
        for (const TileCoord& coord : canvasRect.tileCoords()) {
            const PixelRect tile = coord.rect();
            if (canvasRect.contains(tile))
                grid.setEntry(coord, TileRef::solid(value));
            else if (const auto part = tile.intersection(canvasRect))
                work.push_back(*part);
        }
    }

    if (clip) std::erase_if(work, [&clip](const PixelRect& band) { return clipLeavesBandAlone(*clip, band); });

    const BandJob job{source, mode, opacity, clip, layer, target.isMask, target.grid, state.canvas};
    if (clip && job.paintsOpaqueColor() && work.size() > 1) {
        // An opaque colour through a clip: one render over all the bands works
        // on every tile the clip touches at once, instead of band after band,
        // and passes over the tiles the clip leaves alone as a band would.
        PixelRect all = work.front();
        for (const PixelRect& band : work) all = all.united(band);
        work = {all};
    }
    for (const PixelRect& band : work) {
        checkCancellation();
        grid = co_await job.blend(std::move(grid), band, edit);
    }

    if (target.isMask) {
        const auto entry = state.pixels.find(layer);
        if (entry != state.pixels.end()) entry->second.mask = std::move(grid);
    } else {
        auto entry = state.pixels.find(layer);
        if (entry == state.pixels.end()) entry = state.pixels.emplace(layer, LayerPixels{}).first;
        entry->second.color = std::move(grid);
    }
    co_return true;
}

} // namespace tavrin::paint
