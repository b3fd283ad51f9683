#pragma once
// The four layer commands that exist only as steps of played actions:
// setting a layer's locks and label colour, moving a layer to a place among
// its siblings, and changing the layer selection. None is placed in a menu;
// each is never enabled, its perform says where the job is done instead
// (EditError::unsupported, read as "Not supported: …"), and its replay does
// the work on the step's working document.
//
// Thread safety: registration, perform and replay run on the main thread.
#include "Features/Layers/Model/LayerMetadata.h"

#include "Core/Model/Layers.h"
#include "Core/Support/JsonFwd.h"
#include "Core/Support/Task.h"

#include <string_view>

namespace tavrin::core {
class ActionStepContext;
class FeatureRegistry;
} // namespace tavrin::core

namespace tavrin::layers {

namespace LayerMetadataCommands {

inline constexpr std::string_view setLocksID = "layers.setLocks";
inline constexpr std::string_view setLabelColorID = "layers.setLabelColor";

/// The colour a step gives its layer; `none` removes the label.
struct RecordedLabelColor {
    LayerLabelColor color = LayerLabelColor::none;
    bool operator==(const RecordedLabelColor&) const = default;
};

/// The whole lock set a step gives its layer; 0 unlocks.
struct RecordedLayerLocks {
    core::LayerLocks locks;
    bool operator==(const RecordedLayerLocks&) const = default;
};

void to_json(core::Json& j, const RecordedLabelColor& v);
void from_json(const core::Json& j, RecordedLabelColor& v);
void to_json(core::Json& j, const RecordedLayerLocks& v);
void from_json(const core::Json& j, RecordedLayerLocks& v);

/// Registers "layers.setLocks", then "layers.setLabelColor".
void registerIn(core::FeatureRegistry& registry);
core::Task<void> replaySetLocks(core::ActionStepContext& step);
core::Task<void> replaySetLabelColor(core::ActionStepContext& step);

} // namespace LayerMetadataCommands

namespace MoveToIndexCommand {

inline constexpr std::string_view id = "layers.moveToIndex";

void registerIn(core::FeatureRegistry& registry);
/// Moves the step's target to the recorded place; a step that leaves it
/// where it is succeeds.
core::Task<void> replay(core::ActionStepContext& step);

} // namespace MoveToIndexCommand

namespace SelectLayersCommand {

inline constexpr std::string_view id = "layers.selectLayers";

void registerIn(core::FeatureRegistry& registry);
/// Applies the recorded layer selection; the step's own target is not consulted.
core::Task<void> replay(core::ActionStepContext& step);

} // namespace SelectLayersCommand

} // namespace tavrin::layers
