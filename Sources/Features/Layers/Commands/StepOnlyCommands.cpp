#include "Features/Layers/Commands/StepOnlyCommands.h"

#include "Features/Layers/Actions/RecordedLayerSelection.h"
#include "Features/Layers/Actions/RecordedLayerSteps.h"
#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Model/LayerOps.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Extensibility/Contributions.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

#include <functional>

namespace tavrin::layers {

namespace {

bool stepOnlyNeverEnabled(core::CommandContext&) { return false; }

core::Task<void> stepOnlyRefuse(std::string key, std::string text)
{
    throw core::EditError::unsupported(LayersStrings::s(key, text));
    co_return;
}

/// A perform that refuses, when awaited, with the command's own explanation.
std::function<core::Task<void>(core::CommandContext&)> stepOnlyRefusal(std::string_view key, std::string_view text)
{
    return [key = std::string(key), text = std::string(text)](core::CommandContext&) {
        return stepOnlyRefuse(key, text);
    };
}

core::Task<void> stepOnlySetLocks(core::DocumentState& state, core::LayerID id, core::LayerLocks locks)
{
    LayerOps::setLocks(locks, {id}, state);
    co_return;
}

core::Task<void> stepOnlySetLabel(core::DocumentState& state, core::LayerID id, LayerLabelColor color)
{
    LayerMetadata::setLabelColor(color, {id}, state);
    co_return;
}

core::Task<void> stepOnlyMove(core::DocumentState& state, core::LayerID id, std::int64_t index)
{
    LayerOps::moveToIndex(id, index, state);
    co_return;
}

core::Task<void> stepOnlySelect(core::DocumentState& state, RecordedLayerSelection selection)
{
    LayerOps::applyRecordedSelection(selection, state);
    co_return;
}

} // namespace

namespace LayerMetadataCommands {

void to_json(core::Json& j, const RecordedLabelColor& v)
{
    core::Json color;
    layers::to_json(color, v.color);
    j = core::Json{{"color", std::move(color)}};
}

void from_json(const core::Json& j, RecordedLabelColor& v)
{
    layers::from_json(core::json::require(j, "color"), v.color);
}

void to_json(core::Json& j, const RecordedLayerLocks& v)
{
    core::Json locks;
    core::to_json(locks, v.locks);
    j = core::Json{{"locks", std::move(locks)}};
}

void from_json(const core::Json& j, RecordedLayerLocks& v) { core::from_json(core::json::require(j, "locks"), v.locks); }

core::Task<void> replaySetLocks(core::ActionStepContext& step)
{
    const RecordedLayerLocks record = step.decode<RecordedLayerLocks>();
    const core::LayerID layer = step.layer();
    const core::LayerLocks locks = record.locks;
    // Named first: GCC 12 destroys a lambda built inside a co_await expression twice.
    auto body = [layer, locks](core::DocumentState& state) { return stepOnlySetLocks(state, layer, locks); };
    co_await step.update(std::move(body));
}

core::Task<void> replaySetLabelColor(core::ActionStepContext& step)
{
    const RecordedLabelColor record = step.decode<RecordedLabelColor>();
    const core::LayerID layer = step.layer();
    const LayerLabelColor color = record.color;
    auto body = [layer, color](core::DocumentState& state) { return stepOnlySetLabel(state, layer, color); };
    co_await step.update(std::move(body));
}

void registerIn(core::FeatureRegistry& registry)
{
    registry.registerCommand(core::CommandDescriptor(
        std::string(setLocksID), LayersStrings::r("layers.cmd.setLocks", "Set Layer Locks"), std::string("lock"),
        std::nullopt, {}, {}, stepOnlyNeverEnabled, replaySetLocks,
        stepOnlyRefusal("layers.error.setLocksActionOnly",
                        "the locks of a layer are set in the Layers panel or with “Layer ▸ Lock Layer”; this "
                        "command only exists as an action step")));
    registry.registerCommand(core::CommandDescriptor(
        std::string(setLabelColorID), LayersStrings::r("layers.cmd.setLabelColor", "Set Layer Label Colour"),
        std::string("tag"), std::nullopt, {}, {}, stepOnlyNeverEnabled, replaySetLabelColor,
        stepOnlyRefusal("layers.error.setLabelColorActionOnly",
                        "a label colour for a layer can currently only be set by an imported action; this command "
                        "has no menu entry yet")));
}

} // namespace LayerMetadataCommands

namespace MoveToIndexCommand {

core::Task<void> replay(core::ActionStepContext& step)
{
    const std::int64_t index = RecordedLayerIndex::indexIn(step.parameters);
    const core::LayerID layer = step.layer();
    auto body = [layer, index](core::DocumentState& state) { return stepOnlyMove(state, layer, index); };
    co_await step.update(std::move(body));
}

void registerIn(core::FeatureRegistry& registry)
{
    registry.registerCommand(core::CommandDescriptor(
        std::string(id), LayersStrings::r("layers.cmd.moveToIndex", "Move Layer to Position"),
        std::string("arrow.up.arrow.down"), std::nullopt, {}, {}, stepOnlyNeverEnabled, replay,
        stepOnlyRefusal("layers.error.moveToIndexStepOnly",
                        "layers are reordered by dragging in the Layers panel or with “Layer ▸ Arrange”; this "
                        "command only exists as an action step")));
}

} // namespace MoveToIndexCommand

namespace SelectLayersCommand {

core::Task<void> replay(core::ActionStepContext& step)
{
    RecordedLayerSelection selection = step.decode<RecordedLayerSelection>();
    auto body = [selection = std::move(selection)](core::DocumentState& state) {
        return stepOnlySelect(state, selection);
    };
    co_await step.update(std::move(body));
}

void registerIn(core::FeatureRegistry& registry)
{
    registry.registerCommand(core::CommandDescriptor(
        std::string(id), LayersStrings::r("layers.cmd.selectLayers", "Select Layers"),
        std::string("square.3.layers.3d"), std::nullopt, {}, {}, stepOnlyNeverEnabled, replay,
        stepOnlyRefusal("layers.error.selectLayersStepOnly",
                        "layers are selected in the Layers panel (click, Ctrl-click, Shift-click) or with "
                        "“Select ▸ All Layers”; this command only exists as an action step")));
}

} // namespace SelectLayersCommand

} // namespace tavrin::layers
