// The six commands that exist only so that recorded steps (mostly translated
// Photoshop actions) can be played back: never enabled, in no menu.
#include "Features/Selection/Commands/SelectionCommands.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/Contributions.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Imaging/MaskOps.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/CoreErrors.h"
#include "Features/Selection/Editing/SavedSelectionEditing.h"
#include "Features/Selection/Editing/SelectionEditing.h"
#include "Features/Selection/Model/SelectionOptions.h"
#include "Features/Selection/Model/SelectionPayloads.h"
#include "Features/Selection/SelectionStrings.h"

namespace tavrin::selection::SelectionCommands {

using namespace core;

namespace {

std::string emptyShapeText()
{
    return SelectionStrings::s("selection.foreign.reason.emptyShape",
                               "The recorded shape has no width or height – that is no selection.");
}

Task<void> shapeBody(QPainterPath path, bool antiAlias, SelectionMode mode, DocumentState& state, EditContext& edit)
{
    TileGrid mask = co_await MaskOps::fill(std::move(path), true, state.canvas.size);
    if (!antiAlias) mask = co_await MaskOps::threshold(std::move(mask), 0.5f);
    co_await edit.setSelection(std::move(mask), mode, state);
}

Task<void> replayShape(ActionStepContext& step)
{
    const RecordedShapeSelection record = step.decode<RecordedShapeSelection>();
    std::optional<QPainterPath> path = record.path(step.state.canvas);
    if (!path) throw EditError::unsupported(emptyShapeText());
    const bool antiAlias = record.antiAlias;
    const SelectionMode mode = selectionMode(record.mode);
    QPainterPath outline = *path;
    auto body = [outline, antiAlias, mode](DocumentState& state, EditContext& edit) {
        return shapeBody(outline, antiAlias, mode, state, edit);
    };
    co_await step.update(std::move(body));
}

Task<void> replayOffset(ActionStepContext& step)
{
    const RecordedSelectionOffset record = step.decode<RecordedSelectionOffset>();
    const std::pair<std::int64_t, std::int64_t> offset = record.pixels(step.state.canvas);
    const std::int64_t dx = offset.first;
    const std::int64_t dy = offset.second;
    auto body = [dx, dy](DocumentState& state, EditContext& edit) {
        return SelectionEditing::applyTranslate(dx, dy, state, edit);
    };
    co_await step.update(std::move(body));
}

Task<void> replayWandClick(ActionStepContext& step)
{
    const RecordedWandClick record = step.decode<RecordedWandClick>();
    const std::optional<PointF> at = record.point(step.state.canvas);
    if (!at) throw EditError::unsupported(emptyShapeText());
    WandOptions options;
    if (step.settings) options = step.settings->get(SelectionSettings::wand);
    SelectionEditing::WandClick click;
    click.tolerance = record.tolerance;
    click.antiAlias = record.antiAlias;
    click.contiguous = record.contiguous.value_or(options.contiguous);
    click.sampleAllLayers = record.sampleAllLayers.value_or(options.sampleAllLayers);
    click.sampleSize = std::int64_t(options.sampleSize);
    const SelectionMode mode = selectionMode(record.mode);
    const PointF point = *at;
    auto body = [point, click, mode](DocumentState& state, EditContext& edit) {
        return SelectionEditing::applyWand(point, click, mode, state, edit);
    };
    co_await step.update(std::move(body));
}

Task<void> replayEditTarget(ActionStepContext& step)
{
    const RecordedEditTarget record = step.decode<RecordedEditTarget>();
    const LayerID layer = step.layer();
    SelectionEditing::applyEditTarget(
        record.kind == RecordedEditTarget::Kind::layerMask ? LayerEditTarget::mask : LayerEditTarget::pixels, layer,
        step.state);
    co_return;
}

Task<void> replayFromLayerMask(ActionStepContext& step)
{
    const RecordedLayerMaskSelection record = step.decode<RecordedLayerMaskSelection>();
    const LayerID layer = step.layer();
    const SelectionMode mode = selectionMode(record.mode);
    auto body = [layer, mode](DocumentState& state, EditContext& edit) {
        return SelectionEditing::applyFromLayerMask(layer, mode, state, edit);
    };
    co_await step.update(std::move(body));
}

Task<void> replayDeleteSaved(ActionStepContext& step)
{
    const RecordedChannelName record = step.decode<RecordedChannelName>();
    SavedSelectionEditing::applyDelete(record.name, step.state);
    co_return;
}

bool neverEnabled(CommandContext&) { return false; }

Task<void> performNothing(CommandContext&) { co_return; }

void registerStepOnly(FeatureRegistry& registry, const char* id, const char* key, const char* title,
                      const char* symbol, std::function<Task<void>(ActionStepContext&)> replay)
{
    registry.registerCommand(CommandDescriptor(id, SelectionStrings::r(key, title), std::string(symbol), std::nullopt,
                                               {}, {}, neverEnabled, std::move(replay), performNothing));
}

} // namespace

void registerActionOnlyCommands(FeatureRegistry& registry)
{
    registerStepOnly(registry, "selection.fromShape", "selection.cmd.fromShape", "Selection from Coordinates",
                     "rectangle.dashed", replayShape);
    registerStepOnly(registry, "selection.offset", "selection.cmd.offsetSelection", "Move Selection by Offset",
                     "arrow.up.and.down.and.arrow.left.and.right", replayOffset);
    registerStepOnly(registry, "selection.wandClick", "selection.cmd.wandClick", "Magic Wand Click", "wand.and.rays",
                     replayWandClick);
    registerStepOnly(registry, "selection.editTarget", "selection.cmd.editTarget", "Edit Layer or Mask",
                     "square.on.square.dashed", replayEditTarget);
    registerStepOnly(registry, "selection.fromLayerMask", "selection.cmd.fromLayerMask",
                     "Load Selection from Layer Mask", "square.dashed.inset.filled", replayFromLayerMask);
    registerStepOnly(registry, "selection.deleteSavedSelection", "selection.cmd.deleteSavedSelection",
                     "Delete Saved Selection", "trash", replayDeleteSaved);
}

} // namespace tavrin::selection::SelectionCommands
