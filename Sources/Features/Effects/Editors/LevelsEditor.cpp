// The Levels editor: channel and Auto, the channel's histogram with its three
// markers, five sliders whose input limits follow each other, three pipettes
// and the channel's reset. Pipette picks and Auto runs that end after the
// editor has closed write nothing.
#include "Features/Effects/Editors/LevelsEditor.h"

#include "Core/Compositing/CompositeSource.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Storage/PixelExport.h"
#include "Features/Effects/Editors/ChannelControls.h"
#include "Features/Effects/Editors/EffectsSource.h"
#include "Features/Effects/Editors/Internal/EditorRows.h"
#include "UI/Widgets/SystemSymbols.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace tavrin::effects {

// ---------------------------------------------------------------- arithmetic

ui::DoubleBinding LevelsEditor::inputBinding(const ParameterBinding<LevelsParameters>& parameters,
                                             std::function<ToneChannel()> channel, bool white)
{
    return {[parameters, channel, white] {
                const LevelsChannel& c = parameters.get()[channel()];
                return white ? c.inputWhite : c.inputBlack;
            },
            [parameters, channel, white](double value) {
                LevelsParameters record = parameters.get();
                LevelsChannel& c = record[channel()];
                const LevelsChannel next = white ? c.settingInputWhite(value) : c.settingInputBlack(value);
                if (next == c) return;
                c = next;
                parameters.set(std::move(record));
            }};
}

ui::DoubleRange LevelsEditor::inputBlackLimit(const LevelsChannel& channel)
{
    const double upper = std::isfinite(channel.inputWhite) ? std::clamp(channel.inputWhite - 2, 0.0, 253.0) : 253.0;
    return {0, upper};
}

ui::DoubleRange LevelsEditor::inputWhiteLimit(const LevelsChannel& channel)
{
    const double lower = std::isfinite(channel.inputBlack) ? std::clamp(channel.inputBlack + 2, 2.0, 255.0) : 2.0;
    return {lower, 255};
}

std::vector<double> LevelsEditor::markers(const LevelsChannel& channel)
{
    const double b = channel.inputBlack / 255.0;
    const double w = channel.inputWhite / 255.0;
    const double g = std::isnan(channel.gamma) ? 1.0 : std::clamp(channel.gamma, 0.1, 9.99);
    return {b, b + (w - b) * std::pow(2.0, -g), w};
}

// ---------------------------------------------------------------- editor

namespace {

struct LevelsEditorState {
    ToneChannel channel = ToneChannel::rgb;
    std::optional<core::Histogram> histogram;
    bool busy = false;
};

using LevelsPickOperation = LevelsParameters (*)(const LevelsParameters&, const core::RGBAColor&);

core::Task<void> levelsEditorPick(std::shared_ptr<core::EditorContext> context, ParameterBinding<LevelsParameters> binding,
                                  std::shared_ptr<LevelsEditorState> state, QPointer<EditorPanel> panel,
                                  LevelsPickOperation operation)
{
    core::DocumentEditing* document = context->document();
    const core::CompositeSource source =
        document ? EffectsSource::pipetteSource(document->state()) : core::CompositeSource::visible();
    const std::optional<core::RGBAColor> picked = co_await context->pickColorFromCanvas(source);
    state->busy = false;
    // A pick that ends after the editor has closed changes nothing.
    if (!panel) co_return;
    if (picked) binding.set(operation(binding.get(), *picked));
    panel->refresh();
}

core::Task<void> levelsEditorAuto(std::shared_ptr<core::EditorContext> context,
                                  ParameterBinding<LevelsParameters> binding, std::shared_ptr<LevelsEditorState> state,
                                  QPointer<EditorPanel> panel)
{
    core::DocumentEditing* document = context->document();
    if (!document) {
        state->busy = false;
        co_return;
    }
    const std::optional<LevelsParameters> levels = co_await EffectsSource::autoLevels(*document, binding.get());
    state->busy = false;
    if (!panel) co_return;
    if (levels) binding.set(*levels);
    panel->refresh();
}

QColor levelsEditorTint(ToneChannel channel, const QWidget* widget)
{
    switch (channel) {
    case ToneChannel::red: return QColor(255, 0, 0);
    case ToneChannel::green: return QColor(0, 255, 0);
    case ToneChannel::blue: return QColor(0, 0, 255);
    case ToneChannel::rgb: break;
    }
    return widget->palette().color(QPalette::WindowText);
}

std::optional<ChannelHistogramView::Bins> levelsEditorBins(const std::optional<core::Histogram>& histogram,
                                                           ToneChannel channel)
{
    if (!histogram) return std::nullopt;
    const core::Histogram::Counts& counts = channel == ToneChannel::red     ? histogram->red
                                            : channel == ToneChannel::green ? histogram->green
                                            : channel == ToneChannel::blue  ? histogram->blue
                                                                            : histogram->luminance;
    return ChannelHistogramView::Bins(counts.begin(), counts.end());
}

} // namespace

QWidget* LevelsAdjustment::makeEditor(ParameterBinding<LevelsParameters> parameters,
                                      std::shared_ptr<core::EditorContext> context)
{
    using P = LevelsParameters;
    return stagedEditor(
        "effects.levels", 360, 8, EditorEnvironment{},
        [source = std::move(parameters), context](const EditorEnvironment& environment) -> QWidget* {
            EditorPanel* panel = EditorRows::makePanel(source);
            const auto binding = EditorRows::echoing(source, panel);
            auto state = std::make_shared<LevelsEditorState>();
            const QPointer<EditorPanel> guard(panel);
            const auto channel = [state] { return state->channel; };
            const auto field = [binding, state](double LevelsChannel::*member) -> ui::DoubleBinding {
                return {[binding, state, member] { return binding.get()[state->channel].*member; },
                        [binding, state, member](double value) {
                            P record = binding.get();
                            record[state->channel].*member = value;
                            binding.set(std::move(record));
                        }};
            };

            // 1. Channel and Auto.
            panel->addRow(new DeferredPart("effects.levels.header", 7, 24, environment, [=]() -> QWidget* {
                auto* row = new QWidget;
                auto* layout = new QHBoxLayout(row);
                layout->setContentsMargins(0, 0, 0, 0);
                auto* picker = new ChannelPicker(channel, [state, guard](ToneChannel chosen) {
                    state->channel = chosen;
                    if (guard) guard->refresh();
                });
                layout->addWidget(picker);
                layout->addStretch();
                auto* autoButton =
                    new QPushButton(QString::fromStdString(EditorRows::localizedByKey("effects.levels.auto")));
                autoButton->setObjectName("levelsAuto");
                autoButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
                layout->addWidget(autoButton);
                QObject::connect(autoButton, &QPushButton::clicked, autoButton, [=] {
                    if (state->busy || !context || !context->document()) return;
                    state->busy = true;
                    guard->refresh();
                    core::startOnMain(levelsEditorAuto(context, binding, state, guard));
                });
                guard->addRefresh([=] {
                    picker->refresh();
                    autoButton->setEnabled(!state->busy && context && context->document());
                });
                return row;
            }));

            // 2. The channel's histogram.
            auto* histogram = new ChannelHistogramView(panel);
            histogram->setObjectName("levelsHistogram");
            histogram->setFixedHeight(90);
            panel->addRow(histogram);

            // 3. Input and output levels.
            auto* grid = new EffectGrid(panel);
            grid->addSpanningRow(new EditorSectionTitle(EditorRows::text("effects.levels.input", "Input Levels")));
            const auto addRow = [&](const char* key, const char* english, ui::DoubleBinding value,
                                    ui::DoubleRange range, int digits, bool fixed, double reset, SliderScale scale,
                                    std::optional<std::pair<const char*, const char*>> a11y, std::int64_t stage) {
                EffectSliderSpec spec;
                spec.title = EditorRows::text(key, english);
                spec.value = std::move(value);
                spec.range = spec.limit = range;
                spec.fractionDigits = digits;
                spec.fixedFractionDigits = fixed;
                spec.defaultValue = reset;
                spec.scale = scale;
                if (a11y) spec.accessibilityTitle = EditorRows::text(a11y->first, a11y->second);
                spec.stage = stage;
                EffectSlider* slider = grid->addSlider(std::move(spec), environment);
                panel->addRefresh([slider] { slider->refresh(); });
                return slider;
            };
            EffectSlider* inputBlack =
                addRow("effects.levels.black", "Black", LevelsEditor::inputBinding(binding, channel, false), {0, 253},
                       0, false, 0, SliderScale::linear,
                       std::pair{"effects.levels.a11y.inputBlack", "Input Black"}, 2);
            addRow("effects.levels.gamma", "Gamma", field(&LevelsChannel::gamma), {0.1, 9.99}, 2, true, 1,
                   SliderScale::logarithmic, std::nullopt, 3);
            EffectSlider* inputWhite =
                addRow("effects.levels.white", "White", LevelsEditor::inputBinding(binding, channel, true), {2, 255},
                       0, false, 255, SliderScale::linear,
                       std::pair{"effects.levels.a11y.inputWhite", "Input White"}, 4);
            grid->addSpanningRow(new EditorSectionTitle(EditorRows::text("effects.levels.output", "Output Levels")));
            addRow("effects.levels.black", "Black", field(&LevelsChannel::outputBlack), {0, 255}, 0, false, 0,
                   SliderScale::linear, std::pair{"effects.levels.a11y.outputBlack", "Output Black"}, 5);
            addRow("effects.levels.white", "White", field(&LevelsChannel::outputWhite), {0, 255}, 0, false, 255,
                   SliderScale::linear, std::pair{"effects.levels.a11y.outputWhite", "Output White"}, 6);
            panel->addRow(grid);

            // 4. Pipettes and reset.
            panel->addRow(new DeferredPart("effects.levels.pipettes", 8, 24, environment, [=]() -> QWidget* {
                auto* row = new QWidget;
                auto* layout = new QHBoxLayout(row);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setSpacing(6);
                const struct {
                    const char* symbol;
                    const char* key;
                    const char* english;
                    LevelsPickOperation operation;
                } pipettes[] = {
                    {"eyedropper", "effects.levels.pickBlack", "Set Black Point", &LevelsAdjustment::settingBlackPoint},
                    {"eyedropper.halffull", "effects.levels.pickGray", "Set Gray Point",
                     &LevelsAdjustment::settingGrayPoint},
                    {"eyedropper.full", "effects.levels.pickWhite", "Set White Point",
                     &LevelsAdjustment::settingWhitePoint}};
                std::vector<QToolButton*> buttons;
                for (const auto& pipette : pipettes) {
                    auto* button = new QToolButton(row);
                    button->setObjectName(pipette.key);
                    button->setIcon(ui::SystemSymbols::icon(pipette.symbol));
                    const QString title = EditorRows::text(pipette.key, pipette.english);
                    button->setToolTip(title);
                    button->setAccessibleName(title);
                    const LevelsPickOperation operation = pipette.operation;
                    QObject::connect(button, &QToolButton::clicked, button, [=] {
                        if (state->busy || !context) return;
                        state->busy = true;
                        guard->refresh();
                        core::startOnMain(levelsEditorPick(context, binding, state, guard, operation));
                    });
                    layout->addWidget(button);
                    buttons.push_back(button);
                }
                layout->addStretch();
                auto* reset =
                    new QPushButton(QString::fromStdString(EditorRows::localizedByKey("effects.channel.reset")), row);
                reset->setObjectName("levelsReset");
                reset->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
                layout->addWidget(reset);
                QObject::connect(reset, &QPushButton::clicked, reset, [binding, state] {
                    P record = binding.get();
                    if (record[state->channel] == LevelsChannel{}) return;
                    record[state->channel] = LevelsChannel{};
                    binding.set(std::move(record));
                });
                guard->addRefresh([=] {
                    for (QToolButton* button : buttons) button->setEnabled(!state->busy && context);
                    reset->setEnabled(!(binding.get()[state->channel] == LevelsChannel{}));
                });
                return row;
            }));

            panel->addRefresh([=] {
                const LevelsChannel shown = binding.get()[state->channel];
                histogram->setMarkers(LevelsEditor::markers(shown));
                histogram->setTint(levelsEditorTint(state->channel, histogram));
                histogram->setBins(levelsEditorBins(state->histogram, state->channel));
                inputBlack->setLimit(LevelsEditor::inputBlackLimit(shown));
                inputWhite->setLimit(LevelsEditor::inputWhiteLimit(shown));
            });
            fetchHistogramOnShow(panel, context, [state, guard](std::optional<core::Histogram> measured) {
                state->histogram = std::move(measured);
                if (guard) guard->refresh();
            });
            return panel;
        });
}

} // namespace tavrin::effects
