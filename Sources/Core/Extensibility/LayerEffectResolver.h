#pragma once
// The layer effect types a render job uses, and how one layer's stored
// effects are found, measured and ordered through them. Effects whose
// identifier no type knows (a package is missing) are ignored here and stay
// in the document untouched.
//
// Thread safety: a value; each renderer or edit holds its own copy, and every
// operation is pure (any thread, concurrently).
#include "Core/Extensibility/EffectInterfaces.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tavrin::core {

/// One known effect of a layer: its type and its stored parameters.
struct ResolvedLayerEffect {
    LayerEffectType type;
    OpaqueContent content;
};

struct LayerEffectResolver {
    /// Effect identifier → implementation; normally a copy of the registry's effects.
    std::map<std::string, LayerEffectType, std::less<>> types;

    bool isEmpty() const { return types.empty(); }

    /// Whether at least one of the layer's effects is known.
    bool hasEffects(const LayerNode& layer) const;
    /// The largest margin any known effect of the layer needs at `scale`;
    /// never below 0. Unknown effects and unreadable parameters add nothing.
    std::int64_t margin(const LayerNode& layer, double scale) const;
    /// The layer's known effects at `placement`, ordered by their descriptors'
    /// `order` ascending; effects of equal order keep their stored order.
    std::vector<ResolvedLayerEffect> effects(const LayerNode& layer, LayerEffectPlacement placement) const;
};

} // namespace tavrin::core
