#include "Features/Effects/EffectsPackage/EffectsCommands.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Model/ColorState.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/LayerViewModel.h"
#include "Core/IO/FeatureRegistry.h"
#include "Features/Effects/Adjustments/ColorBalanceAdjustment.h"
#include "Features/Effects/Adjustments/ColorLookupAdjustment.h"
#include "Features/Effects/Adjustments/ColorToneAdjustments.h"
#include "Features/Effects/Adjustments/CurvesAdjustment.h"
#include "Features/Effects/Adjustments/GradientMapAdjustment.h"
#include "Features/Effects/Adjustments/LevelsAdjustment.h"
#include "Features/Effects/Adjustments/MixingAdjustments.h"
#include "Features/Effects/Adjustments/PhotoFilterAdjustment.h"
#include "Features/Effects/Adjustments/PosterizeThreshold.h"
#include "Features/Effects/Adjustments/ShadowsHighlightsAdjustment.h"
#include "Features/Effects/Adjustments/ToneAdjustments.h"
#include "Features/Effects/Dialog/EffectDialogs/EffectDialogs.h"
#include "Features/Effects/Editors/EffectsSource.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Filters/BlurSharpenFilters.h"
#include "Features/Effects/Filters/EdgeFilters.h"
#include "Features/Effects/Filters/Morphology.h"
#include "Features/Effects/Filters/NoiseFilters.h"
#include "Features/Effects/Filters/PixelateFilters.h"
#include "Features/Effects/Filters/RadialBlurFilter.h"
#include "Features/Effects/Styles/LayerStyleWindow.h"

#include <algorithm>

namespace tavrin::effects::EffectsCommands {

namespace {

using core::Modifier::command;
using core::Modifier::option;
using core::Modifier::shift;

// One stateless instance per effect type, shared by its commands.
template <class T>
std::shared_ptr<const T> commandsInstance()
{
    static const std::shared_ptr<const T> type = std::make_shared<const T>();
    return type;
}

void commandsAdd(core::FeatureRegistry& registry, core::CommandDescriptor descriptor, std::string section,
                 std::int64_t order)
{
    std::string id = descriptor.id;
    registry.registerCommand(std::move(descriptor));
    registry.registerMenuItem({std::move(id), core::MenuSectionID(std::move(section)), order});
}

template <class A>
core::Task<void> commandsOpenAdjustment(std::string id, core::CommandContext& context)
{
    EffectDialogs::presentAdjustment(commandsInstance<A>(), context, id);
    co_return;
}

template <class F>
core::Task<void> commandsOpenFilter(std::string id, core::CommandContext& context)
{
    EffectDialogs::presentFilter(commandsInstance<F>(), context, id);
    co_return;
}

template <class P>
core::Task<void> commandsReplay(EffectOperation<P> operation, core::ActionStepContext& step)
{
    co_await operation.replay(step);
}

template <class P>
core::Task<void> commandsReplayAdapting(EffectOperation<P> operation, typename EffectOperation<P>::Adapting adapting,
                                        core::ActionStepContext& step)
{
    co_await operation.replay(step, std::move(adapting));
}

template <class P>
core::Task<void> commandsApplyAtOnce(EffectOperation<P> operation, P parameters, core::LocalizedString title,
                                     std::string id, core::CommandContext& context)
{
    co_await EffectDialogs::applyImmediately<P>(std::move(operation), std::move(parameters), std::move(title),
                                                context, std::move(id));
}

template <class A>
void commandsAdjustment(core::FeatureRegistry& registry, std::string id, core::LocalizedString title,
                        std::optional<core::ShortcutKey> shortcut, const char* section, std::int64_t order)
{
    using P = typename A::Parameters;
    const auto type = commandsInstance<A>();
    const EffectOperation<P> operation = EffectOperation<P>::adjustment(type);
    core::CommandDescriptor descriptor(
        id, std::move(title), type->descriptor().symbol, std::move(shortcut), nullptr, nullptr, EffectDialogs::canRun,
        [operation](core::ActionStepContext& step) { return commandsReplay<P>(operation, step); },
        [id](core::CommandContext& context) { return commandsOpenAdjustment<A>(id, context); });
    commandsAdd(registry, std::move(descriptor), section, order);
}

template <class F>
void commandsFilter(core::FeatureRegistry& registry, std::string id, core::LocalizedString title,
                    typename EffectOperation<typename F::Parameters>::Adapting adapting = nullptr)
{
    using P = typename F::Parameters;
    const auto type = commandsInstance<F>();
    const EffectOperation<P> operation = EffectOperation<P>::filter(type);
    if (!adapting) adapting = [](P parameters, core::ActionStepContext&) { return parameters; };
    core::CommandDescriptor descriptor(
        id, std::move(title), std::nullopt, std::nullopt, nullptr, nullptr, EffectDialogs::canRun,
        [operation, adapting](core::ActionStepContext& step) {
            return commandsReplayAdapting<P>(operation, adapting, step);
        },
        [id](core::CommandContext& context) { return commandsOpenFilter<F>(id, context); });
    commandsAdd(registry, std::move(descriptor), core::menuSection(type->descriptor().category),
                type->descriptor().order);
}

core::LocalizedString commandsTitle(const char* key, const char* english) { return EffectsStrings::r(key, english); }

void commandsInvert(core::FeatureRegistry& registry)
{
    const std::string id = "effects.adjust.invert";
    core::CommandDescriptor descriptor(
        id, commandsTitle("effects.menu.invert", "Invert"), commandsInstance<InvertAdjustment>()->descriptor().symbol,
        core::ShortcutKey("i", command), nullptr, nullptr, EffectDialogs::canRun,
        [](core::ActionStepContext& step) {
            return commandsReplay(EffectOperation<InvertParameters>::adjustment(commandsInstance<InvertAdjustment>()),
                                  step);
        },
        [id](core::CommandContext& context) {
            const auto type = commandsInstance<InvertAdjustment>();
            return commandsApplyAtOnce(EffectOperation<InvertParameters>::adjustment(type), InvertParameters{},
                                       type->descriptor().title, id, context);
        });
    commandsAdd(registry, std::move(descriptor), "image/adjustments#other", 10);
}

void commandsDesaturate(core::FeatureRegistry& registry)
{
    using P = HueSaturationParameters;
    const std::string id = "effects.adjust.desaturate";
    core::CommandDescriptor descriptor(
        id, commandsTitle("effects.menu.desaturate", "Desaturate"), std::string("circle.dotted"),
        core::ShortcutKey("u", shift | command), nullptr, nullptr, EffectDialogs::canRun,
        [](core::ActionStepContext& step) {
            return commandsReplay(EffectOperation<P>::adjustment(commandsInstance<HueSaturationAdjustment>()), step);
        },
        [id](core::CommandContext& context) {
            return commandsApplyAtOnce(EffectOperation<P>::adjustment(commandsInstance<HueSaturationAdjustment>()),
                                       desaturateParameters(),
                                       commandsTitle("effects.desaturate", "Desaturate"), id, context);
        });
    commandsAdd(registry, std::move(descriptor), "image/adjustments#other", 30);
}

void commandsFindEdges(core::FeatureRegistry& registry)
{
    using P = FindEdgesParameters;
    const std::string id = "effects.filter.findEdges";
    const auto type = commandsInstance<FindEdgesFilter>();
    core::CommandDescriptor descriptor(
        id, commandsTitle("effects.menu.findEdges", "Find Edges"), std::nullopt, std::nullopt, nullptr, nullptr,
        EffectDialogs::canRun,
        [](core::ActionStepContext& step) {
            return commandsReplay(EffectOperation<P>::filter(commandsInstance<FindEdgesFilter>()), step);
        },
        [id](core::CommandContext& context) {
            const auto filter = commandsInstance<FindEdgesFilter>();
            return commandsApplyAtOnce(EffectOperation<P>::filter(filter), P{}, filter->descriptor().title, id,
                                       context);
        });
    commandsAdd(registry, std::move(descriptor), core::menuSection(type->descriptor().category),
                type->descriptor().order);
}

core::Task<void> commandsRepeatLast(core::CommandContext& context)
{
    co_await LastFilterStore::shared().repeatLast(context);
}

void commandsLastFilter(core::FeatureRegistry& registry)
{
    core::CommandDescriptor descriptor(
        "effects.lastFilter", commandsTitle("effects.lastFilter", "Last Filter"), std::string("arrow.clockwise"),
        core::ShortcutKey("f", option | command),
        [](core::CommandContext&) -> std::optional<std::string> { return LastFilterStore::shared().menuTitle(); },
        nullptr,
        [](core::CommandContext& context) {
            return EffectDialogs::canRun(context) && LastFilterStore::shared().record().has_value();
        },
        nullptr, commandsRepeatLast);
    commandsAdd(registry, std::move(descriptor), "filter#last", 10);
}

struct AutoRow {
    AutoAdjustments::Kind kind;
    const char* id;
    const char* symbol;
    core::ShortcutKey shortcut;
};

core::Task<void> commandsReplayLevels(core::ActionStepContext& step)
{
    co_await EffectOperation<LevelsParameters>::adjustment(commandsInstance<LevelsAdjustment>()).replay(step);
}

void commandsAuto(core::FeatureRegistry& registry, const AutoRow& row, std::int64_t order)
{
    const AutoAdjustments::Kind kind = row.kind;
    core::CommandDescriptor descriptor(
        row.id, AutoAdjustments::title(kind), std::string(row.symbol), row.shortcut, nullptr, nullptr,
        EffectDialogs::canRun, commandsReplayLevels,
        [kind](core::CommandContext& context) { return runAuto(kind, context); });
    commandsAdd(registry, std::move(descriptor), "image#auto", order);
}

const char* commandsAutoID(AutoAdjustments::Kind kind)
{
    switch (kind) {
    case AutoAdjustments::Kind::tone: return "effects.auto.tone";
    case AutoAdjustments::Kind::contrast: return "effects.auto.contrast";
    case AutoAdjustments::Kind::color: return "effects.auto.color";
    }
    return "effects.auto.tone";
}

// What a measurement depends on: the active layer, its edit target and the
// grids of that layer.
bool commandsSameMeasuredImage(const core::DocumentState& before, const core::DocumentState& now)
{
    if (before.activeLayerID != now.activeLayerID || before.activeEditTarget != now.activeEditTarget) return false;
    if (!now.activeLayerID) return true;
    const core::LayerPixels* a = before.pixels.get(*now.activeLayerID);
    const core::LayerPixels* b = now.pixels.get(*now.activeLayerID);
    if (!a || !b) return a == b;
    return !core::LayerViewModel::gridChanged(b->color, a->color) &&
           !core::LayerViewModel::gridChanged(b->mask, a->mask);
}

} // namespace

HueSaturationParameters desaturateParameters()
{
    HueSaturationParameters parameters;
    parameters.saturation = -100;
    return parameters;
}

CloudsParameters cloudsWithToolColors(CloudsParameters parameters, core::ActionStepContext& step)
{
    if (!parameters.usesToolColors || !step.colors) return parameters;
    parameters.fromColor = step.colors->foreground();
    parameters.toColor = step.colors->background();
    parameters.usesToolColors = false;
    return parameters;
}

double autoMeasuringScale(std::int64_t width, std::int64_t height)
{
    const double longer = double(std::max<std::int64_t>({width, height, 1}));
    return std::min(2048.0 / longer, 1.0);
}

core::Task<void> runAuto(AutoAdjustments::Kind kind, core::CommandContext& context)
{
    auto document = EffectDialogs::detail::documentOf(context);
    if (!document) throw EffectCommandError(EffectProblem::noDocument(), false);
    core::DocumentState copy = document->state();
    if (auto problem = EffectProblem::check(copy)) throw EffectCommandError(*problem, false);
    const double scale = autoMeasuringScale(copy.canvas.size.width, copy.canvas.size.height);
    const std::shared_ptr<core::OffscreenRenderer> renderer = document->renderer();
    core::Histogram histogram =
        co_await renderer->histogram(copy, EffectsSource::source(copy), std::nullopt, scale);
    // The wait lets other work change the document: measure again what the
    // correction will now be applied to, a few times at most.
    for (int again = 0; again < 3 && !commandsSameMeasuredImage(copy, document->state()); ++again) {
        copy = document->state();
        if (auto problem = EffectProblem::check(copy)) throw EffectCommandError(*problem, false);
        const double rescale = autoMeasuringScale(copy.canvas.size.width, copy.canvas.size.height);
        histogram = co_await renderer->histogram(copy, EffectsSource::source(copy), std::nullopt, rescale);
    }
    const LevelsParameters levels = AutoAdjustments::parameters(kind, ToneHistogram(histogram));
    if (levels == LevelsParameters{}) co_return;
    co_await EffectDialogs::applyImmediately<LevelsParameters>(
        EffectOperation<LevelsParameters>::adjustment(commandsInstance<LevelsAdjustment>()), levels,
        AutoAdjustments::title(kind), context, std::string(commandsAutoID(kind)));
}

void registerIn(core::FeatureRegistry& registry)
{
    const auto r = commandsTitle;
    commandsAdjustment<BrightnessContrastAdjustment>(registry, "effects.adjust.brightnessContrast",
                                                     r("effects.menu.brightnessContrast", "Brightness/Contrast…"),
                                                     std::nullopt, "image/adjustments#tone", 10);
    commandsAdjustment<LevelsAdjustment>(registry, "effects.adjust.levels", r("effects.menu.levels", "Levels…"),
                                         core::ShortcutKey("l", command), "image/adjustments#tone", 20);
    commandsAdjustment<CurvesAdjustment>(registry, "effects.adjust.curves", r("effects.menu.curves", "Curves…"),
                                         core::ShortcutKey("m", command), "image/adjustments#tone", 30);
    commandsAdjustment<ExposureAdjustment>(registry, "effects.adjust.exposure",
                                           r("effects.menu.exposure", "Exposure…"), std::nullopt,
                                           "image/adjustments#tone", 40);
    commandsAdjustment<VibranceAdjustment>(registry, "effects.adjust.vibrance",
                                           r("effects.menu.vibrance", "Vibrance…"), std::nullopt,
                                           "image/adjustments#color", 10);
    commandsAdjustment<HueSaturationAdjustment>(registry, "effects.adjust.hueSaturation",
                                                r("effects.menu.hueSaturation", "Hue/Saturation…"),
                                                core::ShortcutKey("u", command), "image/adjustments#color", 20);
    commandsAdjustment<BlackWhiteAdjustment>(registry, "effects.adjust.blackWhite",
                                             r("effects.menu.blackWhite", "Black & White…"),
                                             core::ShortcutKey("b", option | shift | command),
                                             "image/adjustments#color", 30);
    commandsAdjustment<WhiteBalanceAdjustment>(registry, "effects.adjust.whiteBalance",
                                               r("effects.menu.whiteBalance", "White Balance…"), std::nullopt,
                                               "image/adjustments#color", 40);
    commandsAdjustment<ColorBalanceAdjustment>(registry, "effects.adjust.colorBalance",
                                               r("effects.menu.colorBalance", "Color Balance…"),
                                               core::ShortcutKey("b", command), "image/adjustments#color", 25);
    commandsAdjustment<PhotoFilterAdjustment>(registry, "effects.adjust.photoFilter",
                                              r("effects.menu.photoFilter", "Photo Filter…"), std::nullopt,
                                              "image/adjustments#color", 35);
    commandsAdjustment<ChannelMixerAdjustment>(registry, "effects.adjust.channelMixer",
                                               r("effects.menu.channelMixer", "Channel Mixer…"), std::nullopt,
                                               "image/adjustments#color", 45);
    commandsAdjustment<SelectiveColorAdjustment>(registry, "effects.adjust.selectiveColor",
                                                 r("effects.menu.selectiveColor", "Selective Color…"), std::nullopt,
                                                 "image/adjustments#color", 50);
    commandsInvert(registry);
    commandsAdjustment<ShadowsHighlightsAdjustment>(registry, "effects.adjust.shadowsHighlights",
                                                    r("effects.menu.shadowsHighlights", "Shadows/Highlights…"),
                                                    std::nullopt, "image/adjustments#other", 20);
    commandsDesaturate(registry);
    commandsAdjustment<PosterizeAdjustment>(registry, "effects.adjust.posterize",
                                            r("effects.menu.posterize", "Posterize…"), std::nullopt,
                                            "image/adjustments#other", 12);
    commandsAdjustment<ThresholdAdjustment>(registry, "effects.adjust.threshold",
                                            r("effects.menu.threshold", "Threshold…"), std::nullopt,
                                            "image/adjustments#other", 14);
    commandsAdjustment<GradientMapAdjustment>(registry, "effects.adjust.gradientMap",
                                              r("effects.menu.gradientMap", "Gradient Map…"), std::nullopt,
                                              "image/adjustments#other", 16);
    commandsAdjustment<ColorLookupAdjustment>(registry, "effects.adjust.colorLookup",
                                              r("effects.menu.colorLookup", "Color Lookup…"), std::nullopt,
                                              "image/adjustments#other", 18);

    const AutoRow autos[] = {
        {AutoAdjustments::Kind::tone, "effects.auto.tone", "wand.and.stars.inverse", {"l", shift | command}},
        {AutoAdjustments::Kind::contrast, "effects.auto.contrast", "circle.lefthalf.filled",
         {"l", option | shift | command}},
        {AutoAdjustments::Kind::color, "effects.auto.color", "paintpalette", {"b", shift | command}},
    };
    std::int64_t autoOrder = 10;
    for (const AutoRow& row : autos) {
        commandsAuto(registry, row, autoOrder);
        autoOrder += 10;
    }

    LayerStyleWindow::registerCommand(LayerStyleSlot::blending, "effects.style.blendingOptions",
                                      r("effects.menu.blendingOptions", "Blending Options…"), 5, registry);
    LayerStyleWindow::registerCommand(LayerStyleSlot::dropShadow, "effects.style.dropShadow",
                                      r("effects.menu.dropShadow", "Drop Shadow…"), 10, registry);
    LayerStyleWindow::registerCommand(LayerStyleSlot::outerGlow, "effects.style.outerGlow",
                                      r("effects.menu.outerGlow", "Outer Glow…"), 20, registry);
    LayerStyleWindow::registerCommand(LayerStyleSlot::stroke, "effects.style.stroke",
                                      r("effects.menu.stroke", "Stroke…"), 30, registry);
    LayerStyleWindow::registerCommand(LayerStyleSlot::colorOverlay, "effects.style.colorOverlay",
                                      r("effects.menu.colorOverlay", "Color Overlay…"), 40, registry);

    commandsLastFilter(registry);

    commandsFilter<GaussianBlurFilter>(registry, "effects.filter.gaussianBlur",
                                       r("effects.menu.gaussianBlur", "Gaussian Blur…"));
    commandsFilter<UnsharpMaskFilter>(registry, "effects.filter.unsharpMask",
                                      r("effects.menu.unsharpMask", "Unsharp Mask…"));
    commandsFilter<ReduceNoiseFilter>(registry, "effects.filter.reduceNoise",
                                      r("effects.menu.reduceNoise", "Reduce Noise…"));
    commandsFilter<VignetteFilter>(registry, "effects.filter.vignette", r("effects.menu.vignette", "Vignette…"));
    commandsFilter<RadialBlurFilter>(registry, "effects.filter.radialBlur",
                                     r("effects.menu.radialBlur", "Radial Blur…"));
    commandsFilter<MedianFilter>(registry, "effects.filter.median", r("effects.menu.median", "Median…"));
    commandsFilter<HighPassFilter>(registry, "effects.filter.highPass", r("effects.menu.highPass", "High Pass…"));
    commandsFilter<MaximumFilter>(registry, "effects.filter.maximum", r("effects.menu.maximum", "Maximum…"));
    commandsFilter<MinimumFilter>(registry, "effects.filter.minimum", r("effects.menu.minimum", "Minimum…"));
    commandsFilter<SharpenFilter>(registry, "effects.filter.sharpen", r("effects.menu.sharpen", "Sharpen…"));
    commandsFilter<SharpenEdgesFilter>(registry, "effects.filter.sharpenEdges",
                                       r("effects.menu.sharpenEdges", "Sharpen Edges…"));
    commandsFindEdges(registry);
    commandsFilter<AddNoiseFilter>(registry, "effects.filter.addNoise", r("effects.menu.addNoise", "Add Noise…"));
    commandsFilter<MotionBlurFilter>(registry, "effects.filter.motionBlur",
                                     r("effects.menu.motionBlur", "Motion Blur…"));
    commandsFilter<CloudsFilter>(registry, "effects.filter.clouds", r("effects.menu.clouds", "Clouds…"),
                                 cloudsWithToolColors);
    commandsFilter<MosaicFilter>(registry, "effects.filter.mosaic", r("effects.menu.mosaic", "Mosaic…"));
    commandsFilter<CrystallizeFilter>(registry, "effects.filter.crystallize",
                                      r("effects.menu.crystallize", "Crystallize…"));
    commandsFilter<PointillizeFilter>(registry, "effects.filter.pointillize",
                                      r("effects.menu.pointillize", "Pointillize…"));
    commandsFilter<ColorHalftoneFilter>(registry, "effects.filter.colorHalftone",
                                        r("effects.menu.colorHalftone", "Color Halftone…"));
}

} // namespace tavrin::effects::EffectsCommands
