#include "Features/Effects/EffectsPackage/EffectsPackage.h"

#include "Core/IO/FeatureRegistry.h"
#include "Features/Effects/Adjustments/LevelsAdjustment.h"
#include "Features/Effects/Adjustments/ToneAdjustments.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Filters/BlurSharpenFilters.h"
#include "Features/Effects/Filters/EdgeFilters.h"
#include "Features/Effects/Filters/Morphology.h"

#include <memory>

namespace tavrin::effects {

const std::vector<core::AdjustmentType>& EffectsPackage::adjustments()
{
    static const std::vector<core::AdjustmentType> types{
        std::make_shared<BrightnessContrastAdjustment>(),
        std::make_shared<LevelsAdjustment>(),
        std::make_shared<ExposureAdjustment>(),
        std::make_shared<InvertAdjustment>(),
    };
    return types;
}

const std::vector<core::ImageFilterType>& EffectsPackage::filters()
{
    static const std::vector<core::ImageFilterType> types{
        std::make_shared<GaussianBlurFilter>(), std::make_shared<UnsharpMaskFilter>(),
        std::make_shared<HighPassFilter>(),     std::make_shared<MaximumFilter>(),
        std::make_shared<MinimumFilter>(),      std::make_shared<SharpenFilter>(),
        std::make_shared<SharpenEdgesFilter>(), std::make_shared<FindEdgesFilter>(),
        std::make_shared<MotionBlurFilter>(),
    };
    return types;
}

void EffectsPackage::registerIn(core::FeatureRegistry& registry)
{
    for (const core::AdjustmentType& type : adjustments()) registry.registerAdjustment(type);
    for (const core::ImageFilterType& type : filters()) registry.registerFilter(type);
}

core::LocalizedString EffectsPackage::displayName()
{
    return EffectsStrings::r("effects.package.name", "Adjustments & Filters");
}

} // namespace tavrin::effects
