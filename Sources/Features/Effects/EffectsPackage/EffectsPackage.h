#pragma once
// The effects library's package: what the program registers of it at start-up.
//
// Thread safety: main thread only (as the registry).
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Support/CoreStrings.h"

#include <vector>

namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::effects {

struct EffectsPackage {
    /// Registers the adjustments, the filters and the layer styles in their
    /// catalogue order, then the menu commands with their placements. The Median
    /// filter's warm-up of a graphics kernel has nothing to do here: there is
    /// no graphics device, so nothing is started.
    static void registerIn(core::FeatureRegistry& registry);
    /// "Adjustments & Filters".
    static core::LocalizedString displayName();
    /// The adjustment types in the order `registerIn` hands them over; the
    /// same shared instances each time.
    static const std::vector<core::AdjustmentType>& adjustments();
    /// The filter types in the order `registerIn` hands them over; the same
    /// shared instances each time.
    static const std::vector<core::ImageFilterType>& filters();
    /// The layer style types in the order `registerIn` hands them over: drop
    /// shadow, outer glow, stroke, colour overlay.
    static const std::vector<core::LayerEffectType>& layerEffects();
};

} // namespace tavrin::effects
