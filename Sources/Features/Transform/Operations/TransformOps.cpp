// Checking, measuring and transforming layers: the target checks, the
// content bounds, layer transforms under the linked-mask rule, deep copies
// and the lists the transform preview and the rasterize question need.
#include "Features/Transform/Operations/TransformOps.h"

#include "Core/Imaging/MaskOps.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/CoreErrors.h"

namespace tavrin::transform::TransformOps {

using core::ContentError;
using core::DocumentState;
using core::EditError;
using core::Interpolation;
using core::LayerKind;
using core::LayerNode;
using core::PixelRect;

namespace {

/// The four lock flags; other bits of a stored lock byte are not locks.
constexpr std::uint8_t kAnyLock = 1 | 2 | 4 | 8;

bool layerHasMask(const DocumentState& state, const core::LayerID& layer)
{
    const core::LayerPixels* entry = state.pixels.get(layer);
    return entry && entry->mask;
}

/// Masks keep hard edges under nearest and are smoothed bilinear under every other choice.
Interpolation maskInterpolation(Interpolation interpolation)
{
    return interpolation == Interpolation::nearest ? Interpolation::nearest : Interpolation::bilinear;
}

/// The linked-mask rule: no mask settings, or a linked mask, moves with the layer.
bool maskFollowsLayer(const LayerNode& node) { return !node.mask || node.mask->isLinked; }

/// Resamples the layer's stored colour grid (with `interpolation`) and, when
/// `withMask`, its mask grid, and writes the entry back. A layer without an
/// entry stays as it is.
core::Task<void> transformGrids(core::LayerID layer, core::AffineTransform matrix, Interpolation interpolation,
                                bool withMask, DocumentState& state, core::EditContext& edit)
{
    const core::LayerPixels* stored = state.pixels.get(layer);
    if (!stored) co_return;
    core::LayerPixels entry = *stored;
    if (entry.color) entry.color = co_await edit.transform(std::move(*entry.color), matrix, interpolation);
    if (withMask && entry.mask)
        entry.mask = co_await edit.transform(std::move(*entry.mask), matrix, maskInterpolation(interpolation));
    state.pixels[layer] = std::move(entry);
}

void collectPreviewIDs(const LayerNode& node, std::vector<core::LayerID>& into)
{
    into.push_back(node.id);
    for (const LayerNode& child : node.children()) collectPreviewIDs(child, into);
}

void collectRefusingContent(const LayerNode& node, const core::AffineTransform& matrix,
                            const core::FeatureRegistry& registry, std::vector<LayerNode>& into)
{
    if (node.kind.kind() == LayerKind::Case::content) {
        const core::OpaqueContent& payload = *node.kind.payload();
        if (const core::LayerContentHandlerType handler = registry.contentHandler(payload.typeID))
            if (!handler->transformed(payload, matrix)) into.push_back(node);
    }
    for (const LayerNode& child : node.children()) collectRefusingContent(child, matrix, registry, into);
}

} // namespace

void checkMovable(const LayerNode& node)
{
    if (node.locks.blocksMove()) throw EditError::layerLocked();
    for (const LayerNode& child : node.children()) checkMovable(child);
}

void validate(const TransformTarget& target, const DocumentState& state, bool allowingRasterize)
{
    const LayerNode* node = state.findNode(target.layerID());
    if (!node) throw EditError::layerNotFound();
    if (target.isSelection()) {
        // Lifting pixels changes them, so every kind of lock refuses it.
        if ((node->locks.rawValue & kAnyLock) != 0) throw EditError::layerLocked();
        if (state.activeEditTarget == core::LayerEditTarget::mask) {
            if (!layerHasMask(state, node->id)) throw EditError::noMask();
            return;
        }
        switch (node->kind.kind()) {
        case LayerKind::Case::group:
        case LayerKind::Case::adjustment: throw EditError::notPixelLayer();
        case LayerKind::Case::content:
            if (!allowingRasterize) throw ContentError::needsRasterize();
            return;
        case LayerKind::Case::pixel: return;
        }
        return;
    }
    checkMovable(*node);
    if (node->kind.kind() == LayerKind::Case::adjustment && !layerHasMask(state, node->id))
        throw TransformError::notTransformable();
}

core::Task<std::optional<PixelRect>> contentBounds(LayerNode node, const DocumentState& state)
{
    switch (node.kind.kind()) {
    case LayerKind::Case::group: {
        std::optional<PixelRect> bounds;
        for (const LayerNode& child : node.children()) {
            const std::optional<PixelRect> part = co_await contentBounds(child, state);
            if (part) bounds = bounds ? bounds->united(*part) : *part;
        }
        co_return bounds;
    }
    case LayerKind::Case::adjustment: co_return std::nullopt;
    case LayerKind::Case::pixel:
    case LayerKind::Case::content: break;
    }
    const core::LayerPixels* entry = state.pixels.get(node.id);
    if (!entry || !entry->color) co_return std::nullopt;
    // Whole tiles narrow the search; pixels are read only inside them.
    const std::optional<PixelRect> occupied = entry->color->occupiedBounds();
    if (!occupied) co_return std::nullopt;
    std::optional<PixelRect> bounds = co_await core::MaskOps::exactBounds(*entry->color, *occupied);
    co_return bounds;
}

core::Task<std::optional<PixelRect>> contentBounds(core::LayerID layer, const DocumentState& state)
{
    const LayerNode* node = state.findNode(layer);
    if (!node) throw EditError::layerNotFound();
    std::optional<PixelRect> bounds = co_await contentBounds(*node, state);
    co_return bounds;
}

core::Task<PixelRect> targetBounds(TransformTarget target, const DocumentState& state)
{
    if (target.isSelection()) {
        if (!state.selection) throw EditError::emptySelection();
        co_return state.selection->bounds;
    }
    const LayerNode* found = state.findNode(target.layerID());
    if (!found) throw EditError::layerNotFound();
    const LayerNode node = *found;
    const std::optional<PixelRect> bounds = co_await contentBounds(node, state);
    if (bounds) co_return *bounds;
    const bool hasMask = layerHasMask(state, node.id);
    if (node.kind.kind() == LayerKind::Case::adjustment) {
        if (!hasMask) throw TransformError::notTransformable();
        co_return state.canvas.rect();
    }
    if (state.activeEditTarget == core::LayerEditTarget::mask && hasMask) co_return state.canvas.rect();
    throw TransformError::emptyLayer();
}

core::Task<void> transformNode(LayerNode node, core::AffineTransform matrix, Interpolation interpolation,
                               bool rasterize, DocumentState& state, core::EditContext& edit)
{
    checkMovable(node);
    switch (node.kind.kind()) {
    case LayerKind::Case::content: {
        bool needsPixels = false;
        try {
            co_await edit.transformLayer(node.id, matrix, state);
        } catch (const ContentError& error) {
            if (error.kind() != ContentError::Kind::needsRasterize || !rasterize) throw;
            needsPixels = true;
        }
        if (needsPixels) {
            co_await edit.rasterizeContentLayer(node.id, state);
            // The node's mask settings from before decide whether its mask follows.
            co_await transformGrids(node.id, matrix, interpolation, maskFollowsLayer(node), state, edit);
        }
        break;
    }
    case LayerKind::Case::pixel:
        co_await transformGrids(node.id, matrix, interpolation, maskFollowsLayer(node), state, edit);
        break;
    case LayerKind::Case::adjustment:
        if (maskFollowsLayer(node)) co_await transformGrids(node.id, matrix, interpolation, true, state, edit);
        break;
    case LayerKind::Case::group: {
        const std::vector<LayerNode> children = node.children();
        for (const LayerNode& child : children)
            co_await transformNode(child, matrix, interpolation, rasterize, state, edit);
        if (maskFollowsLayer(node)) co_await transformGrids(node.id, matrix, interpolation, true, state, edit);
        break;
    }
    }
}

core::Task<void> apply(TransformTarget target, core::AffineTransform matrix, Interpolation interpolation,
                       bool rasterize, DocumentState& state, core::EditContext& edit)
{
    validate(target, state, rasterize);
    if (target.isSelection()) {
        const LayerNode* node = state.findNode(target.layerID());
        if (rasterize && node && node->kind.kind() == LayerKind::Case::content
            && state.activeEditTarget == core::LayerEditTarget::pixels)
            co_await edit.rasterizeContentLayer(target.layerID(), state);
        co_await transformSelectionContent(target.layerID(), matrix, interpolation, state, edit);
        co_return;
    }
    const LayerNode* node = state.findNode(target.layerID());
    if (!node) throw EditError::layerNotFound();
    const LayerNode copy = *node;
    co_await transformNode(copy, matrix, interpolation, rasterize, state, edit);
}

std::vector<core::LayerID> previewLayerIDs(const core::LayerID& layer, const DocumentState& state)
{
    std::vector<core::LayerID> ids;
    if (const LayerNode* node = state.findNode(layer)) collectPreviewIDs(*node, ids);
    return ids;
}

std::vector<LayerNode> contentLayersNeedingRasterize(const TransformTarget& target, const core::AffineTransform& matrix,
                                                     const DocumentState& state, const core::FeatureRegistry& registry)
{
    std::vector<LayerNode> layers;
    const LayerNode* node = state.findNode(target.layerID());
    if (!node) return layers;
    if (target.isSelection()) {
        if (node->kind.kind() == LayerKind::Case::content && state.activeEditTarget == core::LayerEditTarget::pixels)
            layers.push_back(*node);
        return layers;
    }
    collectRefusingContent(*node, matrix, registry, layers);
    return layers;
}

LayerNode deepCopy(const LayerNode& node, const DocumentState& from, core::LayerPixelMap& pixels)
{
    LayerNode copy = node;
    copy.id = core::LayerID::make();
    if (node.kind.isGroup()) {
        std::vector<LayerNode> children;
        children.reserve(node.children().size());
        for (const LayerNode& child : node.children()) children.push_back(deepCopy(child, from, pixels));
        copy.kind = LayerKind::group(std::move(children), node.kind.isExpanded());
    }
    // Grids are values whose tiles stay shared until either copy is written.
    const core::LayerPixels* entry = from.pixels.get(node.id);
    pixels.insert_or_assign(copy.id, entry ? *entry : core::LayerPixels{});
    return copy;
}

} // namespace tavrin::transform::TransformOps
