// oneTBB first: Qt's `emit` macro breaks its headers.
#include <oneapi/tbb/parallel_for.h>

#include "Core/Compositing/Compositor.h"

#include "Core/Imaging/BlendMath.h"
#include "Core/Compositing/Internal/CompositorRows.h"
#include "Core/Imaging/CoreImageBridge.h"
#include "Core/Compositing/Internal/GridImageProvider.h"
#include "Core/Storage/LevelGeometry.h"
#include "Core/Storage/StrokeLevelCache.h"
#include "Core/Storage/StrokeOverlay.h"
#include "Core/Storage/TilePyramid.h"
#include "Core/Support/Error.h"
#include "Core/Support/SystemInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tavrin::core::Compositor {

using compositor_detail::ContentRows;
using compositor_detail::GridRows;
using compositor_detail::WeightRows;

namespace {

constexpr std::int64_t kTile = TileCoord::tileSize;

const LayerPreview* previewOf(const LayerNode& node, const CompositeInputs& inputs)
{
    const auto it = inputs.previews.find(node.id);
    return it == inputs.previews.end() ? nullptr : &it->second;
}

/// The live stroke when it is drawn into the layer's grid of this kind.
const StrokeOverlay* strokeOn(const LayerID& layer, StrokeOverlay::Kind kind, const CompositeInputs& inputs)
{
    const StrokeOverlay* stroke = inputs.stroke.get();
    return stroke && stroke->kind == kind && stroke->layerID == layer ? stroke : nullptr;
}

RGBABuffer withStroke(RGBABuffer pixels, const StrokeOverlay* stroke, const CompositeInputs& inputs)
{
    if (stroke && inputs.level <= 0) stroke->apply(pixels);
    return pixels;
}

bool isHiddenByPreview(const LayerNode& node, const CompositeInputs& inputs)
{
    const LayerPreview* p = previewOf(node, inputs);
    return p && p->kind() == LayerPreview::Kind::hidden;
}

const LayerPixels* pixelsOf(const LayerID& id, const CompositeInputs& inputs)
{
    const auto it = inputs.state.pixels.find(id);
    return it == inputs.state.pixels.end() ? nullptr : &it->second;
}

bool isShown(const LayerNode& node, const CompositeInputs& inputs)
{
    return node.isVisible && !isHiddenByPreview(node, inputs);
}

// The grid `grid` resampled through a document transform at the inputs' level.
RGBABuffer resampled(const TileGrid& grid, const AffineTransform& transform, Interpolation interpolation,
                     const PixelRect& rect, const CompositeInputs& inputs)
{
    RGBABuffer out = transparentBuffer(rect);
    const AffineTransform t = LevelGeometry::levelTransform(transform, inputs.level);
    const double det = t.determinant();
    if (!std::isfinite(det) || det == 0) return out;
    const bool isMask = grid.format() == TileFormat::r16Float;
    const float fillCoverage = isMask ? grid.fill()[0] : grid.fill()[3];
    // Only the source pixels that can reach the rectangle, bounded by what the
    // grid holds (or by the canvas when its fill shows everywhere).
    PixelRect source = PixelRect::enclosing(t.inverted().apply(rect.rectF())).insetBy(-2, -2);
    PixelRect bound;
    if (fillCoverage == 0) {
        const auto occupied = grid.occupiedBounds();
        if (!occupied) return out;
        bound = LevelGeometry::levelRect(*occupied, inputs.level);
    } else {
        bound = LevelGeometry::canvasRect(inputs.state.canvas.size, inputs.level).insetBy(-kTile, -kTile);
    }
    const auto region = source.intersection(bound);
    if (!region) return out;
    const std::int64_t height = levelCanvasHeight(inputs);
    const Image image = LevelGridImageProvider::image(grid, *region, inputs.level, height, inputs.pyramidCache);
    const Sampling sampling = interpolation == Interpolation::nearest ? Sampling::nearest : Sampling::bilinear;
    return CoreImageEngine::render(image.transformed(DocumentGeometry::engineTransform(t, height), sampling), rect,
                                   height);
}

std::optional<MaskBuffer> ones(const PixelRect& rect)
{
    return MaskBuffer{rect, std::vector<float>(std::size_t(rect.width * rect.height), 1.0f)};
}

} // namespace

// ------------------------------------------------------------ helpers shared with the other parts

RGBABuffer transparentBuffer(const PixelRect& rect)
{
    RGBABuffer out{rect, {}};
    if (!rect.isEmpty()) out.pixels.resize(compositor_detail::checkedPixelCount(rect));
    return out;
}

std::int64_t levelCanvasHeight(const CompositeInputs& inputs)
{
    return LevelGeometry::canvasHeight(inputs.state.canvas.size.height, inputs.level);
}

FilterRenderContext filterContext(const CompositeInputs& inputs)
{
    const std::int64_t h = inputs.state.canvas.size.height;
    const int level = std::clamp(inputs.level, 0, 62);
    const AffineTransform toImage =
        DocumentGeometry::documentToEngine(h).concatenating(LevelGeometry::documentToLevelEngine(h, level));
    return FilterRenderContext(1.0 / double(std::int64_t(1) << level), 0,
                               toImage.apply(inputs.state.canvas.rect().rectF()), toImage);
}

RGBABuffer renderImage(const Image& image, const PixelRect& rect, const CompositeInputs& inputs)
{
    if (rect.isEmpty()) return RGBABuffer{rect, {}};
    return CoreImageEngine::render(image, rect, levelCanvasHeight(inputs));
}

RGBABuffer renderPreviewImage(const Image& image, const LayerID& layer, const PixelRect& rect,
                              const CompositeInputs& inputs)
{
    if (const auto it = inputs.levelPreviews.find(layer); it != inputs.levelPreviews.end()
        && it->second.level == inputs.level && LevelPreview::isSameImage(it->second.publicImage, image))
        return it->second.read(rect);
    const int level = std::clamp(inputs.level, 0, 62);
    const AffineTransform t = LevelGeometry::documentToLevelEngine(inputs.state.canvas.size.height, level);
    // Shrinking with the Lanczos kernel widened to the scale counts every
    // document pixel, which a plain bilinear transform would not.
    Image reduced = image;
    if (level > 0) {
        reduced = (t.b == 0 && t.c == 0 && t.a == t.d)
                      ? image.lanczosScaled(t.a).transformed(AffineTransform::translation(t.tx, t.ty))
                      : image.transformed(t);
    }
    return renderImage(reduced, rect, inputs);
}

// ------------------------------------------------------------ sources of rows

ContentRows contentRows(const LayerNode& node, const PixelRect& rect, const CompositeInputs& inputs)
{
    switch (node.kind.kind()) {
    case LayerKind::Case::adjustment: return ContentRows();
    case LayerKind::Case::group: {
        const std::vector<LayerNode> children = flatten(node.children(), inputs);
        RGBABuffer content = transparentBuffer(rect);
        compositeRange(children, 0, children.size(), content, rect, inputs);
        return ContentRows(std::move(content));
    }
    case LayerKind::Case::pixel:
    case LayerKind::Case::content: break;
    }
    const LayerPixels* pixels = pixelsOf(node.id, inputs);
    const TileGrid* color = pixels && pixels->color ? &*pixels->color : nullptr;
    const StrokeOverlay* stroke = strokeOn(node.id, StrokeOverlay::Kind::pixels, inputs);
    if (const LayerPreview* preview = previewOf(node, inputs)) {
        if (preview->kind() == LayerPreview::Kind::transformed) {
            if (!color) return ContentRows();
            return ContentRows(withStroke(resampled(*color, preview->transform(), preview->interpolation(), rect, inputs),
                                          stroke, inputs));
        }
        if (preview->kind() == LayerPreview::Kind::image) {
            if (inputs.level <= 0) return ContentRows(withStroke(renderImage(preview->previewImage(), rect, inputs), stroke, inputs));
            return ContentRows(renderPreviewImage(preview->previewImage(), node.id, rect, inputs));
        }
    }
    if (!color) return ContentRows();
    if (stroke) {
        // Reduced levels reuse the cached reductions of the stroked tiles.
        if (inputs.level > 0) return ContentRows(StrokeLevelCache::shared().readRGBA(*color, *stroke, rect, inputs.level));
        RGBABuffer pixels = color->readRGBA(rect);
        stroke->apply(pixels);
        return ContentRows(std::move(pixels));
    }
    return ContentRows(GridRows(*color, rect, inputs.level, *inputs.pyramidCache));
}

WeightRows weightRows(const LayerNode& node, const PixelRect& rect, const CompositeInputs& inputs)
{
    if (!node.mask || !node.mask->isEnabled) return WeightRows();
    const LayerPixels* pixels = pixelsOf(node.id, inputs);
    if (!pixels || !pixels->mask) return WeightRows();
    const TileGrid& mask = *pixels->mask;
    if (const LayerPreview* preview = previewOf(node, inputs);
        preview && preview->kind() == LayerPreview::Kind::transformed && node.mask->isLinked) {
        // A moving mask is shown as it is: density does not apply while it moves.
        const RGBABuffer moved = resampled(mask, preview->transform(), preview->interpolation(), rect, inputs);
        MaskBuffer weights{rect, std::vector<float>(moved.pixels.size())};
        for (std::size_t i = 0; i < moved.pixels.size(); ++i) weights.values[i] = moved.pixels[i][0];
        return WeightRows(std::move(weights));
    }
    const float density = node.mask->density;
    if (const StrokeOverlay* stroke = strokeOn(node.id, StrokeOverlay::Kind::mask, inputs)) {
        MaskBuffer values = inputs.level > 0 ? StrokeLevelCache::shared().readMask(mask, *stroke, rect, inputs.level)
                                             : mask.readMask(rect);
        if (inputs.level <= 0) stroke->apply(values);
        // Density scales what the mask hides, as for the mask's own rows.
        if (density < 1)
            for (float& v : values.values) v = 1 - std::max(density, 0.0f) * (1 - v);
        return WeightRows(std::move(values));
    }
    if (density >= 1 && mask.tiles().empty() && mask.fill()[0] >= 1) return WeightRows();
    return WeightRows(GridRows(mask, rect, inputs.level, *inputs.pyramidCache), density);
}

std::optional<RGBABuffer> layerContent(const LayerNode& node, const PixelRect& rect, const CompositeInputs& inputs)
{
    ContentRows rows = contentRows(node, rect, inputs);
    if (!rows.exists()) return std::nullopt;
    return std::move(rows).materialize(rect);
}

std::optional<MaskBuffer> maskWeights(const LayerNode& node, const PixelRect& rect, const CompositeInputs& inputs)
{
    WeightRows rows = weightRows(node, rect, inputs);
    if (!rows.exists()) return std::nullopt;
    return std::move(rows).materialize(rect);
}

// ------------------------------------------------------------ blending

void blend(const RGBABuffer& source, RGBABuffer& destination, const MaskBuffer* weights, float opacity,
           LayerBlendMode mode)
{
    const PixelRect& r = destination.rect;
    if (r.isEmpty()) return;
    const std::size_t count = std::size_t(r.width * r.height);
    if (source.pixels.size() < count || destination.pixels.size() < count
        || (weights && weights->values.size() < count))
        return;
    for (std::int64_t row = 0; row < r.height; ++row) {
        const std::size_t offset = std::size_t(row * r.width);
        BlendMath::compositeRow(mode, source.pixels[offset].data(), destination.pixels[offset].data(),
                                weights ? weights->values.data() + offset : nullptr, opacity, r.width, r.x,
                                r.y + row);
    }
}

namespace {

// Blends rows of `content` onto the destination with the node's mode; the
// weights are the node's own (may be absent) times `coverage` (may be null).
void blendRows(ContentRows& content, WeightRows& weights, const MaskBuffer* coverage, float opacity,
               LayerBlendMode mode, RGBABuffer& destination)
{
    const PixelRect& r = destination.rect;
    if (content.isClear()) return;
    std::vector<float> sourceScratch(std::size_t(r.width) * 4);
    std::vector<float> weightScratch(weights.exists() || coverage ? std::size_t(r.width) : 0);
    for (std::int64_t row = 0; row < r.height; ++row) {
        const std::int64_t y = r.y + row;
        const float* source = content.row(y, sourceScratch.data());
        const float* w = weights.exists() ? weights.row(y, weightScratch.data()) : nullptr;
        if (coverage) {
            const float* c = coverage->values.data() + row * r.width;
            float* combined = weightScratch.data();
            if (w)
                for (std::int64_t i = 0; i < r.width; ++i) combined[i] = w[i] * c[i];
            else
                std::copy_n(c, r.width, combined);
            w = combined;
        }
        BlendMath::compositeRow(mode, source, destination.pixels[std::size_t(row * r.width)].data(), w, opacity,
                                r.width, r.x, y);
    }
}

// The node's own weights (all ones without a mask) times the coverage.
std::optional<MaskBuffer> clippedWeights(const LayerNode& node, const MaskBuffer& coverage, const PixelRect& rect,
                                         const CompositeInputs& inputs)
{
    std::optional<MaskBuffer> w = maskWeights(node, rect, inputs);
    if (!w) w = ones(rect);
    for (std::size_t i = 0; i < w->values.size(); ++i) w->values[i] *= coverage.values[i];
    return w;
}

// Step "drawing a node that is not an adjustment".
void drawNode(const LayerNode& node, ContentRows& content, WeightRows& weights, const MaskBuffer* coverage,
              float alpha, RGBABuffer& destination, const PixelRect& rect, const CompositeInputs& inputs)
{
    if (inputs.effectResolver.hasEffects(node)) {
        const RGBABuffer pixels = std::move(content).materialize(rect);
        std::optional<MaskBuffer> w;
        if (weights.exists()) w = std::move(weights).materialize(rect);
        if (coverage) {
            if (!w) w = ones(rect);
            for (std::size_t i = 0; i < w->values.size(); ++i) w->values[i] *= coverage->values[i];
        }
        blendStyled(node, pixels, destination, w ? &*w : nullptr, rect, inputs);
        return;
    }
    if (alpha > 0) blendRows(content, weights, coverage, alpha, node.blendMode, destination);
}

bool hasEffectsAmong(const LayerNode* begin, const LayerNode* end, const CompositeInputs& inputs)
{
    for (const LayerNode* n = begin; n != end; ++n)
        if (isShown(*n, inputs) && inputs.effectResolver.hasEffects(*n)) return true;
    return false;
}

bool contributesNothing(const LayerNode& node, const LayerNode* clippedBegin, const LayerNode* clippedEnd,
                        const CompositeInputs& inputs)
{
    if (!inputs.skipsEmptyLayers || !node.kind.hasColorPixels()) return false;
    if (inputs.previews.contains(node.id) || inputs.effectResolver.hasEffects(node)) return false;
    if (inputs.stroke && inputs.stroke->kind != StrokeOverlay::Kind::selection && inputs.stroke->layerID == node.id)
        return false;
    const LayerPixels* pixels = pixelsOf(node.id, inputs);
    if (!pixels || !pixels->color) return false;
    const TileGrid& grid = *pixels->color;
    if (grid.format() != TileFormat::rgba16Float || grid.fill()[3] != 0 || !grid.tiles().empty()) return false;
    return !hasEffectsAmong(clippedBegin, clippedEnd, inputs);
}

std::vector<LayerNode> nodesBelow(const std::vector<LayerNode>& nodes, std::size_t end)
{
    return std::vector<LayerNode>(nodes.begin(), nodes.begin() + std::ptrdiff_t(end));
}

void applyAdjustmentNode(const LayerNode& node, const MaskBuffer* weights, const std::vector<LayerNode>& below,
                         RGBABuffer& destination, const PixelRect& rect, const CompositeInputs& inputs)
{
    if (const OpaqueContent* payload = node.kind.payload())
        applyAdjustment(*payload, destination, weights, node.opacity * node.fillOpacity, node.blendMode, below, rect,
                        inputs);
}

} // namespace

bool contributesNothing(const LayerNode& node, const std::vector<LayerNode>& clipped, const CompositeInputs& inputs)
{
    return contributesNothing(node, clipped.data(), clipped.data() + clipped.size(), inputs);
}

// ------------------------------------------------------------ the walk

void compositeRange(const std::vector<LayerNode>& nodes, std::size_t from, std::size_t to, RGBABuffer& destination,
                    const PixelRect& rect, const CompositeInputs& inputs)
{
    to = std::min(to, nodes.size());
    std::size_t i = from;
    while (i < to) {
        const LayerNode& base = nodes[i];
        std::size_t end = i + 1;
        if (!base.isClipped)
            while (end < nodes.size() && nodes[end].isClipped) ++end;
        const LayerNode* clippedBegin = nodes.data() + i + 1;
        const LayerNode* clippedEnd = nodes.data() + end;
        const std::size_t baseIndex = i;
        i = end;
        if (!isShown(base, inputs) || contributesNothing(base, clippedBegin, clippedEnd, inputs)) continue;

        if (base.kind.kind() == LayerKind::Case::adjustment) {
            const std::vector<LayerNode> below = nodesBelow(nodes, baseIndex);
            const std::optional<MaskBuffer> weights = maskWeights(base, rect, inputs);
            applyAdjustmentNode(base, weights ? &*weights : nullptr, below, destination, rect, inputs);
            for (const LayerNode* c = clippedBegin; c != clippedEnd; ++c) {
                if (!isShown(*c, inputs)) continue;
                if (c->kind.kind() == LayerKind::Case::adjustment) {
                    const std::optional<MaskBuffer> own = maskWeights(*c, rect, inputs);
                    applyAdjustmentNode(*c, own ? &*own : nullptr, below, destination, rect, inputs);
                    continue;
                }
                ContentRows content = contentRows(*c, rect, inputs);
                if (!content.exists()) continue;
                WeightRows own = weightRows(*c, rect, inputs);
                drawNode(*c, content, own, nullptr, c->opacity * c->fillOpacity, destination, rect, inputs);
            }
            continue;
        }

        ContentRows content = contentRows(base, rect, inputs);
        if (!content.exists()) continue;
        // Nothing of a run whose base is clear here can show (clipped layers
        // only show through the base's alpha); styles may reach in from
        // outside, so they are drawn regardless.
        if (content.isClear() && !inputs.effectResolver.hasEffects(base)
            && !hasEffectsAmong(clippedBegin, clippedEnd, inputs))
            continue;
        WeightRows baseWeights = weightRows(base, rect, inputs);
        std::optional<MaskBuffer> coverage;
        if (clippedBegin != clippedEnd) {
            // Taken before drawing, since drawing a styled base consumes its rows.
            coverage = MaskBuffer{rect, std::vector<float>(std::size_t(rect.width * rect.height))};
            std::vector<float> colorScratch(std::size_t(rect.width) * 4), weightScratch(std::size_t(rect.width));
            for (std::int64_t row = 0; row < rect.height; ++row) {
                const std::int64_t y = rect.y + row;
                const float* c = content.row(y, colorScratch.data());
                const float* w = baseWeights.exists() ? baseWeights.row(y, weightScratch.data()) : nullptr;
                float* out = coverage->values.data() + row * rect.width;
                if (w)
                    for (std::int64_t x = 0; x < rect.width; ++x) out[x] = c[4 * x + 3] * w[x];
                else
                    for (std::int64_t x = 0; x < rect.width; ++x) out[x] = c[4 * x + 3];
            }
        }
        drawNode(base, content, baseWeights, nullptr, base.opacity * base.fillOpacity, destination, rect, inputs);
        if (!coverage) continue;
        std::optional<std::vector<LayerNode>> below;
        for (const LayerNode* c = clippedBegin; c != clippedEnd; ++c) {
            if (!isShown(*c, inputs)) continue;
            if (c->kind.kind() == LayerKind::Case::adjustment) {
                if (!below) below = nodesBelow(nodes, baseIndex + 1);
                const std::optional<MaskBuffer> w = clippedWeights(*c, *coverage, rect, inputs);
                applyAdjustmentNode(*c, &*w, *below, destination, rect, inputs);
                continue;
            }
            ContentRows clippedContent = contentRows(*c, rect, inputs);
            if (!clippedContent.exists()) continue;
            WeightRows own = weightRows(*c, rect, inputs);
            drawNode(*c, clippedContent, own, &*coverage, c->opacity * c->fillOpacity, destination, rect, inputs);
        }
    }
}

std::vector<LayerNode> flatten(const std::vector<LayerNode>& nodes, const CompositeInputs& inputs)
{
    std::vector<LayerNode> out;
    out.reserve(nodes.size());
    for (const LayerNode& node : nodes) {
        bool splice = node.kind.isGroup() && node.blendMode == LayerBlendMode::passThrough
                      && node.opacity * node.fillOpacity >= 1 && !node.isClipped && isShown(node, inputs)
                      && !inputs.effectResolver.hasEffects(node);
        if (splice && node.mask && node.mask->isEnabled) {
            const LayerPixels* pixels = pixelsOf(node.id, inputs);
            splice = !pixels || !pixels->mask;
        }
        if (!splice) {
            out.push_back(node);
            continue;
        }
        std::vector<LayerNode> inner = flatten(node.children(), inputs);
        std::move(inner.begin(), inner.end(), std::back_inserter(out));
    }
    return out;
}

PrunedTree prunedTree(const std::vector<LayerNode>& nodes, const LayerID& layer)
{
    PrunedTree out;
    for (const LayerNode& node : nodes) {
        if (node.id == layer) {
            out.nodes.push_back(node);
            out.found = true;
            return out;
        }
        if (node.kind.isGroup()) {
            PrunedTree inner = prunedTree(node.children(), layer);
            if (inner.found) {
                LayerNode copy = node;
                copy.kind = LayerKind::group(std::move(inner.nodes), node.kind.isExpanded());
                out.nodes.push_back(std::move(copy));
                out.found = true;
                return out;
            }
        }
        out.nodes.push_back(node);
    }
    return {nodes, false};
}

RGBABuffer compositeRoot(const std::vector<LayerNode>& nodes, const PixelRect& rect, const CompositeInputs& inputs)
{
    const std::vector<LayerNode> flat = flatten(nodes, inputs);
    if (inputs.belowCache && inputs.focusLayer) {
        const auto end = CompositeBelowCache::prefixEnd(flat, *inputs.focusLayer, inputs);
        if (end && *end > 0) {
            const std::vector<LayerNode> prefix = nodesBelow(flat, *end);
            if (auto signature = CompositeBelowCache::signature(prefix, rect, inputs)) {
                const CompositeBelowCache::Key key{inputs.level, rect};
                RGBABuffer out;
                if (auto hit = inputs.belowCache->lookup(key, *signature)) {
                    out = *hit;
                } else {
                    out = transparentBuffer(rect);
                    compositeRange(flat, 0, *end, out, rect, inputs);
                    inputs.belowCache->store(key, std::move(*signature), out);
                }
                compositeRange(flat, *end, flat.size(), out, rect, inputs);
                return out;
            }
        }
    }
    RGBABuffer out = transparentBuffer(rect);
    compositeRange(flat, 0, flat.size(), out, rect, inputs);
    return out;
}

// ------------------------------------------------------------ sources

namespace {

RGBABuffer greyOf(const TileGrid* grid, float absent, const PixelRect& rect, const CompositeInputs& inputs)
{
    RGBABuffer out = transparentBuffer(rect);
    std::vector<float> values(std::size_t(rect.width), absent);
    std::optional<GridRows> rows;
    if (grid) rows.emplace(*grid, rect, inputs.level, *inputs.pyramidCache);
    for (std::int64_t row = 0; row < rect.height; ++row) {
        if (rows) rows->valueRow(rect.y + row, values.data());
        Float4* out4 = out.pixels.data() + row * rect.width;
        for (std::int64_t x = 0; x < rect.width; ++x) out4[x] = {values[x], values[x], values[x], 1};
    }
    return out;
}

RGBABuffer compositeOneTile(const CompositeInputs& inputs, const CompositeSource& source, const PixelRect& rect)
{
    switch (source.kind()) {
    case CompositeSource::Kind::visible: {
        RGBABuffer out = compositeRoot(inputs.state.layers, rect, inputs);
        applyMaskOverlays(out, inputs);
        applyQuickMask(out, inputs);
        return out;
    }
    case CompositeSource::Kind::layer: {
        const LayerNode* node = DocumentState::find(source.layerID(), inputs.state.layers);
        if (!node) return transparentBuffer(rect);
        if (node->kind.isGroup()) {
            const std::vector<LayerNode> children = flatten(node->children(), inputs);
            RGBABuffer out = transparentBuffer(rect);
            compositeRange(children, 0, children.size(), out, rect, inputs);
            return out;
        }
        const LayerPixels* pixels = pixelsOf(node->id, inputs);
        if (!pixels || !pixels->color) return transparentBuffer(rect);
        return ContentRows(GridRows(*pixels->color, rect, inputs.level, *inputs.pyramidCache)).materialize(rect);
    }
    case CompositeSource::Kind::layerAndBelow: {
        const std::vector<LayerNode> flat = flatten(prunedTree(inputs.state.layers, source.layerID()).nodes, inputs);
        RGBABuffer out = transparentBuffer(rect);
        compositeRange(flat, 0, flat.size(), out, rect, inputs);
        return out;
    }
    case CompositeSource::Kind::layerMask: {
        const LayerPixels* pixels = pixelsOf(source.layerID(), inputs);
        return greyOf(pixels && pixels->mask ? &*pixels->mask : nullptr, 1, rect, inputs);
    }
    case CompositeSource::Kind::selection:
        return greyOf(inputs.state.selection ? &inputs.state.selection->mask : nullptr, 0, rect, inputs);
    }
    return transparentBuffer(rect);
}

} // namespace

RGBABuffer composite(const CompositeInputs& inputs, const CompositeSource& source, const PixelRect& rect,
                     Threading threading)
{
    if (rect.isEmpty()) return RGBABuffer{rect, {}};
    const std::vector<TileCoord> tiles = LevelGeometry::tileCoords(rect, kTile);
    if (tiles.size() <= 1) return compositeOneTile(inputs, source, rect);
    // The tiles cover the rectangle, and each writes its own part: no clearing
    // pass over the whole output on this thread first.
    RGBABuffer out = RGBABuffer::uninitialized(rect);
    auto one = [&](std::size_t index) {
        const PixelRect piece = *tiles[index].rect().intersection(rect);
        const RGBABuffer part = compositeOneTile(inputs, source, piece);
        for (std::int64_t row = 0; row < piece.height; ++row)
            std::copy_n(part.pixels.data() + row * piece.width, piece.width,
                        out.pixels.data() + (piece.y - rect.y + row) * rect.width + (piece.x - rect.x));
    };
    if (threading == Threading::single) {
        for (std::size_t t = 0; t < tiles.size(); ++t) one(t);
    } else {
        tbb::parallel_for(std::size_t(0), tiles.size(), one);
    }
    return out;
}

} // namespace tavrin::core::Compositor

namespace tavrin::core {

CompositeInputs::CompositeInputs(DocumentState state)
    : state(std::move(state)), pyramidCache(std::make_shared<TilePyramidCache>(TilePyramidCache::defaultBudget()))
{
}

RGBABuffer LevelPreview::read(const PixelRect& rect) const
{
    RGBABuffer out = Compositor::transparentBuffer(rect);
    const auto overlap = rect.intersection(buffer.rect);
    if (!overlap || buffer.pixels.size() != std::size_t(buffer.rect.width * buffer.rect.height)) return out;
    for (std::int64_t y = overlap->y; y < overlap->maxY(); ++y) {
        const Float4* from = buffer.pixels.data() + (y - buffer.rect.y) * buffer.rect.width + (overlap->x - buffer.rect.x);
        Float4* to = out.pixels.data() + (y - rect.y) * rect.width + (overlap->x - rect.x);
        std::copy_n(from, overlap->width, to);
    }
    return out;
}

} // namespace tavrin::core
