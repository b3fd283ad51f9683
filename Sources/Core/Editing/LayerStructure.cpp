// Edits of the layer tree's structure: merge down, flatten, rasterizing a
// content layer, and the area a layer with its descendants occupies.
#include "Core/Editing/EditContext.h"

#include "Core/Support/CoreErrors.h"
#include "Core/Support/CoreStrings.h"

namespace tavrin::core {

std::optional<PixelRect> EditContext::occupiedBounds(const LayerNode& node, const DocumentState& state) const
{
    std::optional<PixelRect> bounds;
    if (const auto it = state.pixels.find(node.id); it != state.pixels.end() && it->second.color)
        bounds = it->second.color->occupiedBounds();
    for (const LayerNode& child : node.children()) {
        const std::optional<PixelRect> inner = occupiedBounds(child, state);
        if (!inner) continue;
        bounds = bounds ? bounds->united(*inner) : *inner;
    }
    return bounds;
}

Task<void> EditContext::rasterizeContentLayer(LayerID layer, DocumentState& state)
{
    const LayerNode* node = DocumentState::find(layer, state.layers);
    if (!node) throw EditError::layerNotFound();
    if (node->kind.kind() != LayerKind::Case::content) co_return;
    state.update(layer, [](LayerNode& n) { n.kind = LayerKind::pixel(); });
    LayerPixels& pixels = state.pixels[layer];
    if (!pixels.color) pixels.color = TileGrid(TileFormat::rgba16Float);
}

Task<void> EditContext::mergeDown(LayerID layer, DocumentState& state)
{
    const LayerNode* found = DocumentState::find(layer, state.layers);
    if (!found) throw EditError::layerNotFound();
    const LayerNode upper = *found;
    const std::optional<DocumentState::Siblings> siblings = state.siblings(layer);
    if (!siblings || siblings->index == 0) throw EditError::layerNotFound();
    const LayerID lowerID = siblings->list[siblings->index - 1].id;

    switch (siblings->list[siblings->index - 1].kind.kind()) {
    case LayerKind::Case::content:
        co_await rasterizeContentLayer(lowerID, state);
        break;
    case LayerKind::Case::group:
    case LayerKind::Case::adjustment:
        throw EditError::notPixelLayer();
    case LayerKind::Case::pixel:
        break;
    }
    const LayerNode* lowerNode = DocumentState::find(lowerID, state.layers);
    if (!lowerNode) throw EditError::layerNotFound();
    const LayerNode lower = *lowerNode;
    if (lower.locks.blocksPixelEdits()) throw EditError::layerLocked();
    // A hidden lower layer would take the upper layer's pixels in place of its
    // own and stay hidden: its content would be lost without a trace.
    if (!lower.isVisible) throw EditError::hiddenLayer();

    LayerNode lowerForComposite = lower;
    lowerForComposite.opacity = 1;
    lowerForComposite.fillOpacity = 1;
    lowerForComposite.blendMode = LayerBlendMode::normal;
    lowerForComposite.isClipped = false;
    LayerNode upperForComposite = upper;
    upperForComposite.isClipped = false;
    DocumentState pair(state.canvas, {lowerForComposite, upperForComposite}, state.pixels, std::nullopt,
                       upperForComposite.id);

    const std::int64_t margin = std::max(effects_.margin(lower, 1), effects_.margin(upper, 1));
    PixelRect region = state.canvas.rect();
    if (const auto it = state.pixels.find(lowerID); it != state.pixels.end() && it->second.color)
        if (const auto bounds = it->second.color->occupiedBounds()) region = bounds->united(region);
    if (const auto bounds = occupiedBounds(upper, state)) region = bounds->united(region);
    if (margin > 0) region = region.insetBy(-margin, -margin);
    if (region.width >= 1 && region.height >= 1) ensureAvailable(layerBytes(region));

    CompositeInputs inputs = compositeInputs(std::move(pair));
    TileGrid merged = co_await compositeGrid(std::move(inputs), CompositeSource::visible(), region);

    state.pixels[lowerID] = LayerPixels{std::move(merged), std::nullopt};
    state.update(lowerID, [](LayerNode& n) {
        n.mask.reset();
        n.clearEffects();
    });
    state.remove({upper.id});
    state.setActiveLayer(lowerID);
}

Task<void> EditContext::flatten(DocumentState& state)
{
    const PixelRect canvasRect = state.canvas.rect();
    if (canvasRect.width >= 1 && canvasRect.height >= 1) ensureAvailable(layerBytes(canvasRect));
    DocumentState visible = state;
    visible.selection.reset();
    CompositeInputs inputs = compositeInputs(std::move(visible));
    TileGrid composite = co_await compositeGrid(std::move(inputs), CompositeSource::visible(), canvasRect);

    LayerNode background(LayerID::make(), CoreStrings::s("layer.background", "Background"), LayerKind::pixel());
    DocumentState flattened(state.canvas, {background},
                            {{background.id, LayerPixels{std::move(composite), std::nullopt}}}, std::nullopt,
                            background.id);
    flattened.selection = std::move(state.selection);
    flattened.isQuickMaskActive = state.isQuickMaskActive;
    flattened.quickMaskClip = std::move(state.quickMaskClip);
    flattened.lastSelection = std::move(state.lastSelection);
    flattened.metadata = std::move(state.metadata);
    // Holdpoints live outside the undo timeline: dropping them here would
    // lose them for good once the history mirrors the flattened value.
    flattened.holdpoints = std::move(state.holdpoints);
    flattened.currentHoldpointID = state.currentHoldpointID;
    state = std::move(flattened);
}

} // namespace tavrin::core
