// The editors of Sharpen, Sharpen Edges, Find Edges, Add Noise, Motion Blur,
// Clouds and the four pixelate filters. Add Noise and Clouds keep their
// `seed` (and Clouds its `usesToolColors`) exactly as the record holds them:
// every write replaces only the field the control edits.
#include "Features/Effects/Editors/EffectControls.h"
#include "Features/Effects/Editors/Internal/EditorRows.h"
#include "Features/Effects/Filters/BlurSharpenFilters.h"
#include "Features/Effects/Filters/EdgeFilters.h"
#include "Features/Effects/Filters/NoiseFilters.h"
#include "Features/Effects/Filters/PixelateFilters.h"
#include "Features/Effects/Filters/RenderFilters.h"

#include "Core/Extensibility/Contexts.h"

namespace tavrin::effects {

using EditorRows::Slider;
using EditorRows::sliderEditor;

namespace {
const QString importPercent = QStringLiteral("%");
const QString importPixels = QStringLiteral("px");
const QString importDegrees = QStringLiteral("\u00B0");

/// A colour well bound to one colour of the record.
template <class P>
EffectColorWell* importColorWell(EditorPanel* panel, const ParameterBinding<P>& binding, core::RGBAColor P::*field,
                                 const QString& title, const core::ColorProfile& profile)
{
    ui::DocumentColors::ColorBinding color{[binding, field] { return binding.get().*field; },
                                           [binding, field](core::RGBAColor value) {
                                               P record = binding.get();
                                               record.*field = value;
                                               binding.set(std::move(record));
                                           }};
    auto* well = new EffectColorWell(title, std::move(color), profile, panel);
    panel->addRefresh([well] { well->refresh(); });
    return well;
}
} // namespace

QWidget* SharpenFilter::makeEditor(ParameterBinding<SharpenParameters> parameters,
                                   std::shared_ptr<core::EditorContext>)
{
    using P = SharpenParameters;
    return sliderEditor<P>(std::move(parameters), "effects.sharpen", 30, 1,
                           {{"effects.param.amount", "Amount", &P::amount, 1, 1000, importPercent, 0, 100, 1}});
}

QWidget* SharpenEdgesFilter::makeEditor(ParameterBinding<SharpenEdgesParameters> parameters,
                                        std::shared_ptr<core::EditorContext>)
{
    using P = SharpenEdgesParameters;
    return sliderEditor<P>(std::move(parameters), "effects.sharpenEdges", 60, 2,
                           {{"effects.param.amount", "Amount", &P::amount, 1, 1000, importPercent, 0, 100, 1},
                            {"effects.param.threshold", "Threshold", &P::threshold, 0, 100, importPercent, 0, 8, 2}});
}

QWidget* FindEdgesFilter::makeEditor(ParameterBinding<FindEdgesParameters>, std::shared_ptr<core::EditorContext>)
{
    return new QWidget;
}

QWidget* AddNoiseFilter::makeEditor(ParameterBinding<AddNoiseParameters> parameters,
                                    std::shared_ptr<core::EditorContext>)
{
    using P = AddNoiseParameters;
    return stagedEditor(
        "effects.addNoise", 96, 1, EditorEnvironment{},
        [source = std::move(parameters)](const EditorEnvironment& environment) -> QWidget* {
            EditorPanel* panel = EditorRows::makePanel(source);
            const auto binding = EditorRows::echoing(source, panel);
            EditorRows::addSliders<P>(panel, binding,
                                      {{"effects.param.amount", "Amount", &P::amount, 0.1, 400, importPercent, 2,
                                        12.5, 1, SliderScale::logarithmic}},
                                      environment);
            const std::function<QString(NoiseDistribution)> label = [](NoiseDistribution d) {
                return d == NoiseDistribution::gaussian ? EditorRows::text("effects.noise.gaussian", "Gaussian")
                                                        : EditorRows::text("effects.noise.uniform", "Uniform");
            };
            // Any text but the two raw values shows as Uniform and stays stored until a choice.
            EffectPicker* distribution = makePicker<NoiseDistribution>(
                EditorRows::text("effects.noise.distribution", "Distribution"),
                {NoiseDistribution::uniform, NoiseDistribution::gaussian}, label,
                [binding]() -> std::optional<NoiseDistribution> {
                    return binding.get().distribution == rawValue(NoiseDistribution::gaussian)
                               ? NoiseDistribution::gaussian
                               : NoiseDistribution::uniform;
                },
                [binding](NoiseDistribution d) {
                    P record = binding.get();
                    record.distribution = std::string(rawValue(d));
                    binding.set(std::move(record));
                });
            distribution->setParent(panel);
            panel->addRefresh([distribution] { distribution->refresh(); });
            panel->addRow(distribution);
            panel->addRow(EditorRows::makeToggle(panel, binding, &P::monochromatic, "effects.noise.monochromatic"));
            return panel;
        });
}

QWidget* MotionBlurFilter::makeEditor(ParameterBinding<MotionBlurParameters> parameters,
                                      std::shared_ptr<core::EditorContext>)
{
    using P = MotionBlurParameters;
    return sliderEditor<P>(std::move(parameters), "effects.motionBlur", 60, 2,
                           {{"effects.param.angle", "Angle", &P::angle, -360, 360, importDegrees, 0, 0, 1},
                            {"effects.param.distance", "Distance", &P::distance, 1, 2000, importPixels, 0, 10, 2,
                             SliderScale::logarithmic}});
}

QWidget* CloudsFilter::makeEditor(ParameterBinding<CloudsParameters> parameters,
                                  std::shared_ptr<core::EditorContext> context)
{
    using P = CloudsParameters;
    const EditorEnvironment environment =
        EditorEnvironment{}.withDocumentColorProfile(context ? context->document() : nullptr);
    return stagedEditor("effects.clouds", 90, 1, environment,
                        [source = std::move(parameters)](const EditorEnvironment& environment) -> QWidget* {
                            EditorPanel* panel = EditorRows::makePanel(source);
                            const auto binding = EditorRows::echoing(source, panel);
                            panel->addHeadRow(
                                {importColorWell(panel, binding, &P::fromColor,
                                                 EditorRows::text("effects.clouds.fromColor", "From"),
                                                 environment.profile),
                                 importColorWell(panel, binding, &P::toColor,
                                                 EditorRows::text("effects.clouds.toColor", "To"),
                                                 environment.profile)});
                            panel->addRow(
                                EditorRows::makeToggle(panel, binding, &P::difference, "effects.clouds.difference"));
                            return panel;
                        });
}

QWidget* MosaicFilter::makeEditor(ParameterBinding<MosaicParameters> parameters, std::shared_ptr<core::EditorContext>)
{
    using P = MosaicParameters;
    return sliderEditor<P>(std::move(parameters), "effects.mosaic", 22, 1,
                           {{"effects.param.cellSize", "Cell Size", &P::cellSize, 1, 200, importPixels, 0, 8, 1}});
}

QWidget* CrystallizeFilter::makeEditor(ParameterBinding<CrystallizeParameters> parameters,
                                       std::shared_ptr<core::EditorContext>)
{
    using P = CrystallizeParameters;
    return sliderEditor<P>(std::move(parameters), "effects.crystallize", 22, 1,
                           {{"effects.param.cellSize", "Cell Size", &P::cellSize, 3, 300, importPixels, 0, 10, 1}});
}

QWidget* PointillizeFilter::makeEditor(ParameterBinding<PointillizeParameters> parameters,
                                       std::shared_ptr<core::EditorContext>)
{
    using P = PointillizeParameters;
    return sliderEditor<P>(std::move(parameters), "effects.pointillize", 22, 1,
                           {{"effects.param.cellSize", "Cell Size", &P::cellSize, 3, 300, importPixels, 0, 6, 1}});
}

QWidget* ColorHalftoneFilter::makeEditor(ParameterBinding<ColorHalftoneParameters> parameters,
                                         std::shared_ptr<core::EditorContext>)
{
    using P = ColorHalftoneParameters;
    return sliderEditor<P>(
        std::move(parameters), "effects.colorHalftone", 90, 3,
        {{"effects.param.maxRadius", "Max. Radius", &P::radius, 4, 127, importPixels, 0, 8, 1},
         {"effects.param.screenAngle", "Screen Angle", &P::angle, -360, 360, importDegrees, 0, 108, 2},
         {"effects.param.sharpness", "Sharpness", &P::sharpness, 0, 1, {}, 2, 0.7, 3}});
}

} // namespace tavrin::effects
