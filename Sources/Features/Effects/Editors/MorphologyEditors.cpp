// The editors of High Pass, Median, Maximum, Minimum and Radial Blur. A
// stored shape, method or quality that names no case shows as the fallback
// case (roundness, spin, good) and stays stored until the user chooses.
#include "Features/Effects/Editors/EffectControls.h"
#include "Features/Effects/Editors/Internal/EditorRows.h"
#include "Features/Effects/Filters/Morphology.h"
#include "Features/Effects/Filters/NoiseFilters.h"
#include "Features/Effects/Filters/RadialBlurFilter.h"

namespace tavrin::effects {

using EditorRows::Slider;
using EditorRows::sliderEditor;

namespace {
const QString morphologyPixels = QStringLiteral("px");

/// Binds a picker to one text field of the record.
template <class P, class T>
EffectPicker* textPicker(EditorPanel* panel, const ParameterBinding<P>& binding, std::string P::*field,
                         const QString& title, const std::vector<T>& values,
                         const std::function<QString(T)>& label, std::function<T(const std::string&)> read,
                         std::function<std::string(T)> raw)
{
    EffectPicker* picker = makePicker<T>(
        title, values, label, [binding, field, read]() -> std::optional<T> { return read(binding.get().*field); },
        [binding, field, raw](T value) {
            P record = binding.get();
            record.*field = raw(value);
            binding.set(std::move(record));
        });
    picker->setParent(panel);
    panel->addRefresh([picker] { picker->refresh(); });
    return picker;
}

QWidget* morphologyEditor(std::string key, ParameterBinding<MorphologyParameters> parameters)
{
    using P = MorphologyParameters;
    return stagedEditor(std::move(key), 52, 1, EditorEnvironment{},
                        [source = std::move(parameters)](const EditorEnvironment& environment) -> QWidget* {
                            EditorPanel* panel = EditorRows::makePanel(source);
                            const auto binding = EditorRows::echoing(source, panel);
                            EditorRows::addSliders<P>(
                                panel, binding,
                                {{"effects.param.radius", "Radius", &P::radius, 1, 100, morphologyPixels, 0, 1, 1}},
                                environment);
                            const std::function<QString(MorphologyShape)> label = [](MorphologyShape shape) {
                                return shape == MorphologyShape::squareness
                                           ? EditorRows::text("effects.morphology.squareness", "Squareness")
                                           : EditorRows::text("effects.morphology.roundness", "Roundness");
                            };
                            panel->addRow(textPicker<P, MorphologyShape>(
                                panel, binding, &P::shape, EditorRows::text("effects.morphology.preserve", "Preserve"),
                                {MorphologyShape::roundness, MorphologyShape::squareness}, label,
                                [](const std::string& shape) {
                                    return shape == "squareness" ? MorphologyShape::squareness
                                                                 : MorphologyShape::roundness;
                                },
                                [](MorphologyShape shape) {
                                    return std::string(shape == MorphologyShape::squareness ? "squareness"
                                                                                            : "roundness");
                                }));
                            return panel;
                        });
}
} // namespace

QWidget* HighPassFilter::makeEditor(ParameterBinding<HighPassParameters> parameters,
                                    std::shared_ptr<core::EditorContext>)
{
    using P = HighPassParameters;
    return sliderEditor<P>(std::move(parameters), "effects.highPass", 22, 1,
                           {{"effects.param.radius", "Radius", &P::radius, 0.1, 250, morphologyPixels, 1, 3, 1}});
}

QWidget* MedianFilter::makeEditor(ParameterBinding<MedianParameters> parameters, std::shared_ptr<core::EditorContext>)
{
    using P = MedianParameters;
    return sliderEditor<P>(std::move(parameters), "effects.median", 22, 1,
                           {{"effects.param.radius", "Radius", &P::radius, 1, 10, morphologyPixels, 0, 2, 1}});
}

QWidget* MaximumFilter::makeEditor(ParameterBinding<MorphologyParameters> parameters,
                                   std::shared_ptr<core::EditorContext>)
{
    return morphologyEditor("effects.maximum", std::move(parameters));
}

QWidget* MinimumFilter::makeEditor(ParameterBinding<MorphologyParameters> parameters,
                                   std::shared_ptr<core::EditorContext>)
{
    return morphologyEditor("effects.minimum", std::move(parameters));
}

QWidget* RadialBlurFilter::makeEditor(ParameterBinding<RadialBlurParameters> parameters,
                                      std::shared_ptr<core::EditorContext>)
{
    using P = RadialBlurParameters;
    return stagedEditor(
        "effects.radialBlur", 150, 3, EditorEnvironment{},
        [source = std::move(parameters)](const EditorEnvironment& environment) -> QWidget* {
            EditorPanel* panel = EditorRows::makePanel(source);
            const auto binding = EditorRows::echoing(source, panel);
            const QString percent = QStringLiteral("%");
            EditorRows::addSliders<P>(
                panel, binding,
                {{"effects.param.amount", "Amount", &P::amount, 1, 100, morphologyPixels, 0, 10, 1},
                 {"effects.radialBlur.centerX", "Center X", &P::centerX, 0, 100, percent, 0, 50, 2},
                 {"effects.radialBlur.centerY", "Center Y", &P::centerY, 0, 100, percent, 0, 50, 3}},
                environment);
            const std::function<QString(RadialBlurMethod)> methodLabel = [](RadialBlurMethod method) {
                return method == RadialBlurMethod::zoom ? EditorRows::text("effects.radialBlur.zoom", "Zoom")
                                                        : EditorRows::text("effects.radialBlur.spin", "Spin");
            };
            EffectPicker* method = textPicker<P, RadialBlurMethod>(
                panel, binding, &P::method, EditorRows::text("effects.radialBlur.method", "Method"),
                {allRadialBlurMethods.begin(), allRadialBlurMethods.end()}, methodLabel,
                [](const std::string& raw) {
                    return raw == rawValue(RadialBlurMethod::zoom) ? RadialBlurMethod::zoom : RadialBlurMethod::spin;
                },
                [](RadialBlurMethod value) { return std::string(rawValue(value)); });
            const std::function<QString(RadialBlurQuality)> qualityLabel = [](RadialBlurQuality quality) {
                return QString::fromStdString(title(quality).resolved());
            };
            EffectPicker* quality = textPicker<P, RadialBlurQuality>(
                panel, binding, &P::quality, EditorRows::text("effects.radialBlur.quality", "Quality"),
                {allRadialBlurQualities.begin(), allRadialBlurQualities.end()}, qualityLabel,
                [](const std::string& raw) {
                    if (raw == rawValue(RadialBlurQuality::draft)) return RadialBlurQuality::draft;
                    if (raw == rawValue(RadialBlurQuality::best)) return RadialBlurQuality::best;
                    return RadialBlurQuality::good;
                },
                [](RadialBlurQuality value) { return std::string(rawValue(value)); });
            panel->addHeadRow({method, quality});
            return panel;
        });
}

} // namespace tavrin::effects
