#pragma once
// The menu of blend modes the layer style editors offer: the modes every
// style can draw, in the order of the style renderer. A stored mode outside
// the menu matches no item and stays stored until the user chooses one.
//
// Thread safety: main thread only.
#include "Core/Model/Layers.h"

#include <functional>

namespace tavrin::effects {

class EffectPicker;

namespace StyleBlendModePicker {
/// The menu bound to a record's blend mode.
EffectPicker* make(std::function<core::LayerBlendMode()> mode, std::function<void(core::LayerBlendMode)> choose);
} // namespace StyleBlendModePicker

} // namespace tavrin::effects
