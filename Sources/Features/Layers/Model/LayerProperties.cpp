// Per-layer properties: visibility, blend mode, opacities, locks, names, solo,
// clipping with its rule that the lowest layer of a list is never clipped,
// rasterizing content layers, and the contents of adjustment and fill layers.
#include "Features/Layers/Model/LayerOps.h"

#include "Features/Layers/Content/GradientFillHandler.h"
#include "Features/Layers/Content/SolidFillModel.h"
#include "Features/Layers/LayersStrings.h"

#include "Core/Editing/EditContext.h"
#include "Core/Support/CoreErrors.h"

#include <algorithm>

namespace tavrin::layers::LayerOps {

using core::EditContext;
using core::LayerNode;
using core::Task;

namespace {

void layerPropertiesEach(const std::vector<LayerID>& ids, DocumentState& state, const DocumentState::NodeChange& change)
{
    for (const LayerID& id : ids) state.update(id, change);
}

std::string layerPropertiesTrimmed(const std::string& text)
{
    const char* space = " \t\n\r\f\v";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

void layerPropertiesCollectKept(const LayerNode& node, std::unordered_set<LayerID>& kept)
{
    kept.insert(node.id);
    if (node.kind.isGroup())
        for (const LayerNode& child : node.children()) layerPropertiesCollectKept(child, kept);
}

void layerPropertiesLowestClipped(const std::vector<LayerNode>& list, std::vector<LayerID>& out)
{
    if (!list.empty() && list.front().isClipped) out.push_back(list.front().id);
    for (const LayerNode& node : list)
        if (node.kind.isGroup()) layerPropertiesLowestClipped(node.children(), out);
}

bool layerPropertiesIsContentOf(const LayerNode* node, std::string_view type)
{
    if (!node || node->kind.kind() != core::LayerKind::Case::content) return false;
    const core::OpaqueContent* payload = node->kind.payload();
    return payload && payload->typeID == type;
}

} // namespace

void setVisible(bool visible, const std::vector<LayerID>& ids, DocumentState& state)
{
    layerPropertiesEach(ids, state, [visible](LayerNode& n) { n.isVisible = visible; });
}

void setBlendMode(core::LayerBlendMode mode, const std::vector<LayerID>& ids, DocumentState& state)
{
    layerPropertiesEach(ids, state, [mode](LayerNode& n) {
        n.blendMode = mode == core::LayerBlendMode::passThrough && !n.kind.isGroup() ? core::LayerBlendMode::normal
                                                                                     : mode;
    });
}

void setOpacity(float opacity, const std::vector<LayerID>& ids, DocumentState& state)
{
    const float value = sanitizedOpacity(opacity);
    layerPropertiesEach(ids, state, [value](LayerNode& n) { n.opacity = value; });
}

void setFillOpacity(float opacity, const std::vector<LayerID>& ids, DocumentState& state)
{
    const float value = sanitizedOpacity(opacity);
    layerPropertiesEach(ids, state, [value](LayerNode& n) { n.fillOpacity = value; });
}

void setLocks(core::LayerLocks locks, const std::vector<LayerID>& ids, DocumentState& state)
{
    layerPropertiesEach(ids, state, [locks](LayerNode& n) { n.locks = locks; });
}

void toggleLock(core::LayerLocks flags, const std::vector<LayerID>& ids, DocumentState& state)
{
    if (flags.isEmpty()) return;
    bool any = false;
    bool allCarry = true;
    for (const LayerID& id : ids) {
        const LayerNode* node = state.findNode(id);
        if (!node) continue;
        any = true;
        allCarry = allCarry && node->locks.contains(flags);
    }
    if (!any) return;
    layerPropertiesEach(ids, state, [flags, allCarry](LayerNode& n) {
        if (allCarry)
            n.locks.remove(flags);
        else
            n.locks.insert(flags);
    });
}

bool isFullyLocked(const DocumentState& state)
{
    const std::vector<LayerID> ids = targets(state);
    if (ids.empty()) return false;
    return std::all_of(ids.begin(), ids.end(), [&](const LayerID& id) {
        const LayerNode* node = state.findNode(id);
        return node && node->locks.contains(core::LayerLocks::all);
    });
}

void rename(const LayerID& id, const std::string& name, DocumentState& state)
{
    const std::string trimmed = layerPropertiesTrimmed(name);
    if (trimmed.empty()) return;
    state.update(id, [&trimmed](LayerNode& n) { n.name = trimmed; });
}

std::optional<SoloMemory> toggleSolo(const LayerID& id, const std::optional<SoloMemory>& previous,
                                     DocumentState& state)
{
    const LayerNode* node = state.findNode(id);
    if (!node) return std::nullopt;
    std::unordered_set<LayerID> kept;
    layerPropertiesCollectKept(*node, kept);
    for (std::optional<LayerID> parent = state.parent(id); parent; parent = state.parent(*parent))
        kept.insert(*parent);

    const std::vector<LayerNode> all = state.allNodes();
    bool outside = false;
    bool soloed = true;
    for (const LayerNode& n : all) {
        const bool inside = kept.contains(n.id);
        outside = outside || !inside;
        if (inside != n.isVisible) soloed = false;
    }
    if (outside && soloed) {
        for (const LayerNode& n : all) {
            bool visible = true;
            if (previous)
                if (const auto it = previous->find(n.id); it != previous->end()) visible = it->second;
            state.update(n.id, [visible](LayerNode& m) { m.isVisible = visible; });
        }
        return std::nullopt;
    }
    SoloMemory memory;
    for (const LayerNode& n : all) {
        memory[n.id] = n.isVisible;
        const bool visible = kept.contains(n.id);
        state.update(n.id, [visible](LayerNode& m) { m.isVisible = visible; });
    }
    return memory;
}

void toggleClipping(DocumentState& state)
{
    if (!state.activeLayerID) return;
    const LayerNode* active = state.findNode(*state.activeLayerID);
    if (!active) return;
    if (active->isClipped) {
        const std::optional<DocumentState::Siblings> siblings = state.siblings(active->id);
        if (!siblings) return;
        std::vector<LayerID> released;
        for (std::size_t i = siblings->index; i < siblings->list.size() && siblings->list[i].isClipped; ++i)
            released.push_back(siblings->list[i].id);
        layerPropertiesEach(released, state, [](LayerNode& n) { n.isClipped = false; });
        return;
    }
    for (const LayerID& id : topLevelTargets(state))
        if (state.layerBelow(id)) state.update(id, [](LayerNode& n) { n.isClipped = true; });
}

bool canToggleClipping(const DocumentState& state)
{
    if (!state.activeLayerID) return false;
    const LayerNode* active = state.findNode(*state.activeLayerID);
    if (!active) return false;
    if (active->isClipped) return true;
    const std::vector<LayerID> ids = topLevelTargets(state);
    return std::any_of(ids.begin(), ids.end(), [&](const LayerID& id) { return state.layerBelow(id).has_value(); });
}

void normalizeClipping(DocumentState& state)
{
    std::vector<LayerID> lowest;
    layerPropertiesLowestClipped(state.layers, lowest);
    layerPropertiesEach(lowest, state, [](LayerNode& n) { n.isClipped = false; });
}

std::vector<LayerID> rasterizableTargets(const DocumentState& state, const std::optional<std::string>& contentType)
{
    std::vector<LayerID> result;
    for (const LayerID& id : targets(state)) {
        const LayerNode* node = state.findNode(id);
        if (!node || node->kind.kind() != core::LayerKind::Case::content) continue;
        if (contentType && !layerPropertiesIsContentOf(node, *contentType)) continue;
        result.push_back(id);
    }
    return result;
}

Task<void> rasterize(DocumentState& state, EditContext& edit, std::optional<std::string> requiring)
{
    const std::vector<LayerID> ids = rasterizableTargets(state, requiring);
    if (ids.empty()) {
        if (requiring)
            throw core::EditError::unsupported(LayersStrings::s("layers.error.notTheDemandedContentLayer",
                                                                "the active layer is not a type layer"));
        co_return;
    }
    for (const LayerID& id : ids) {
        const LayerNode* node = state.findNode(id);
        if (!node) continue;
        if (layerPropertiesIsContentOf(node, SolidFillModel::typeID)) {
            // A rasterized colour fill ends at the canvas edges: its content
            // covers the whole plane, which no pixel layer can hold.
            if (const std::optional<SolidFillModel> model = SolidFillModel::decode(*node->kind.payload()))
                state.pixels[id].color = core::TileGrid::filled(model->sanitized().color, state.canvas.rect());
        }
        co_await edit.rasterizeContentLayer(id, state);
    }
}

void setAdjustmentContent(const core::OpaqueContent& content, const std::optional<std::string>& name,
                          const AdjustmentLayerProperties& properties, const LayerID& id, DocumentState& state)
{
    const LayerNode* node = state.findNode(id);
    if (!node || node->kind.kind() != core::LayerKind::Case::adjustment) return;
    state.update(id, [&](LayerNode& n) {
        n.kind = core::LayerKind::adjustment(content);
        if (name && !layerPropertiesTrimmed(*name).empty()) n.name = *name;
        if (properties.blendMode)
            n.blendMode = *properties.blendMode == core::LayerBlendMode::passThrough ? core::LayerBlendMode::normal
                                                                                     : *properties.blendMode;
        if (properties.opacity) n.opacity = sanitizedOpacity(*properties.opacity);
        if (properties.isClipped) n.isClipped = *properties.isClipped;
    });
    if (properties.labelColor) LayerMetadata::setLabelColor(*properties.labelColor, {id}, state);
}

Task<void> setGradientFill(GradientFillModel model, LayerID id, DocumentState& state, EditContext& edit)
{
    if (!layerPropertiesIsContentOf(state.findNode(id), GradientFillModel::typeID))
        throw core::EditError::unsupported(
            LayersStrings::s("layers.error.notAGradientFillLayer", "this step needs a gradient fill layer"));
    const GradientFillModel sanitized = model.sanitized();
    core::TileGrid grid = co_await GradientFillHandler::grid(sanitized, state.canvas, edit);
    const core::OpaqueContent content = sanitized.content();
    state.update(id, [&](LayerNode& n) { n.kind = core::LayerKind::content(content); });
    state.pixels[id].color = std::move(grid);
}

void setSolidFillColor(const core::RGBAColor& color, const LayerID& id, DocumentState& state)
{
    const SolidFillModel model = SolidFillModel{color}.sanitized();
    const std::optional<core::OpaqueContent> content = model.content();
    if (!content) return;
    if (!layerPropertiesIsContentOf(state.findNode(id), SolidFillModel::typeID)) return;
    state.update(id, [&](LayerNode& n) { n.kind = core::LayerKind::content(*content); });
    state.pixels[id].color = model.grid();
}

} // namespace tavrin::layers::LayerOps
