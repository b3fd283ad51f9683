#include "Core/Extensibility/LayerEffectResolver.h"

#include <algorithm>

namespace tavrin::core {

bool LayerEffectResolver::hasEffects(const LayerNode& layer) const
{
    if (types.empty()) return false;
    return std::any_of(layer.effects->begin(), layer.effects->end(),
                       [&](const OpaqueContent& effect) {
                           const auto found = types.find(effect.typeID);
                           return found != types.end() && found->second != nullptr;
                       });
}

std::int64_t LayerEffectResolver::margin(const LayerNode& layer, double scale) const
{
    std::int64_t result = 0;
    for (const OpaqueContent& effect : *layer.effects) {
        const auto found = types.find(effect.typeID);
        if (found == types.end() || !found->second) continue;
        result = std::max(result, found->second->marginErased(effect, scale));
    }
    return result;
}

std::vector<ResolvedLayerEffect> LayerEffectResolver::effects(const LayerNode& layer,
                                                              LayerEffectPlacement placement) const
{
    std::vector<ResolvedLayerEffect> result;
    for (const OpaqueContent& effect : *layer.effects) {
        const auto found = types.find(effect.typeID);
        if (found == types.end() || !found->second) continue;
        if (found->second->descriptor().placement != placement) continue;
        result.push_back({found->second, effect});
    }
    std::stable_sort(result.begin(), result.end(), [](const ResolvedLayerEffect& a, const ResolvedLayerEffect& b) {
        return a.type->descriptor().order < b.type->descriptor().order;
    });
    return result;
}

} // namespace tavrin::core
