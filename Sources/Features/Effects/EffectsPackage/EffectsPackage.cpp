#include "Features/Effects/EffectsPackage/EffectsPackage.h"

#include "Core/IO/FeatureRegistry.h"
#include "Features/Effects/Adjustments/ColorBalanceAdjustment.h"
#include "Features/Effects/Adjustments/ColorLookupAdjustment.h"
#include "Features/Effects/Adjustments/ColorToneAdjustments.h"
#include "Features/Effects/Adjustments/CurvesAdjustment.h"
#include "Features/Effects/Adjustments/GradientMapAdjustment.h"
#include "Features/Effects/Adjustments/HueSaturationAdjustment.h"
#include "Features/Effects/Adjustments/LevelsAdjustment.h"
#include "Features/Effects/Adjustments/MixingAdjustments.h"
#include "Features/Effects/Adjustments/PhotoFilterAdjustment.h"
#include "Features/Effects/Adjustments/PosterizeThreshold.h"
#include "Features/Effects/Adjustments/ShadowsHighlightsAdjustment.h"
#include "Features/Effects/Adjustments/ToneAdjustments.h"
#include "Features/Effects/EffectsPackage/EffectsCommands.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Filters/BlurSharpenFilters.h"
#include "Features/Effects/Filters/EdgeFilters.h"
#include "Features/Effects/Filters/Morphology.h"
#include "Features/Effects/Filters/NoiseFilters.h"
#include "Features/Effects/Filters/RadialBlurFilter.h"
#include "Features/Effects/Filters/RenderFilters.h"
#include "Features/Effects/Styles/LayerStyles.h"

#include <memory>

namespace tavrin::effects {

const std::vector<core::AdjustmentType>& EffectsPackage::adjustments()
{
    static const std::vector<core::AdjustmentType> types{
        std::make_shared<BrightnessContrastAdjustment>(),
        std::make_shared<LevelsAdjustment>(),
        std::make_shared<CurvesAdjustment>(),
        std::make_shared<ExposureAdjustment>(),
        std::make_shared<VibranceAdjustment>(),
        std::make_shared<HueSaturationAdjustment>(),
        std::make_shared<BlackWhiteAdjustment>(),
        std::make_shared<WhiteBalanceAdjustment>(),
        std::make_shared<InvertAdjustment>(),
        std::make_shared<ColorBalanceAdjustment>(),
        std::make_shared<PhotoFilterAdjustment>(),
        std::make_shared<SelectiveColorAdjustment>(),
        std::make_shared<PosterizeAdjustment>(),
        std::make_shared<ThresholdAdjustment>(),
        std::make_shared<GradientMapAdjustment>(),
        std::make_shared<ChannelMixerAdjustment>(),
        std::make_shared<ColorLookupAdjustment>(),
        std::make_shared<ShadowsHighlightsAdjustment>(),
    };
    return types;
}

const std::vector<core::ImageFilterType>& EffectsPackage::filters()
{
    static const std::vector<core::ImageFilterType> types{
        std::make_shared<GaussianBlurFilter>(), std::make_shared<UnsharpMaskFilter>(),
        std::make_shared<ReduceNoiseFilter>(),  std::make_shared<VignetteFilter>(),
        std::make_shared<HighPassFilter>(),     std::make_shared<MaximumFilter>(),
        std::make_shared<MinimumFilter>(),      std::make_shared<MedianFilter>(),
        std::make_shared<RadialBlurFilter>(),   std::make_shared<SharpenFilter>(),
        std::make_shared<SharpenEdgesFilter>(), std::make_shared<FindEdgesFilter>(),
        std::make_shared<AddNoiseFilter>(),
        std::make_shared<MotionBlurFilter>(),   std::make_shared<CloudsFilter>(),
    };
    return types;
}

const std::vector<core::LayerEffectType>& EffectsPackage::layerEffects()
{
    static const std::vector<core::LayerEffectType> types{
        std::make_shared<DropShadowStyle>(),
        std::make_shared<OuterGlowStyle>(),
        std::make_shared<StrokeLayerStyle>(),
        std::make_shared<ColorOverlayStyle>(),
    };
    return types;
}

void EffectsPackage::registerIn(core::FeatureRegistry& registry)
{
    for (const core::AdjustmentType& type : adjustments()) registry.registerAdjustment(type);
    for (const core::ImageFilterType& type : filters()) registry.registerFilter(type);
    for (const core::LayerEffectType& type : layerEffects()) registry.registerLayerEffect(type);
    EffectsCommands::registerIn(registry);
}

core::LocalizedString EffectsPackage::displayName()
{
    return EffectsStrings::r("effects.package.name", "Adjustments & Filters");
}

} // namespace tavrin::effects
