#pragma once
// The Levels editor's arithmetic, apart from its widgets: the input-level
// bindings that keep black and white at least 2 apart, the sliders' computed
// limits, and the histogram markers.
//
// Thread safety: main thread only (the bindings call the host's record).
#include "Features/Effects/Adjustments/LevelsAdjustment.h"
#include "Features/Effects/Editors/EditorBinding.h"
#include "UI/Widgets/NumberField.h"

#include <functional>
#include <vector>

namespace tavrin::effects::LevelsEditor {

/// The channel's input white (`white`) or input black. Writing goes through
/// `settingInputWhite`/`settingInputBlack` and writes the record only when
/// the channel changes.
ui::DoubleBinding inputBinding(const ParameterBinding<LevelsParameters>& parameters,
                               std::function<ToneChannel()> channel, bool white);
/// Input black may go up to input white − 2 (within 0 … 253).
ui::DoubleRange inputBlackLimit(const LevelsChannel& channel);
/// Input white may go down to input black + 2 (within 2 … 255).
ui::DoubleRange inputWhiteLimit(const LevelsChannel& channel);
/// Input black, the grey point and input white as fractions of the width;
/// the gamma is held to 0.1 … 9.99 for the grey point.
std::vector<double> markers(const LevelsChannel& channel);

} // namespace tavrin::effects::LevelsEditor
