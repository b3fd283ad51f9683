// The editors of Color Balance, Selective Color, Channel Mixer and Photo
// Filter. The first three edit one band of their record at a time; which band
// is state of the editor alone (it starts afresh with every editor), and the
// sliders always read and write the band chosen now, leaving every other band
// as it is.
#include "Features/Effects/Editors/ColorEditors.h"

#include "Core/Extensibility/Contexts.h"
#include "Features/Effects/Adjustments/ColorBalanceAdjustment.h"
#include "Features/Effects/Adjustments/PhotoFilterAdjustment.h"
#include "Features/Effects/Editors/EffectControls.h"
#include "Features/Effects/Editors/Internal/EditorRows.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>

#include <memory>

namespace tavrin::effects {

// ---------------------------------------------------------------- output channel

std::string_view rawValue(ChannelMixerOutput output)
{
    switch (output) {
    case ChannelMixerOutput::red: return "red";
    case ChannelMixerOutput::green: return "green";
    case ChannelMixerOutput::blue: return "blue";
    }
    return "red";
}

std::optional<ChannelMixerOutput> channelMixerOutput(std::string_view raw)
{
    for (ChannelMixerOutput output : channelMixerOutputs)
        if (rawValue(output) == raw) return output;
    return std::nullopt;
}

core::LocalizedString title(ChannelMixerOutput output)
{
    switch (output) {
    case ChannelMixerOutput::red: return EffectsStrings::r("effects.param.red", "Red");
    case ChannelMixerOutput::green: return EffectsStrings::r("effects.param.green", "Green");
    case ChannelMixerOutput::blue: return EffectsStrings::r("effects.param.blue", "Blue");
    }
    return EffectsStrings::r("effects.param.red", "Red");
}

ChannelMixerBand& band(ChannelMixerParameters& parameters, ChannelMixerOutput output)
{
    switch (output) {
    case ChannelMixerOutput::red: return parameters.red;
    case ChannelMixerOutput::green: return parameters.green;
    case ChannelMixerOutput::blue: return parameters.blue;
    }
    return parameters.red;
}

const ChannelMixerBand& band(const ChannelMixerParameters& parameters, ChannelMixerOutput output)
{
    return band(const_cast<ChannelMixerParameters&>(parameters), output);
}

namespace {

const QString colorEditorsPercent = QStringLiteral("%");

/// One slider row of a band, as the tables of these editors give it.
struct ColorEditorsRow {
    const char* key;
    const char* english;
    double lower;
    double upper;
    QString unit;
    double defaultValue;
    std::int64_t stage;
};

/// A slider on a value reached through `value`, re-read with the panel.
EffectSlider* colorEditorsSlider(EditorPanel* panel, EffectGrid* grid, ui::DoubleBinding value,
                                 const ColorEditorsRow& row, const EditorEnvironment& environment)
{
    EffectSliderSpec spec;
    spec.title = EditorRows::text(row.key, row.english);
    spec.value = std::move(value);
    spec.range = spec.limit = {row.lower, row.upper};
    spec.unit = row.unit;
    spec.defaultValue = row.defaultValue;
    spec.stage = row.stage;
    EffectSlider* slider = grid->addSlider(std::move(spec), environment);
    panel->addRefresh([slider] { slider->refresh(); });
    return slider;
}

/// A binding of one field of the band that `select` picks in the record now.
template <class P, class Band, class Select>
ui::DoubleBinding colorEditorsBandField(const ParameterBinding<P>& binding, Select select, double Band::*field)
{
    return {[binding, select, field] {
                const P record = binding.get();
                return select(const_cast<P&>(record)).*field;
            },
            [binding, select, field](double value) {
                P record = binding.get();
                select(record).*field = value;
                binding.set(std::move(record));
            }};
}

} // namespace

// ---------------------------------------------------------------- Color Balance

QWidget* ColorBalanceAdjustment::makeEditor(ParameterBinding<ColorBalanceParameters> parameters,
                                            std::shared_ptr<core::EditorContext>)
{
    using P = ColorBalanceParameters;
    return stagedEditor(
        "effects.colorBalance", 150, 3, EditorEnvironment{},
        [source = std::move(parameters)](const EditorEnvironment& environment) -> QWidget* {
            EditorPanel* panel = EditorRows::makePanel(source);
            const auto binding = EditorRows::echoing(source, panel);
            auto range = std::make_shared<ColorBalanceRange>(ColorBalanceRange::midtones);

            // The tone range as a segmented row of exclusive buttons.
            auto* segments = new QWidget(panel);
            segments->setObjectName("toneRange");
            segments->setAccessibleName(EditorRows::text("effects.colorBalance.range", "Tone Range"));
            auto* row = new QHBoxLayout(segments);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            auto* group = new QButtonGroup(segments);
            group->setExclusive(true);
            for (std::size_t i = 0; i < colorBalanceRanges.size(); ++i) {
                auto* button = new QToolButton(segments);
                button->setText(QString::fromStdString(title(colorBalanceRanges[i]).resolved()));
                button->setCheckable(true);
                button->setChecked(colorBalanceRanges[i] == *range);
                group->addButton(button, int(i));
                row->addWidget(button);
            }
            panel->addRow(segments);

            const auto select = [range](P& record) -> ColorBalanceBand& { return record[*range]; };
            auto* grid = new EffectGrid(panel);
            const ColorEditorsRow rows[] = {{"effects.param.cyanRed", "Cyan / Red", -100, 100, {}, 0, 1},
                                            {"effects.param.magentaGreen", "Magenta / Green", -100, 100, {}, 0, 2},
                                            {"effects.param.yellowBlue", "Yellow / Blue", -100, 100, {}, 0, 3}};
            double ColorBalanceBand::*const fields[] = {&ColorBalanceBand::cyanRed, &ColorBalanceBand::magentaGreen,
                                                        &ColorBalanceBand::yellowBlue};
            for (std::size_t i = 0; i < 3; ++i)
                colorEditorsSlider(panel, grid, colorEditorsBandField<P, ColorBalanceBand>(binding, select, fields[i]),
                                   rows[i], environment);
            grid->addSpanningRow(EditorRows::makeToggle(panel, binding, &P::preserveLuminosity,
                                                        "effects.param.preserveLuminosity"));
            panel->addRow(grid);

            QObject::connect(group, &QButtonGroup::idClicked, panel, [range, panel](int id) {
                if (id < 0 || std::size_t(id) >= colorBalanceRanges.size()) return;
                *range = colorBalanceRanges[std::size_t(id)];
                panel->refresh();
            });
            return panel;
        });
}

// ---------------------------------------------------------------- Selective Color

QWidget* SelectiveColorAdjustment::makeEditor(ParameterBinding<SelectiveColorParameters> parameters,
                                              std::shared_ptr<core::EditorContext>)
{
    using P = SelectiveColorParameters;
    return stagedEditor(
        "effects.selectiveColor", 190, 4, EditorEnvironment{},
        [source = std::move(parameters)](const EditorEnvironment& environment) -> QWidget* {
            EditorPanel* panel = EditorRows::makePanel(source);
            const auto binding = EditorRows::echoing(source, panel);
            auto range = std::make_shared<SelectiveColorRange>(SelectiveColorRange::reds);

            const std::vector<SelectiveColorRange> ranges(selectiveColorRanges.begin(), selectiveColorRanges.end());
            const std::function<QString(SelectiveColorRange)> label = [](SelectiveColorRange r) {
                return QString::fromStdString(title(r).resolved());
            };
            EffectPicker* picker = makePicker<SelectiveColorRange>(
                EditorRows::text("effects.selective.colors", "Colors"), ranges, label,
                [range]() -> std::optional<SelectiveColorRange> { return *range; },
                [range, panel](SelectiveColorRange chosen) {
                    *range = chosen;
                    panel->refresh();
                });
            picker->setParent(panel);
            panel->addRow(picker);

            const auto select = [range](P& record) -> SelectiveColorBand& { return record[*range]; };
            auto* grid = new EffectGrid(panel);
            const ColorEditorsRow rows[] = {{"effects.param.cyan", "Cyan", -100, 100, colorEditorsPercent, 0, 1},
                                            {"effects.param.magenta", "Magenta", -100, 100, colorEditorsPercent, 0, 2},
                                            {"effects.param.yellow", "Yellow", -100, 100, colorEditorsPercent, 0, 3},
                                            {"effects.param.black", "Black", -100, 100, colorEditorsPercent, 0, 4}};
            double SelectiveColorBand::*const fields[] = {&SelectiveColorBand::cyan, &SelectiveColorBand::magenta,
                                                          &SelectiveColorBand::yellow, &SelectiveColorBand::black};
            for (std::size_t i = 0; i < 4; ++i)
                colorEditorsSlider(panel, grid,
                                   colorEditorsBandField<P, SelectiveColorBand>(binding, select, fields[i]), rows[i],
                                   environment);
            panel->addRow(grid);

            // The method as a radio group; its visible label's text lives in the table alone.
            auto* method = new QWidget(panel);
            method->setObjectName("method");
            method->setAccessibleName(EditorRows::text("effects.selective.method", "Method"));
            auto* methodRow = new QHBoxLayout(method);
            methodRow->setContentsMargins(0, 0, 0, 0);
            methodRow->addWidget(
                new QLabel(QString::fromStdString(EditorRows::localizedByKey("effects.selective.method")), method));
            auto* relative = new QRadioButton(
                QString::fromStdString(EditorRows::localizedByKey("effects.selective.relative")), method);
            auto* absolute = new QRadioButton(
                QString::fromStdString(EditorRows::localizedByKey("effects.selective.absolute")), method);
            auto* methods = new QButtonGroup(method);
            methods->addButton(relative, 0);
            methods->addButton(absolute, 1);
            methodRow->addWidget(relative);
            methodRow->addWidget(absolute);
            methodRow->addStretch();
            QObject::connect(methods, &QButtonGroup::idClicked, method, [binding](int id) {
                P record = binding.get();
                if (record.isAbsolute == (id == 1)) return;
                record.isAbsolute = id == 1;
                binding.set(std::move(record));
            });
            panel->addRefresh([binding, relative, absolute] {
                const bool isAbsolute = binding.get().isAbsolute;
                const QSignalBlocker blockRelative(relative);
                const QSignalBlocker blockAbsolute(absolute);
                (isAbsolute ? absolute : relative)->setChecked(true);
            });
            panel->addRow(method);
            return panel;
        });
}

// ---------------------------------------------------------------- Channel Mixer

QWidget* ChannelMixerAdjustment::makeEditor(ParameterBinding<ChannelMixerParameters> parameters,
                                            std::shared_ptr<core::EditorContext>)
{
    using P = ChannelMixerParameters;
    return stagedEditor(
        "effects.channelMixer", 190, 4, EditorEnvironment{},
        [source = std::move(parameters)](const EditorEnvironment& environment) -> QWidget* {
            EditorPanel* panel = EditorRows::makePanel(source);
            const auto binding = EditorRows::echoing(source, panel);
            auto output = std::make_shared<ChannelMixerOutput>(ChannelMixerOutput::red);

            const std::vector<ChannelMixerOutput> outputs(channelMixerOutputs.begin(), channelMixerOutputs.end());
            const std::function<QString(ChannelMixerOutput)> label = [](ChannelMixerOutput o) {
                return QString::fromStdString(title(o).resolved());
            };
            EffectPicker* picker = makePicker<ChannelMixerOutput>(
                EditorRows::text("effects.channelMixer.output", "Output Channel"), outputs, label,
                [output]() -> std::optional<ChannelMixerOutput> { return *output; },
                [output, panel](ChannelMixerOutput chosen) {
                    *output = chosen;
                    panel->refresh();
                });
            picker->setParent(panel);
            panel->addRow(picker);

            // In monochrome the sliders edit the grey mix; the choice is made
            // on every read and write, from the record as it is then.
            const auto select = [output](P& record) -> ChannelMixerBand& {
                return record.monochrome ? record.gray : band(record, *output);
            };
            auto* grid = new EffectGrid(panel);
            const ColorEditorsRow rows[] = {{"effects.param.red", "Red", -200, 200, colorEditorsPercent, 0, 1},
                                            {"effects.param.green", "Green", -200, 200, colorEditorsPercent, 0, 2},
                                            {"effects.param.blue", "Blue", -200, 200, colorEditorsPercent, 0, 3},
                                            {"effects.param.constant", "Constant", -200, 200, colorEditorsPercent, 0, 4}};
            double ChannelMixerBand::*const fields[] = {&ChannelMixerBand::red, &ChannelMixerBand::green,
                                                        &ChannelMixerBand::blue, &ChannelMixerBand::constant};
            for (std::size_t i = 0; i < 4; ++i)
                colorEditorsSlider(panel, grid, colorEditorsBandField<P, ChannelMixerBand>(binding, select, fields[i]),
                                   rows[i], environment);
            panel->addRow(grid);
            panel->addRow(EditorRows::makeToggle(panel, binding, &P::monochrome, "effects.channelMixer.monochrome"));
            panel->addRefresh([picker, binding] {
                picker->refresh();
                picker->setVisible(!binding.get().monochrome);
            });
            return panel;
        });
}

// ---------------------------------------------------------------- Photo Filter

QWidget* PhotoFilterAdjustment::makeEditor(ParameterBinding<PhotoFilterParameters> parameters,
                                           std::shared_ptr<core::EditorContext> context)
{
    using P = PhotoFilterParameters;
    const EditorEnvironment documentEnvironment =
        EditorEnvironment{}.withDocumentColorProfile(context ? context->document() : nullptr);
    return stagedEditor(
        "effects.photoFilter", 110, 2, documentEnvironment,
        [source = std::move(parameters)](const EditorEnvironment& environment) -> QWidget* {
            EditorPanel* panel = EditorRows::makePanel(source);
            const auto binding = EditorRows::echoing(source, panel);

            const std::vector<PhotoFilterPreset> presets(photoFilterPresets.begin(), photoFilterPresets.end());
            const std::function<QString(PhotoFilterPreset)> label = [](PhotoFilterPreset preset) {
                return QString::fromStdString(title(preset).resolved());
            };
            // A stored preset the program does not know shows as the first
            // filter and stays stored until the user chooses one.
            EffectPicker* picker = makePicker<PhotoFilterPreset>(
                EditorRows::text("effects.photoFilter.filter", "Filter"), presets, label,
                [binding]() -> std::optional<PhotoFilterPreset> {
                    return photoFilterPreset(binding.get().preset).value_or(PhotoFilterPreset::warming85);
                },
                [binding](PhotoFilterPreset chosen) {
                    P record = binding.get();
                    const std::string raw(rawValue(chosen));
                    if (record.preset == raw) return;
                    record.preset = raw;
                    binding.set(std::move(record));
                });
            picker->setParent(panel);
            panel->addRow(picker);

            ui::DocumentColors::ColorBinding color{[binding] { return binding.get().customColor; },
                                                   [binding](core::RGBAColor value) {
                                                       P record = binding.get();
                                                       record.customColor = value;
                                                       binding.set(std::move(record));
                                                   }};
            auto* well = new EffectColorWell(EditorRows::text("effects.param.color", "Color"), std::move(color),
                                             environment.profile, panel);
            panel->addRow(well);

            auto* grid = new EffectGrid(panel);
            EditorRows::addSlider<P>(panel, grid, binding,
                                     {"effects.param.density", "Density", &P::density, 1, 100, colorEditorsPercent, 0,
                                      25, 2},
                                     environment);
            grid->addSpanningRow(EditorRows::makeToggle(panel, binding, &P::preserveLuminosity,
                                                        "effects.param.preserveLuminosity"));
            panel->addRow(grid);
            panel->addRefresh([picker, well, binding] {
                picker->refresh();
                well->refresh();
                well->setVisible(binding.get().preset == rawValue(PhotoFilterPreset::custom));
            });
            return panel;
        });
}

} // namespace tavrin::effects
