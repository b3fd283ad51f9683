#include "Features/Effects/Editors/EffectEditors.h"

#include "Features/Effects/Adjustments/ColorBalanceAdjustment.h"
#include "Features/Effects/Adjustments/ColorToneAdjustments.h"
#include "Features/Effects/Adjustments/GradientMapAdjustment.h"
#include "Features/Effects/Adjustments/HueSaturationAdjustment.h"
#include "Features/Effects/Adjustments/LevelsAdjustment.h"
#include "Features/Effects/Adjustments/MixingAdjustments.h"
#include "Features/Effects/Adjustments/PhotoFilterAdjustment.h"
#include "Features/Effects/Adjustments/PosterizeThreshold.h"
#include "Features/Effects/Adjustments/ShadowsHighlightsAdjustment.h"
#include "Features/Effects/Adjustments/ToneAdjustments.h"
#include "Features/Effects/Filters/BlurSharpenFilters.h"
#include "Features/Effects/Filters/EdgeFilters.h"
#include "Features/Effects/Filters/Morphology.h"
#include "Features/Effects/Filters/NoiseFilters.h"
#include "Features/Effects/Filters/PixelateFilters.h"
#include "Features/Effects/Filters/RadialBlurFilter.h"
#include "Features/Effects/Filters/RenderFilters.h"
#include "Features/Effects/Styles/LayerStyles.h"

#include <utility>

namespace tavrin::effects {

namespace {

using EditorTable = std::vector<std::pair<std::string, EffectEditors::detail::Entry>>;

template <class Effect>
void addEditor(EditorTable& table, const Effect& effect)
{
    using P = typename Effect::Parameters;
    table.emplace_back(effect.editorID(),
                       EffectEditors::detail::Entry{std::type_index(typeid(P)), EditorMaker<P>(&Effect::makeEditor)});
}

const EditorTable& editorTable()
{
    // Built once on first use, on the main thread, and never changed.
    static const EditorTable table = [] {
        EditorTable t;
        addEditor(t, BrightnessContrastAdjustment{});
        addEditor(t, ExposureAdjustment{});
        addEditor(t, VibranceAdjustment{});
        addEditor(t, WhiteBalanceAdjustment{});
        addEditor(t, BlackWhiteAdjustment{});
        addEditor(t, ShadowsHighlightsAdjustment{});
        addEditor(t, InvertAdjustment{});
        addEditor(t, LevelsAdjustment{});
        addEditor(t, HueSaturationAdjustment{});
        addEditor(t, ThresholdAdjustment{});
        addEditor(t, PosterizeAdjustment{});
        addEditor(t, ColorBalanceAdjustment{});
        addEditor(t, SelectiveColorAdjustment{});
        addEditor(t, ChannelMixerAdjustment{});
        addEditor(t, GradientMapAdjustment{});
        addEditor(t, PhotoFilterAdjustment{});
        addEditor(t, GaussianBlurFilter{});
        addEditor(t, UnsharpMaskFilter{});
        addEditor(t, ReduceNoiseFilter{});
        addEditor(t, VignetteFilter{});
        addEditor(t, SharpenFilter{});
        addEditor(t, SharpenEdgesFilter{});
        addEditor(t, FindEdgesFilter{});
        addEditor(t, AddNoiseFilter{});
        addEditor(t, MotionBlurFilter{});
        addEditor(t, CloudsFilter{});
        addEditor(t, MosaicFilter{});
        addEditor(t, CrystallizeFilter{});
        addEditor(t, PointillizeFilter{});
        addEditor(t, ColorHalftoneFilter{});
        addEditor(t, HighPassFilter{});
        addEditor(t, MedianFilter{});
        addEditor(t, MaximumFilter{});
        addEditor(t, MinimumFilter{});
        addEditor(t, RadialBlurFilter{});
        addEditor(t, DropShadowStyle{});
        addEditor(t, OuterGlowStyle{});
        addEditor(t, StrokeLayerStyle{});
        addEditor(t, ColorOverlayStyle{});
        return t;
    }();
    return table;
}

} // namespace

const EffectEditors::detail::Entry* EffectEditors::detail::find(const std::string& editorID)
{
    for (const auto& [id, entry] : editorTable())
        if (id == editorID) return &entry;
    return nullptr;
}

std::vector<std::string> EffectEditors::identifiers()
{
    std::vector<std::string> ids;
    for (const auto& entry : editorTable()) ids.push_back(entry.first);
    return ids;
}

} // namespace tavrin::effects
