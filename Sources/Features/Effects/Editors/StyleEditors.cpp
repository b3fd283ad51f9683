// The editors of the four layer styles. Each shows its colours in the
// document's colour profile, has a head row of colour well (or stroke
// position) and blend menu, then its sliders; the drop shadow's editor leaves
// `knocksOutLayer` as the record holds it (its switch lives in the blending
// options of the layer style window).
#include "Features/Effects/Editors/StyleEditors.h"

#include "Features/Effects/Editors/EffectControls.h"
#include "Features/Effects/Editors/Internal/EditorRows.h"
#include "Features/Effects/Styles/LayerStyles.h"
#include "Features/Effects/Styles/StyleCI.h"

#include "Core/Extensibility/Contexts.h"

#include <QComboBox>

namespace tavrin::effects {

namespace {
const QString stylePercent = QStringLiteral("%");
const QString stylePixels = QStringLiteral("px");
const QString styleDegrees = QStringLiteral("\u00B0");

template <class P>
EffectColorWell* styleColorWell(EditorPanel* panel, const ParameterBinding<P>& binding,
                                const core::ColorProfile& profile)
{
    ui::DocumentColors::ColorBinding color{[binding] { return binding.get().color; },
                                           [binding](core::RGBAColor value) {
                                               P record = binding.get();
                                               record.color = value;
                                               binding.set(std::move(record));
                                           }};
    auto* well =
        new EffectColorWell(EditorRows::text("effects.param.color", "Color"), std::move(color), profile, panel);
    panel->addRefresh([well] { well->refresh(); });
    return well;
}

template <class P>
EffectPicker* styleBlendMenu(EditorPanel* panel, const ParameterBinding<P>& binding)
{
    EffectPicker* picker = StyleBlendModePicker::make([binding] { return binding.get().blendMode; },
                                                      [binding](core::LayerBlendMode mode) {
                                                          P record = binding.get();
                                                          record.blendMode = mode;
                                                          binding.set(std::move(record));
                                                      });
    picker->setParent(panel);
    panel->addRefresh([picker] { picker->refresh(); });
    return picker;
}

/// The frame every style editor shares: colours in the document's profile, staged under the style's identifier.
template <class P>
QWidget* styleEditor(ParameterBinding<P> parameters, const std::shared_ptr<core::EditorContext>& context,
                     std::string key, double estimatedHeight, std::int64_t stages,
                     std::function<void(EditorPanel*, const ParameterBinding<P>&, const EditorEnvironment&)> rows)
{
    const EditorEnvironment environment =
        EditorEnvironment{}.withDocumentColorProfile(context ? context->document() : nullptr);
    return stagedEditor(std::move(key), estimatedHeight, stages, environment,
                        [source = std::move(parameters), rows = std::move(rows)](
                            const EditorEnvironment& environment) -> QWidget* {
                            EditorPanel* panel = EditorRows::makePanel(source);
                            const auto binding = EditorRows::echoing(source, panel);
                            rows(panel, binding, environment);
                            return panel;
                        });
}
} // namespace

EffectPicker* StyleBlendModePicker::make(std::function<core::LayerBlendMode()> mode,
                                         std::function<void(core::LayerBlendMode)> choose)
{
    const std::function<QString(core::LayerBlendMode)> label = [](core::LayerBlendMode m) {
        return QString::fromStdString(core::title(m).resolved());
    };
    // The label's text lives in the table alone.
    EffectPicker* picker = makePicker<core::LayerBlendMode>(
        QString::fromStdString(EditorRows::localizedByKey("effects.style.blendMode")), StyleCI::supportedBlendModes(),
        label, [mode = std::move(mode)]() -> std::optional<core::LayerBlendMode> { return mode(); },
        std::move(choose));
    picker->menu()->setAccessibleName(EditorRows::text("effects.style.blendMode", "Blend Mode"));
    return picker;
}

QWidget* DropShadowStyle::makeEditor(ParameterBinding<DropShadowParameters> parameters,
                                     std::shared_ptr<core::EditorContext> context)
{
    using P = DropShadowParameters;
    return styleEditor<P>(
        std::move(parameters), context, "effects.style.dropShadow", 200, 5,
        [](EditorPanel* panel, const ParameterBinding<P>& binding, const EditorEnvironment& environment) {
            panel->addHeadRow({styleColorWell(panel, binding, environment.profile), styleBlendMenu(panel, binding)});
            EditorRows::addSliders<P>(
                panel, binding,
                {{"effects.param.opacity", "Opacity", &P::opacity, 0, 100, stylePercent, 0, 75, 1},
                 {"effects.param.angle", "Angle", &P::angle, 0, 360, styleDegrees, 0, 120, 2},
                 {"effects.param.distance", "Distance", &P::distance, 0, 250, stylePixels, 0, 5, 3},
                 {"effects.param.spread", "Spread", &P::spread, 0, 100, stylePercent, 0, 0, 4},
                 {"effects.param.size", "Size", &P::size, 0, 250, stylePixels, 0, 5, 5}},
                environment);
        });
}

QWidget* OuterGlowStyle::makeEditor(ParameterBinding<OuterGlowParameters> parameters,
                                    std::shared_ptr<core::EditorContext> context)
{
    using P = OuterGlowParameters;
    return styleEditor<P>(
        std::move(parameters), context, "effects.style.outerGlow", 150, 3,
        [](EditorPanel* panel, const ParameterBinding<P>& binding, const EditorEnvironment& environment) {
            panel->addHeadRow({styleColorWell(panel, binding, environment.profile), styleBlendMenu(panel, binding)});
            EditorRows::addSliders<P>(panel, binding,
                                      {{"effects.param.opacity", "Opacity", &P::opacity, 0, 100, stylePercent, 0, 75, 1},
                                       {"effects.param.spread", "Spread", &P::spread, 0, 100, stylePercent, 0, 0, 2},
                                       {"effects.param.size", "Size", &P::size, 0, 250, stylePixels, 0, 8, 3}},
                                      environment);
        });
}

QWidget* StrokeLayerStyle::makeEditor(ParameterBinding<StrokeStyleParameters> parameters,
                                      std::shared_ptr<core::EditorContext> context)
{
    using P = StrokeStyleParameters;
    return styleEditor<P>(
        std::move(parameters), context, "effects.style.stroke", 140, 2,
        [](EditorPanel* panel, const ParameterBinding<P>& binding, const EditorEnvironment& environment) {
            const std::function<QString(StrokePosition)> label = [](StrokePosition position) {
                return QString::fromStdString(title(position).resolved());
            };
            // Any text but "inside" and "center" shows as outside and stays stored until a choice.
            EffectPicker* position = makePicker<StrokePosition>(
                EditorRows::text("effects.style.stroke.position", "Position"),
                {StrokePosition::outside, StrokePosition::inside, StrokePosition::center}, label,
                [binding]() -> std::optional<StrokePosition> {
                    const std::string& raw = binding.get().position;
                    if (raw == rawValue(StrokePosition::center)) return StrokePosition::center;
                    if (raw == rawValue(StrokePosition::inside)) return StrokePosition::inside;
                    return StrokePosition::outside;
                },
                [binding](StrokePosition chosen) {
                    P record = binding.get();
                    record.position = std::string(rawValue(chosen));
                    binding.set(std::move(record));
                });
            position->setParent(panel);
            panel->addRefresh([position] { position->refresh(); });
            panel->addHeadRow({position, styleBlendMenu(panel, binding)});
            panel->addRow(styleColorWell(panel, binding, environment.profile));
            // The size starts at 1: a stroke is never thinner than one pixel.
            EditorRows::addSliders<P>(panel, binding,
                                      {{"effects.param.size", "Size", &P::size, 1, 250, stylePixels, 0, 3, 1},
                                       {"effects.param.opacity", "Opacity", &P::opacity, 0, 100, stylePercent, 0, 100, 2}},
                                      environment);
        });
}

QWidget* ColorOverlayStyle::makeEditor(ParameterBinding<ColorOverlayParameters> parameters,
                                       std::shared_ptr<core::EditorContext> context)
{
    using P = ColorOverlayParameters;
    return styleEditor<P>(
        std::move(parameters), context, "effects.style.colorOverlay", 80, 1,
        [](EditorPanel* panel, const ParameterBinding<P>& binding, const EditorEnvironment& environment) {
            panel->addHeadRow({styleColorWell(panel, binding, environment.profile), styleBlendMenu(panel, binding)});
            EditorRows::addSliders<P>(
                panel, binding, {{"effects.param.opacity", "Opacity", &P::opacity, 0, 100, stylePercent, 0, 100, 1}},
                environment);
        });
}

} // namespace tavrin::effects
