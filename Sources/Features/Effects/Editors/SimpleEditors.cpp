// The slider editors of the tone and colour adjustments (Brightness/Contrast,
// Exposure, Vibrance, White Balance, Black & White, Shadows/Highlights, and
// Invert's notice) and of Gaussian Blur, Unsharp Mask, Reduce Noise and
// Vignette. None of them asks anything of its editor context.
#include "Features/Effects/Adjustments/ColorToneAdjustments.h"
#include "Features/Effects/Adjustments/ShadowsHighlightsAdjustment.h"
#include "Features/Effects/Adjustments/ToneAdjustments.h"
#include "Features/Effects/Editors/Internal/EditorRows.h"
#include "Features/Effects/Filters/BlurSharpenFilters.h"
#include "Features/Effects/Filters/NoiseFilters.h"
#include "Features/Effects/Filters/RenderFilters.h"

#include <QLabel>

namespace tavrin::effects {

using EditorRows::Slider;
using EditorRows::sliderEditor;

namespace {
const QString percentUnit = QStringLiteral("%");
const QString pixelUnit = QStringLiteral("px");
const QString degreeUnit = QStringLiteral("\u00B0");
} // namespace

// ---------------------------------------------------------------- adjustments

QWidget* BrightnessContrastAdjustment::makeEditor(ParameterBinding<BrightnessContrastParameters> parameters,
                                                  std::shared_ptr<core::EditorContext>)
{
    using P = BrightnessContrastParameters;
    return sliderEditor<P>(std::move(parameters), "effects.brightnessContrast", 60, 2,
                           {{"effects.param.brightness", "Brightness", &P::brightness, -150, 150, {}, 0, 0, 1},
                            {"effects.param.contrast", "Contrast", &P::contrast, -50, 100, {}, 0, 0, 2}});
}

QWidget* ExposureAdjustment::makeEditor(ParameterBinding<ExposureParameters> parameters,
                                        std::shared_ptr<core::EditorContext>)
{
    using P = ExposureParameters;
    // Looked up each time the editor is built, so it follows the language.
    const QString ev = EditorRows::text("effects.unit.ev", "EV");
    return sliderEditor<P>(
        std::move(parameters), "effects.exposure", 90, 3,
        {{"effects.param.exposure", "Exposure", &P::exposure, -20, 20, ev, 2, 0, 1},
         {"effects.param.offset", "Offset", &P::offset, -0.5, 0.5, {}, 4, 0, 2},
         {"effects.param.gamma", "Gamma Correction", &P::gamma, 0.01, 9.99, {}, 2, 1, 3, SliderScale::logarithmic,
          true}});
}

QWidget* VibranceAdjustment::makeEditor(ParameterBinding<VibranceParameters> parameters,
                                        std::shared_ptr<core::EditorContext>)
{
    using P = VibranceParameters;
    return sliderEditor<P>(std::move(parameters), "effects.vibrance", 60, 2,
                           {{"effects.param.vibrance", "Vibrance", &P::vibrance, -100, 100, {}, 0, 0, 1},
                            {"effects.param.saturation", "Saturation", &P::saturation, -100, 100, {}, 0, 0, 2}});
}

QWidget* WhiteBalanceAdjustment::makeEditor(ParameterBinding<WhiteBalanceParameters> parameters,
                                            std::shared_ptr<core::EditorContext>)
{
    using P = WhiteBalanceParameters;
    return sliderEditor<P>(std::move(parameters), "effects.whiteBalance", 60, 2,
                           {{"effects.param.temperature", "Temperature", &P::temperature, -100, 100, {}, 0, 0, 1},
                            {"effects.param.tint", "Tint", &P::tint, -100, 100, {}, 0, 0, 2}});
}

QWidget* BlackWhiteAdjustment::makeEditor(ParameterBinding<BlackWhiteParameters> parameters,
                                          std::shared_ptr<core::EditorContext>)
{
    using P = BlackWhiteParameters;
    return stagedEditor("effects.blackWhite", 214, 8, EditorEnvironment{},
                        [source = std::move(parameters)](const EditorEnvironment& environment) -> QWidget* {
                            EditorPanel* panel = EditorRows::makePanel(source);
                            const auto binding = EditorRows::echoing(source, panel);
                            auto* grid = EditorRows::addSliders<P>(
                                panel, binding,
                                {{"effects.param.reds", "Reds", &P::reds, -200, 300, percentUnit, 0, 40, 1},
                                 {"effects.param.yellows", "Yellows", &P::yellows, -200, 300, percentUnit, 0, 60, 2},
                                 {"effects.param.greens", "Greens", &P::greens, -200, 300, percentUnit, 0, 40, 3},
                                 {"effects.param.cyans", "Cyans", &P::cyans, -200, 300, percentUnit, 0, 60, 4},
                                 {"effects.param.blues", "Blues", &P::blues, -200, 300, percentUnit, 0, 20, 5},
                                 {"effects.param.magentas", "Magentas", &P::magentas, -200, 300, percentUnit, 0, 80,
                                  6}},
                                environment);
                            grid->addSpanningRow(
                                EditorRows::makeToggle(panel, binding, &P::tint, "effects.param.tintToggle"));
                            // The tint rows are hidden, not removed, while the tint is off: the
                            // values stay as they are and the rows keep their stages 7 and 8.
                            EffectSlider* hue = EditorRows::addSlider<P>(
                                panel, grid, binding,
                                {"effects.param.hue", "Hue", &P::tintHue, 0, 360, degreeUnit, 0, 35, 7}, environment);
                            EffectSlider* saturation = EditorRows::addSlider<P>(
                                panel, grid, binding,
                                {"effects.param.saturation", "Saturation", &P::tintSaturation, 0, 100, percentUnit, 0,
                                 20, 8},
                                environment);
                            panel->addRefresh([binding, hue, saturation] {
                                const bool tint = binding.get().tint;
                                hue->setVisible(tint);
                                saturation->setVisible(tint);
                            });
                            return panel;
                        });
}

QWidget* ShadowsHighlightsAdjustment::makeEditor(ParameterBinding<ShadowsHighlightsParameters> parameters,
                                                 std::shared_ptr<core::EditorContext>)
{
    using P = ShadowsHighlightsParameters;
    return stagedEditor(
        "effects.shadowsHighlights", 194, 5, EditorEnvironment{},
        [source = std::move(parameters)](const EditorEnvironment& environment) -> QWidget* {
            EditorPanel* panel = EditorRows::makePanel(source);
            const auto binding = EditorRows::echoing(source, panel);
            auto* grid = new EffectGrid(panel);
            grid->addSpanningRow(new EditorSectionTitle(EditorRows::text("effects.section.shadows", "Shadows")));
            EditorRows::addSlider<P>(panel, grid, binding,
                                     {"effects.param.shadowsAmount", "Shadows Amount", &P::shadowsAmount, 0, 100,
                                      percentUnit, 0, 35, 1},
                                     environment);
            EditorRows::addSlider<P>(
                panel, grid, binding,
                {"effects.param.shadowsTone", "Shadows Tone", &P::shadowsTone, 0, 100, percentUnit, 0, 50, 2},
                environment);
            grid->addSpanningRow(
                new EditorSectionTitle(EditorRows::text("effects.section.highlights", "Highlights")));
            EditorRows::addSlider<P>(panel, grid, binding,
                                     {"effects.param.highlightsAmount", "Highlights Amount", &P::highlightsAmount, 0,
                                      100, percentUnit, 0, 0, 3},
                                     environment);
            EditorRows::addSlider<P>(panel, grid, binding,
                                     {"effects.param.highlightsTone", "Highlights Tone", &P::highlightsTone, 0, 100,
                                      percentUnit, 0, 50, 4},
                                     environment);
            EditorRows::addSlider<P>(
                panel, grid, binding,
                {"effects.param.radius", "Radius", &P::radius, 0, 500, pixelUnit, 0, 30, 5}, environment);
            panel->addRow(grid);
            return panel;
        });
}

QWidget* InvertAdjustment::makeEditor(ParameterBinding<InvertParameters>, std::shared_ptr<core::EditorContext>)
{
    auto* notice = new QLabel(QString::fromStdString(EditorRows::localizedByKey("effects.invert.noOptions")));
    notice->setObjectName("noOptions");
    notice->setForegroundRole(QPalette::PlaceholderText);
    return notice;
}

// ---------------------------------------------------------------- filters

QWidget* GaussianBlurFilter::makeEditor(ParameterBinding<GaussianBlurParameters> parameters,
                                        std::shared_ptr<core::EditorContext>)
{
    using P = GaussianBlurParameters;
    return sliderEditor<P>(std::move(parameters), "effects.gaussianBlur", 22, 1,
                           {{"effects.param.radius", "Radius", &P::radius, 0.1, 250, pixelUnit, 1, 4, 1}});
}

QWidget* UnsharpMaskFilter::makeEditor(ParameterBinding<UnsharpMaskParameters> parameters,
                                       std::shared_ptr<core::EditorContext>)
{
    using P = UnsharpMaskParameters;
    const QString levels = EditorRows::text("effects.unit.levels", "levels");
    return sliderEditor<P>(std::move(parameters), "effects.unsharpMask", 90, 3,
                           {{"effects.param.amount", "Amount", &P::amount, 1, 500, percentUnit, 0, 50, 1},
                            {"effects.param.radius", "Radius", &P::radius, 0.1, 250, pixelUnit, 1, 1, 2},
                            {"effects.param.threshold", "Threshold", &P::threshold, 0, 255, levels, 0, 0, 3}});
}

QWidget* ReduceNoiseFilter::makeEditor(ParameterBinding<ReduceNoiseParameters> parameters,
                                       std::shared_ptr<core::EditorContext>)
{
    using P = ReduceNoiseParameters;
    return sliderEditor<P>(
        std::move(parameters), "effects.reduceNoise", 90, 3,
        {{"effects.param.strength", "Strength", &P::strength, 0, 10, {}, 0, 6, 1},
         {"effects.param.preserveDetails", "Preserve Details", &P::preserveDetails, 0, 100, percentUnit, 0, 60, 2},
         {"effects.param.colorNoise", "Reduce Color Noise", &P::colorNoise, 0, 100, percentUnit, 0, 45, 3}});
}

QWidget* VignetteFilter::makeEditor(ParameterBinding<VignetteParameters> parameters,
                                    std::shared_ptr<core::EditorContext>)
{
    using P = VignetteParameters;
    return sliderEditor<P>(std::move(parameters), "effects.vignette", 60, 2,
                           {{"effects.param.amount", "Amount", &P::amount, -100, 100, {}, 0, -50, 1},
                            {"effects.param.midpoint", "Midpoint", &P::midpoint, 0, 100, {}, 0, 50, 2}});
}

} // namespace tavrin::effects
