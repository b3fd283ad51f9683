#pragma once
// The 47 menu commands of the effects library with their placements: the
// adjustments in Image > Adjustments, the automatic corrections in Image,
// the layer styles in Layer > Layer Style, Last Filter and every filter in
// the Filter menu. Every command but the layer-style rows and Last Filter
// can be recorded; its step carries the command identifier and the effect's
// parameter record and replays without a dialog.
//
// Thread safety: main thread only (as the registry and the commands).
#include "Core/Support/Task.h"
#include "Features/Effects/Adjustments/AutoAdjustments.h"
#include "Features/Effects/Adjustments/HueSaturationAdjustment.h"
#include "Features/Effects/Filters/RenderFilters.h"

#include <cstdint>

namespace tavrin::core {
class ActionStepContext;
class CommandContext;
class FeatureRegistry;
} // namespace tavrin::core

namespace tavrin::effects::EffectsCommands {

/// Registers every command, each followed by its placement, in menu-table order.
void registerIn(core::FeatureRegistry& registry);

/// Hue/Saturation at its defaults with the master saturation at −100.
HueSaturationParameters desaturateParameters();

/// The Clouds record a replay applies: with `usesToolColors`, the run's
/// foreground and background colours, and the flag cleared.
CloudsParameters cloudsWithToolColors(CloudsParameters parameters, core::ActionStepContext& step);

/// The scale at which the automatic corrections measure a canvas: its longer
/// side at most 2048 pixels, never enlarged.
double autoMeasuringScale(std::int64_t width, std::int64_t height);

/// Measures the image the correction would change and applies the kind's
/// Levels record at once; nothing when there is nothing to correct. Throws
/// EffectCommandError for a document that cannot take it.
core::Task<void> runAuto(AutoAdjustments::Kind kind, core::CommandContext& context);

} // namespace tavrin::effects::EffectsCommands
