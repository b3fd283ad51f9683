#include "Features/Effects/Import/AdjustmentBridge.h"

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
#include "Features/Effects/Adjustments/ToneAdjustments.h"
#include "Features/Effects/Import/ColorLookupTranslation.h"
#include "Features/Effects/Import/ColorReaders.h"
#include "Features/Effects/Import/ForeignColors.h"
#include "Features/Effects/Import/Internal/ForeignText.h"
#include "Features/Effects/Import/ToneReaders.h"

namespace tavrin::effects::EffectsActionMappings {

namespace {

using core::ForeignObject;
using core::ForeignTranslationContext;

/// A reader of this library that gives a reading, taken without the context.
template <typename Read>
auto bridgeReader(Read read)
{
    return [read](const ForeignObject& object, const ForeignTranslationContext&) { return read(object); };
}

/// A reader that gives a bare record, without reasons.
template <typename P, typename Read>
auto bridgePlainReader(Read read)
{
    return [read](const ForeignObject& object, const ForeignTranslationContext&) {
        return ForeignReading<P>{read(object), {}};
    };
}

std::unordered_map<std::string, AdjustmentBridge> makePhotoshopAdjustments()
{
    std::unordered_map<std::string, AdjustmentBridge> table;
    table.emplace("Lvls", bridge<LevelsAdjustment>({"Adjs"}, std::nullopt, bridgeReader(levelsParameters)));
    table.emplace("Crvs", bridge<CurvesAdjustment>({"Adjs"}, std::nullopt, bridgeReader(curvesParameters)));
    table.emplace("BrgC", bridge<BrightnessContrastAdjustment>({"Brgh", "Cntr"}, std::nullopt,
                                                               bridgeReader(brightnessContrastParameters)));
    table.emplace("Exps", bridge<ExposureAdjustment>({"Exps", "Ofst", "gammaCorrection"}, std::nullopt,
                                                     bridgePlainReader<ExposureParameters>(exposureParameters)));
    table.emplace("HStr", bridge<HueSaturationAdjustment>({"Adjs", "Clrz"}, std::nullopt,
                                                          bridgeReader(hueSaturationParameters)));
    table.emplace("vibrance", bridge<VibranceAdjustment>(
                                  {"vibrance", "Strt"}, std::nullopt,
                                  bridgePlainReader<VibranceParameters>([](const ForeignObject& object) {
                                      VibranceParameters p;
                                      p.vibrance = foreigntext::number(object, "vibrance").value_or(0);
                                      p.saturation = foreigntext::number(object, "Strt").value_or(0);
                                      return p;
                                  })));
    table.emplace("BanW", bridge<BlackWhiteAdjustment>({"Rd  ", "Yllw", "Grn ", "Cyn ", "Bl  ", "Mgnt", "useTint"},
                                                       std::nullopt, bridgeReader(blackWhiteParameters)));
    table.emplace("ClrB", bridge<ColorBalanceAdjustment>(
                              {"ShdL", "MdtL", "HghL", "PrsL"}, std::nullopt,
                              bridgePlainReader<ColorBalanceParameters>(colorBalanceParameters)));
    table.emplace("photoFilter", bridge<PhotoFilterAdjustment>({"Clr ", "Dnst", "PrsL"}, std::nullopt,
                                                               bridgeReader(photoFilterParameters)));
    table.emplace("SlcC",
                  bridge<SelectiveColorAdjustment>({"ClrC"}, std::nullopt, bridgeReader(selectiveColorParameters)));
    table.emplace("ChnM", bridge<ChannelMixerAdjustment>(
                              {"Rd  ", "Grn ", "Bl  ", "Gry ", "Mnch"}, std::nullopt,
                              bridgePlainReader<ChannelMixerParameters>(channelMixerParameters)));
    table.emplace("Invr", bridge<InvertAdjustment>({}, std::nullopt,
                                                   bridgePlainReader<InvertParameters>(
                                                       [](const ForeignObject&) { return InvertParameters(); })));
    table.emplace("Pstr", bridge<PosterizeAdjustment>({"Lvls"}, std::nullopt,
                                                      bridgePlainReader<PosterizeParameters>([](const ForeignObject& o) {
                                                          PosterizeParameters p;
                                                          p.levels = foreigntext::number(o, "Lvls").value_or(4);
                                                          return p;
                                                      })));
    table.emplace("Thrs", bridge<ThresholdAdjustment>({"Lvl "}, std::nullopt,
                                                      bridgePlainReader<ThresholdParameters>([](const ForeignObject& o) {
                                                          ThresholdParameters p;
                                                          p.level = foreigntext::number(o, "Lvl ").value_or(128);
                                                          return p;
                                                      })));
    table.emplace("GdMp", bridge<GradientMapAdjustment>(
                              {"Grad"},
                              foreigntext::text("effects.foreign.gradientMapWithoutStops",
                                                "This step creates a Gradient Map layer without naming a gradient – "
                                                "Photoshop then uses the gradient currently selected there, which "
                                                "the file does not carry. Tavrin's default is black to white and "
                                                "would convert the image to grayscale, so the step is skipped "
                                                "instead."),
                              bridgeReader(gradientMapParameters)));
    table.emplace("colorLookup", bridge<ColorLookupAdjustment>({"LUT3DFileData", "LUT3DFileName"}, std::nullopt,
                                                               bridgeReader(colorLookupParameters)));
    return table;
}

} // namespace

const std::unordered_map<std::string, AdjustmentBridge>& photoshopAdjustments()
{
    // A function-local static: built once, and safely so when several
    // threads ask first at the same time.
    static const std::unordered_map<std::string, AdjustmentBridge> table = makePhotoshopAdjustments();
    return table;
}

} // namespace tavrin::effects::EffectsActionMappings
