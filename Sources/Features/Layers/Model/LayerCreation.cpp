// New layers: empty pixel layers, deep duplicates that share their tiles with
// their sources, and layers made from the selected pixels, copied or cut.
#include "Features/Layers/Model/LayerOps.h"

#include "Features/Layers/Content/SolidFillModel.h"
#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Model/LayerNaming.h"

#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Support/CoreErrors.h"

#include <cmath>

namespace tavrin::layers::LayerOps {

using core::EditContext;
using core::LayerNode;
using core::LayerPixels;
using core::LayerTreePosition;
using core::Selection;
using core::Task;
using core::TileGrid;

namespace {

std::string layerCreationTrimmed(const std::string& text)
{
    const char* space = " \t\n\r\f\v";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

/// The options by which selected pixels are lifted or erased: mixed by the
/// selection's coverage, clipped to it, keeping a transparency lock.
core::RenderOptions layerCreationSelectionOptions(const Selection& selection)
{
    core::RenderOptions options(core::RenderBlend::mixWithSelection, selection, std::nullopt);
    options.respectTransparencyLock = true;
    return options;
}

bool layerCreationIsPixelOrContent(const LayerNode& node)
{
    return node.kind.kind() == core::LayerKind::Case::pixel || node.kind.kind() == core::LayerKind::Case::content;
}

} // namespace

float sanitizedOpacity(float opacity)
{
    if (!std::isfinite(opacity)) return 1;
    return std::clamp(opacity, 0.0f, 1.0f);
}

core::OpaqueContent defaultContent(const core::Adjustment& adjustment)
{
    return adjustment.defaultContent();
}

LayerID addAdjustmentLayer(const core::Adjustment& adjustment, DocumentState& state)
{
    core::OpaqueContent content = defaultContent(adjustment);
    LayerNode node(LayerID::make(), adjustment.descriptor().title.resolved(),
                   core::LayerKind::adjustment(std::move(content)));
    node.mask = core::LayerMaskInfo{true, true, 1};
    state.insert(node, LayerPixels{std::nullopt, TileGrid::mask(1)}, insertionPosition(state));
    state.setActiveLayer(node.id);
    return node.id;
}

LayerID addPixelLayer(const std::optional<std::string>& name, core::LayerBlendMode blendMode, float opacity,
                      bool clipped, DocumentState& state)
{
    LayerNode node(LayerID::make(), name ? *name : LayerNaming::next(LayerNaming::layerPattern(), state),
                   core::LayerKind::pixel());
    // Pass-through belongs to groups.
    node.blendMode = blendMode == core::LayerBlendMode::passThrough ? core::LayerBlendMode::normal : blendMode;
    node.opacity = sanitizedOpacity(opacity);
    state.insert(node, LayerPixels::emptyColor(), insertionPosition(state));
    if (clipped && state.layerBelow(node.id)) state.update(node.id, [](LayerNode& n) { n.isClipped = true; });
    state.setActiveLayer(node.id);
    return node.id;
}

LayerID addGroup(const std::optional<std::string>& name, core::LayerBlendMode blendMode, float opacity,
                 DocumentState& state)
{
    LayerNode node(LayerID::make(), name ? *name : LayerNaming::next(LayerNaming::groupPattern(), state),
                   core::LayerKind::group({}, true));
    node.blendMode = blendMode;
    node.opacity = sanitizedOpacity(opacity);
    state.insert(node, LayerPixels{}, insertionPosition(state));
    state.setActiveLayer(node.id);
    return node.id;
}

LayerID addSolidFillLayer(const core::RGBAColor& color, const std::optional<std::string>& name,
                          core::LayerBlendMode blendMode, float opacity, DocumentState& state)
{
    const SolidFillModel model = SolidFillModel{color}.sanitized();
    const std::optional<core::OpaqueContent> content = model.content();
    if (!content)
        throw core::EditError::unsupported(
            LayersStrings::s("layers.error.fillEncoding", "a fill colour that cannot be stored"));
    LayerNode node(LayerID::make(), name ? *name : LayerNaming::next(LayerNaming::fillPattern(), state),
                   core::LayerKind::content(*content));
    // Pass-through belongs to groups.
    node.blendMode = blendMode == core::LayerBlendMode::passThrough ? core::LayerBlendMode::normal : blendMode;
    node.opacity = sanitizedOpacity(opacity);
    node.mask = core::LayerMaskInfo{true, true, 1};
    state.insert(node, LayerPixels{model.grid(), TileGrid::mask(1)}, insertionPosition(state));
    state.setActiveLayer(node.id);
    return node.id;
}

LayerNode deepCopy(const LayerNode& node, const DocumentState& from, std::unordered_map<LayerID, LayerPixels>& pixels)
{
    LayerNode copy = node;
    copy.id = LayerID::make();
    if (node.kind.isGroup()) {
        std::vector<LayerNode> children;
        children.reserve(node.children().size());
        for (const LayerNode& child : node.children()) children.push_back(deepCopy(child, from, pixels));
        copy.kind = core::LayerKind::group(std::move(children), node.kind.isExpanded());
    }
    const auto found = from.pixels.find(node.id);
    pixels[copy.id] = found != from.pixels.end() ? found->second : LayerPixels{};
    return copy;
}

std::vector<LayerID> duplicate(const std::vector<LayerID>& ids, const std::optional<std::string>& name,
                               DocumentState& state)
{
    std::vector<LayerID> result;
    for (const LayerID& id : ids) {
        const LayerNode* source = state.findNode(id);
        if (!source) continue;
        const LayerNode original = *source;
        std::unordered_map<LayerID, LayerPixels> pixels;
        LayerNode copy = deepCopy(original, state, pixels);
        const std::string trimmed = name ? layerCreationTrimmed(*name) : std::string();
        copy.name = !trimmed.empty() ? trimmed : LayerNaming::copyName(original.name, state);
        state.insert(copy, pixels[copy.id], LayerTreePosition::above(original.id));
        for (auto& [copied, value] : pixels)
            if (copied != copy.id) state.pixels[copied] = value;
        result.push_back(copy.id);
    }
    if (!result.empty()) select(result, result.back(), state);
    return result;
}

Task<TileGrid> selectedPixels(LayerNode node, Selection selection, const DocumentState& state, EditContext& edit)
{
    if (!layerCreationIsPixelOrContent(node)) throw core::EditError::notPixelLayer();
    TileGrid result = EditContext::newGrid(core::TileFormat::rgba16Float, {0, 0, 0, 0});
    const auto found = state.pixels.find(node.id);
    const core::PixelRect bounds = selection.bounds;
    if (found == state.pixels.end() || !found->second.color || bounds.width < 1 || bounds.height < 1)
        co_return result;
    core::Image image = edit.image(*found->second.color, bounds);
    result = co_await edit.render(std::move(image), std::move(result), bounds,
                                  layerCreationSelectionOptions(selection));
    co_return result;
}

Task<void> layerViaCopy(DocumentState& state, EditContext& edit, std::optional<std::string> name)
{
    if (!state.activeLayerID || !state.findNode(*state.activeLayerID)) throw core::EditError::noActiveLayer();
    const LayerNode active = *state.findNode(*state.activeLayerID);
    if (!state.selection) {
        const std::vector<LayerID> copies = duplicate({active.id}, std::nullopt, state);
        if (name && !copies.empty()) state.update(copies.front(), [&](LayerNode& n) { n.name = *name; });
        co_return;
    }
    TileGrid pixels = co_await selectedPixels(active, *state.selection, state, edit);
    const std::string newName = name ? *name : LayerNaming::next(LayerNaming::layerPattern(), state);
    LayerNode node(LayerID::make(), newName, core::LayerKind::pixel());
    state.insert(node, LayerPixels{std::move(pixels), std::nullopt}, LayerTreePosition::above(active.id));
    state.setActiveLayer(node.id);
}

Task<void> layerViaCut(DocumentState& state, EditContext& edit)
{
    if (!state.activeLayerID || !state.findNode(*state.activeLayerID)) throw core::EditError::noActiveLayer();
    if (!state.selection) throw core::EditError::emptySelection();
    const LayerNode active = *state.findNode(*state.activeLayerID);
    if (active.kind.kind() == core::LayerKind::Case::content) throw core::ContentError::needsRasterize();
    if (active.locks.blocksPixelEdits() || active.locks.contains(core::LayerLocks::transparency))
        throw core::EditError::layerLocked();
    const Selection selection = *state.selection;
    TileGrid cut = co_await selectedPixels(active, selection, state, edit);
    const auto found = state.pixels.find(active.id);
    if (found == state.pixels.end() || !found->second.color) throw core::EditError::notPixelLayer();
    TileGrid erased = co_await edit.render(core::Image::empty(), *found->second.color, selection.bounds,
                                           layerCreationSelectionOptions(selection));
    state.pixels[active.id].color = std::move(erased);
    LayerNode node(LayerID::make(), LayerNaming::next(LayerNaming::layerPattern(), state), core::LayerKind::pixel());
    state.insert(node, LayerPixels{std::move(cut), std::nullopt}, LayerTreePosition::above(active.id));
    state.setActiveLayer(node.id);
}

} // namespace tavrin::layers::LayerOps
