#include "Features/Layers/Actions/LayerActions.h"

#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Model/LayerNaming.h"
#include "Features/Layers/Styles/LayerStyleOps.h"

#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Support/CoreErrors.h"

#include <algorithm>
#include <unordered_set>

namespace tavrin::layers
{

namespace
{

using core::DocumentState;
using core::EditContext;
using core::LayerID;

/// Runs a change of the value inside the edit's task, so that what it throws
/// ends the edit like any other failure.
core::Task<void> layerActionsChange(std::function<void(DocumentState&)> change, DocumentState& state)
{
    change(state);
    co_return;
}

core::DocumentEditing::Body layerActionsBody(std::function<void(DocumentState&)> change)
{
    return
        [change = std::move(change)](DocumentState& state, EditContext&) { return layerActionsChange(change, state); };
}

std::string layerActionsTrimmed(const std::string& text)
{
    const auto blank = [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && blank(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

void layerActionsRemove(const std::vector<LayerID>& ids, DocumentState& state)
{
    if (!LayerOps::canDelete(ids, state)) throw lastLayerRefusal();
    state.remove(ids);
    LayerOps::normalizeClipping(state);
}

} // namespace

core::EditError lastLayerRefusal()
{
    return core::EditError::unsupported(LayersStrings::s("layers.error.lastLayer", "the last layer"));
}

core::Task<void> LayerActions::run(core::LocalizedString title, std::string symbol, core::HistoryKind kind,
                                   core::DocumentEditing::Body body)
{
    co_await document_->perform(std::move(title), std::move(symbol), kind, 0, nullptr, std::move(body));
}

// ---------------------------------------------------------------- creating

core::Task<void> LayerActions::newLayer(std::optional<std::string> name, core::LayerBlendMode blendMode, float opacity,
                                        bool clipped)
{
    core::DocumentEditing::Body body = layerActionsBody(
        [=](DocumentState& state) { LayerOps::addPixelLayer(name, blendMode, opacity, clipped, state); });
    co_await run(LayersStrings::r("layers.undo.newLayer", "New Layer"), "plus.square", core::HistoryKind::edit,
                 std::move(body));
}

core::Task<void> LayerActions::newGroup(std::optional<std::string> name, core::LayerBlendMode blendMode, float opacity)
{
    core::DocumentEditing::Body body = layerActionsBody(
        [=](DocumentState& state) { LayerOps::addGroup(name, blendMode, opacity, state); });
    co_await run(LayersStrings::r("layers.undo.newGroup", "New Group"), "folder", core::HistoryKind::edit,
                 std::move(body));
}

core::Task<void> LayerActions::newSolidFillLayer(core::RGBAColor color, std::optional<std::string> name,
                                                 core::LayerBlendMode blendMode, float opacity)
{
    core::DocumentEditing::Body body = layerActionsBody(
        [=](DocumentState& state) { LayerOps::addSolidFillLayer(color, name, blendMode, opacity, state); });
    co_await run(LayersStrings::r("layers.undo.newFillSolid", "New Solid Color Fill Layer"), "square.fill",
                 core::HistoryKind::edit, std::move(body));
}

core::Task<void> LayerActions::newAdjustmentLayer(std::shared_ptr<const core::Adjustment> adjustment)
{
    if (!adjustment) throw core::EditError::unsupported(LayersStrings::s("layers.error.noAdjustment", "no adjustment"));
    const core::AdjustmentDescriptor& descriptor = adjustment->descriptor();
    core::DocumentEditing::Body body =
        layerActionsBody([adjustment](DocumentState& state) { LayerOps::addAdjustmentLayer(*adjustment, state); });
    co_await run(descriptor.title, descriptor.symbol, core::HistoryKind::edit, std::move(body));
}

core::Task<void> LayerActions::duplicate(std::optional<std::string> name)
{
    core::DocumentEditing::Body body = layerActionsBody(
        [=](DocumentState& state) { LayerOps::duplicate(LayerOps::topLevelTargets(state), name, state); });
    co_await run(LayersStrings::r("layers.undo.duplicate", "Duplicate Layer"), "plus.square.on.square",
                 core::HistoryKind::edit, std::move(body));
}

core::Task<void> LayerActions::layerViaCopy()
{
    core::DocumentEditing::Body body = [](DocumentState& state, EditContext& edit) {
        return LayerOps::layerViaCopy(state, edit, std::nullopt);
    };
    co_await run(LayersStrings::r("layers.undo.viaCopy", "Layer via Copy"), "plus.square.on.square",
                 core::HistoryKind::edit, std::move(body));
}

core::Task<void> LayerActions::layerViaCut()
{
    core::DocumentEditing::Body body = [](DocumentState& state, EditContext& edit) {
        return LayerOps::layerViaCut(state, edit);
    };
    co_await run(LayersStrings::r("layers.undo.viaCut", "Layer via Cut"), "scissors", core::HistoryKind::edit,
                 std::move(body));
}

core::Task<void> LayerActions::group(std::optional<std::string> name)
{
    core::DocumentEditing::Body body =
        layerActionsBody([=](DocumentState& state) { LayerOps::groupTargets(name, state); });
    co_await run(LayersStrings::r("layers.undo.group", "Group Layers"), "folder", core::HistoryKind::edit,
                 std::move(body));
}

core::Task<void> LayerActions::ungroup()
{
    core::DocumentEditing::Body body = layerActionsBody([](DocumentState& state) { LayerOps::ungroupTargets(state); });
    co_await run(LayersStrings::r("layers.undo.ungroup", "Ungroup Layers"), "folder", core::HistoryKind::edit,
                 std::move(body));
}

std::optional<core::DocumentViewState> LayerActions::viewState(const DocumentState& changed,
                                                               const DocumentState& original)
{
    std::unordered_map<LayerID, bool> expanded;
    for (const core::LayerNode& node : changed.allNodes()) {
        if (!node.kind.isGroup()) continue;
        const core::LayerNode* other = original.findNode(node.id);
        if (other && other->kind.isGroup() && other->kind.isExpanded() != node.kind.isExpanded())
            expanded[node.id] = node.kind.isExpanded();
    }
    if (changed.activeLayerID == original.activeLayerID && changed.selectedLayerIDs == original.selectedLayerIDs &&
        changed.activeEditTarget == original.activeEditTarget && expanded.empty())
        return std::nullopt;
    core::DocumentViewState view(changed.activeLayerID, changed.selectedLayerIDs);
    view.activeEditTarget = changed.activeEditTarget;
    view.expandedGroups = std::move(expanded);
    return view;
}

// ---------------------------------------------------------------- structure
// and properties

core::Task<void> LayerActions::remove(IDs ids)
{
    core::DocumentEditing::Body body = layerActionsBody([ids = std::move(ids)](DocumentState& state) {
        layerActionsRemove(ids ? *ids : LayerOps::topLevelTargets(state), state);
    });
    co_await run(LayersStrings::r("layers.undo.delete", "Delete Layer"), "trash", core::HistoryKind::edit,
                 std::move(body));
}

core::Task<void> LayerActions::removeHidden()
{
    core::DocumentEditing::Body body =
        layerActionsBody([](DocumentState& state) { layerActionsRemove(LayerOps::hiddenLayerIDs(state), state); });
    co_await run(LayersStrings::r("layers.undo.deleteHidden", "Delete Hidden Layers"), "trash", core::HistoryKind::edit,
                 std::move(body));
}

core::Task<void> LayerActions::move(std::vector<LayerID> ids, core::LayerTreePosition to)
{
    core::DocumentEditing::Body body = layerActionsBody([ids = std::move(ids), to](DocumentState& state) {
        const core::LayerEditTarget target = state.activeEditTarget;
        const std::vector<LayerID> selected = state.selectedLayerIDs;
        state.move(ids, to);
        state.activeEditTarget = target;
        state.selectedLayerIDs = selected;
        LayerOps::normalizeClipping(state);
    });
    co_await run(LayersStrings::r("layers.undo.move", "Layer Order"), "arrow.up.arrow.down", core::HistoryKind::edit,
                 std::move(body));
}

core::Task<void> LayerActions::arrange(LayerOps::ArrangeOp op)
{
    core::DocumentEditing::Body body = layerActionsBody([op](DocumentState& state) { LayerOps::arrange(op, state); });
    co_await run(LayersStrings::r("layers.undo.arrange", "Arrange Layers"), "arrow.up.arrow.down",
                 core::HistoryKind::edit, std::move(body));
}

core::Task<void> LayerActions::setVisible(bool visible, std::vector<LayerID> ids)
{
    core::LocalizedString title = visible ? LayersStrings::r("layers.undo.show", "Show Layer")
                                          : LayersStrings::r("layers.undo.hide", "Hide Layer");
    core::DocumentEditing::Body body = layerActionsBody(
        [visible, ids = std::move(ids)](DocumentState& state) { LayerOps::setVisible(visible, ids, state); });
    co_await run(std::move(title), visible ? "eye" : "eye.slash", core::HistoryKind::edit, std::move(body));
}

core::Task<void> LayerActions::toggleVisibility(LayerID id)
{
    const core::LayerNode* node = document_->state().findNode(id);
    if (!node) co_return;
    std::vector<LayerID> ids(1, id);
    co_await setVisible(!node->isVisible, std::move(ids));
}

core::Task<std::optional<LayerOps::SoloMemory>> LayerActions::toggleSolo(LayerID id,
                                                                         std::optional<LayerOps::SoloMemory> previous)
{
    auto result = std::make_shared<std::optional<LayerOps::SoloMemory>>();
    core::DocumentEditing::Body body =
        layerActionsBody([id, previous = std::move(previous), result](DocumentState& state) {
            *result = LayerOps::toggleSolo(id, previous, state);
        });
    co_await run(LayersStrings::r("layers.undo.solo", "Show Only This Layer"), "eye", core::HistoryKind::edit,
                 std::move(body));
    co_return *result;
}

core::Task<void> LayerActions::toggleLock(core::LayerLocks locks, IDs ids)
{
    core::DocumentEditing::Body body = layerActionsBody([locks, ids = std::move(ids)](DocumentState& state) {
        LayerOps::toggleLock(locks, ids ? *ids : LayerOps::targets(state), state);
    });
    co_await run(LayersStrings::r("layers.undo.lock", "Lock Layer"), "lock", core::HistoryKind::edit, std::move(body));
}

core::Task<void> LayerActions::setOpacity(float opacity, IDs ids)
{
    const DocumentState& committed = document_->state();
    const std::vector<LayerID> targets = ids ? *ids : LayerOps::targets(committed);
    const float value = LayerOps::sanitizedOpacity(opacity);
    const bool changes = std::any_of(targets.begin(), targets.end(), [&](const LayerID& id) {
        const core::LayerNode* node = committed.findNode(id);
        return node && node->opacity != value;
    });
    if (!changes) co_return;
    core::DocumentEditing::Body body = layerActionsBody([opacity, ids = std::move(ids)](DocumentState& state) {
        LayerOps::setOpacity(opacity, ids ? *ids : LayerOps::targets(state), state);
    });
    co_await run(LayersStrings::r("layers.undo.opacity", "Layer Opacity"), "circle.lefthalf.filled",
                 core::HistoryKind::edit, std::move(body));
}

core::Task<void> LayerActions::setBlendMode(core::LayerBlendMode mode, IDs ids)
{
    const DocumentState& committed = document_->state();
    const std::vector<LayerID> targets = ids ? *ids : LayerOps::targets(committed);
    const bool changes = std::any_of(targets.begin(), targets.end(), [&](const LayerID& id) {
        const core::LayerNode* node = committed.findNode(id);
        return node && node->blendMode != mode;
    });
    if (!changes) co_return;
    core::DocumentEditing::Body body = layerActionsBody([mode, ids = std::move(ids)](DocumentState& state) {
        LayerOps::setBlendMode(mode, ids ? *ids : LayerOps::targets(state), state);
    });
    co_await run(LayersStrings::r("layers.undo.blendMode", "Blend Mode"), "square.2.layers.3d", core::HistoryKind::edit,
                 std::move(body));
}

core::Task<void> LayerActions::rename(LayerID id, std::string name)
{
    const std::string trimmed = layerActionsTrimmed(name);
    if (trimmed.empty()) co_return;
    const core::LayerNode* node = document_->state().findNode(id);
    if (node && node->name == trimmed) co_return;
    core::DocumentEditing::Body body =
        layerActionsBody([id, trimmed](DocumentState& state) { LayerOps::rename(id, trimmed, state); });
    co_await run(LayersStrings::r("layers.undo.rename", "Rename Layer"), "pencil", core::HistoryKind::edit,
                 std::move(body));
}

core::Task<void> LayerActions::setProperties(LayerID id, std::string name, core::LayerBlendMode blendMode,
                                             float opacity)
{
    core::DocumentEditing::Body body = layerActionsBody([=](DocumentState& state) {
        LayerOps::rename(id, layerActionsTrimmed(name), state);
        LayerOps::setBlendMode(blendMode, {id}, state);
        LayerOps::setOpacity(opacity, {id}, state);
    });
    co_await run(LayersStrings::r("layers.undo.properties", "Layer Properties"), "slider.horizontal.3",
                 core::HistoryKind::edit, std::move(body));
}

core::Task<void> LayerActions::toggleClipping()
{
    const std::optional<core::LayerNode> active = document_->state().activeLayer();
    core::LocalizedString title = active && active->isClipped
                                      ? LayersStrings::r("layers.undo.releaseClipping", "Release Clipping Mask")
                                      : LayersStrings::r("layers.undo.clipping", "Create Clipping Mask");
    core::DocumentEditing::Body body = layerActionsBody([](DocumentState& state) { LayerOps::toggleClipping(state); });
    co_await run(std::move(title), "arrow.turn.left.down", core::HistoryKind::edit, std::move(body));
}

core::Task<void> LayerActions::mergeDown()
{
    core::LocalizedString title = LayersStrings::r("layers.undo.mergeDown", "Merge Down");
    switch (LayerOps::mergeKind(document_->state())) {
    case LayerOps::MergeKind::layers:
        title = LayersStrings::r("layers.undo.mergeLayers", "Merge Layers");
        break;
    case LayerOps::MergeKind::group:
        title = LayersStrings::r("layers.undo.mergeGroup", "Merge Group");
        break;
    default:
        break;
    }
    core::DocumentEditing::Body body = [](DocumentState& state, EditContext& edit) {
        return LayerOps::mergeDown(state, edit);
    };
    co_await run(std::move(title), "square.stack.3d.down.right", core::HistoryKind::edit, std::move(body));
}

core::Task<void> LayerActions::mergeVisible()
{
    core::DocumentEditing::Body body = [](DocumentState& state, EditContext& edit) {
        return LayerOps::mergeVisible(state, edit);
    };
    co_await run(LayersStrings::r("layers.undo.mergeVisible", "Merge Visible"), "square.stack.3d.down.right",
                 core::HistoryKind::edit, std::move(body));
}

core::Task<void> LayerActions::mergeVisibleToNew()
{
    core::DocumentEditing::Body body = [](DocumentState& state, EditContext& edit) {
        return LayerOps::mergeVisibleToNew(state, edit);
    };
    co_await run(LayersStrings::r("layers.undo.mergeVisibleToNew", "Stamp Visible"), "square.stack.3d.up",
                 core::HistoryKind::edit, std::move(body));
}

core::Task<void> LayerActions::mergeSelectedToNew()
{
    core::DocumentEditing::Body body = [](DocumentState& state, EditContext& edit) {
        return LayerOps::mergeSelectedToNew(state, edit);
    };
    co_await run(LayersStrings::r("layers.undo.mergeSelectedToNew", "Stamp Selected Layers"), "square.stack.3d.up",
                 core::HistoryKind::edit, std::move(body));
}

core::Task<void> LayerActions::flatten()
{
    core::DocumentEditing::Body body = [](DocumentState& state, EditContext& edit) { return edit.flatten(state); };
    co_await run(LayersStrings::r("layers.undo.flatten", "Flatten Image"), "square.stack.3d.down.right",
                 core::HistoryKind::edit, std::move(body));
}

core::Task<void> LayerActions::rasterize()
{
    core::DocumentEditing::Body body = [](DocumentState& state, EditContext& edit) {
        return LayerOps::rasterize(state, edit, std::nullopt);
    };
    co_await run(LayersStrings::r("layers.undo.rasterize", "Rasterize Layer"), "square.grid.3x3",
                 core::HistoryKind::edit, std::move(body));
}

// ---------------------------------------------------------------- masks,
// selection, styles

LayerID LayerActions::maskTarget(const std::optional<LayerID>& layer) const
{
    if (layer) return *layer;
    if (const auto& active = document_->state().activeLayerID) return *active;
    throw core::EditError::noActiveLayer();
}

core::Task<void> LayerActions::addMask(std::optional<LayerOps::MaskSource> source, std::optional<LayerID> layer)
{
    const LayerID id = maskTarget(layer);
    core::DocumentEditing::Body body = [source, id](DocumentState& state, EditContext& edit) {
        const LayerOps::MaskSource chosen =
            source ? *source
                   : (state.selection ? LayerOps::MaskSource::revealSelection : LayerOps::MaskSource::revealAll);
        return LayerOps::addMask(chosen, id, state, edit);
    };
    co_await run(LayersStrings::r("layers.undo.addMask", "Add Layer Mask"), "square.dashed.inset.filled",
                 core::HistoryKind::edit, std::move(body));
}

core::Task<void> LayerActions::deleteMask(std::optional<LayerID> layer)
{
    const LayerID id = maskTarget(layer);
    core::DocumentEditing::Body body =
        layerActionsBody([id](DocumentState& state) { LayerOps::deleteMask(id, state); });
    co_await run(LayersStrings::r("layers.undo.deleteMask", "Delete Layer Mask"), "trash", core::HistoryKind::edit,
                 std::move(body));
}

core::Task<void> LayerActions::applyMask(std::optional<LayerID> layer)
{
    const LayerID id = maskTarget(layer);
    core::DocumentEditing::Body body = [id](DocumentState& state, EditContext& edit) {
        return LayerOps::applyMask(id, state, edit);
    };
    co_await run(LayersStrings::r("layers.undo.applyMask", "Apply Layer Mask"), "square.dashed.inset.filled",
                 core::HistoryKind::edit, std::move(body));
}

core::Task<void> LayerActions::invertMask(std::optional<LayerID> layer)
{
    const LayerID id = maskTarget(layer);
    core::DocumentEditing::Body body = [id](DocumentState& state, EditContext& edit) {
        return LayerOps::invertMask(id, state, edit);
    };
    co_await run(LayersStrings::r("layers.undo.invertMask", "Invert Layer Mask"), "square.dashed.inset.filled",
                 core::HistoryKind::edit, std::move(body));
}

core::Task<void> LayerActions::toggleMaskEnabled(std::optional<LayerID> layer)
{
    const DocumentState& committed = document_->state();
    const std::optional<LayerID> id = layer ? layer : committed.activeLayerID;
    const core::LayerNode* node = id ? committed.findNode(*id) : nullptr;
    if (!node || !node->mask) throw core::EditError::noMask();
    const bool enabled = node->mask->isEnabled;
    core::LocalizedString title = enabled ? LayersStrings::r("layers.undo.disableMask", "Disable Layer Mask")
                                          : LayersStrings::r("layers.undo.enableMask", "Enable Layer Mask");
    const LayerID target = *id;
    core::DocumentEditing::Body body = layerActionsBody([target, enabled](DocumentState& state) {
        state.update(target, [enabled](core::LayerNode& n) {
            if (n.mask) n.mask->isEnabled = !enabled;
        });
    });
    co_await run(std::move(title), "square.dashed.inset.filled", core::HistoryKind::edit, std::move(body));
}

core::Task<void> LayerActions::selectionFromLayer(LayerID layer, core::SelectionMode mode)
{
    core::DocumentEditing::Body body = [layer, mode](DocumentState& state, EditContext& edit) {
        return LayerOps::selectionFromLayer(layer, mode, state, edit);
    };
    co_await run(LayersStrings::r("layers.undo.loadSelection", "Load Selection"), "selection.pin.in.out",
                 core::HistoryKind::selection, std::move(body));
}

core::Task<void> LayerActions::changeStyles(core::LocalizedString title, std::string symbol,
                                            std::function<bool(DocumentState&)> change)
{
    DocumentState probe = document_->state();
    if (!change(probe)) co_return;
    core::DocumentEditing::Body body =
        layerActionsBody([change = std::move(change)](DocumentState& state) { change(state); });
    co_await run(std::move(title), std::move(symbol), core::HistoryKind::edit, std::move(body));
}

core::Task<void> LayerActions::setStyleEnabled(bool enabled, std::int64_t index, LayerID layer)
{
    core::LocalizedString title = enabled ? LayersStrings::r("layers.undo.showStyle", "Show Layer Style")
                                          : LayersStrings::r("layers.undo.hideStyle", "Hide Layer Style");
    std::function<bool(DocumentState&)> body = [=](DocumentState& state) {
        return LayerStyleOps::change(layer, state, [&](LayerStyleOps::StyleList& list) {
            if (index < 0 || index >= std::int64_t(list.size())) return false;
            if (list[std::size_t(index)].isEnabled == enabled) return false;
            list[std::size_t(index)].isEnabled = enabled;
            return true;
        });
    };
    co_await changeStyles(std::move(title), enabled ? "eye" : "eye.slash", std::move(body));
}

core::Task<void> LayerActions::deleteStyle(std::int64_t index, LayerID layer)
{
    std::function<bool(DocumentState&)> body = [=](DocumentState& state) {
        return LayerStyleOps::change(layer, state, [&](LayerStyleOps::StyleList& list) {
            if (index < 0 || index >= std::int64_t(list.size())) return false;
            list.erase(list.begin() + index);
            return true;
        });
    };
    co_await changeStyles(LayersStrings::r("layers.undo.deleteStyle", "Delete Layer Style"), "trash", std::move(body));
}

core::Task<void> LayerActions::deleteAllStyles(LayerID layer)
{
    std::function<bool(DocumentState&)> body = [=](DocumentState& state) {
        return LayerStyleOps::change(layer, state, [](LayerStyleOps::StyleList& list) {
            if (list.empty()) return false;
            list.clear();
            return true;
        });
    };
    co_await changeStyles(LayersStrings::r("layers.undo.deleteStyles", "Delete Layer Styles"), "trash",
                          std::move(body));
}

core::Task<void> LayerActions::moveStyle(std::int64_t from, std::int64_t to, LayerID layer)
{
    std::function<bool(DocumentState&)> body = [=](DocumentState& state) {
        return LayerStyleOps::change(layer, state, [&](LayerStyleOps::StyleList& list) {
            const auto count = std::int64_t(list.size());
            if (from == to || from < 0 || from >= count || to < 0 || to >= count) return false;
            LayerStyleOps::Style moved = list[std::size_t(from)];
            list.erase(list.begin() + from);
            list.insert(list.begin() + to, std::move(moved));
            return true;
        });
    };
    co_await changeStyles(LayersStrings::r("layers.undo.reorderStyles", "Layer Style Order"), "arrow.up.arrow.down",
                          std::move(body));
}

} // namespace tavrin::layers
