#pragma once
// How the editors of the effects library are put together from rows: a slider
// row declared as a line of a table, a switch bound to one Boolean of the
// record, and the staged frame around a panel that follows the record.
//
// Thread safety: main thread only.
#include "Features/Effects/Editors/EditorBinding.h"
#include "Features/Effects/Editors/EditorSupport.h"
#include "Features/Effects/Editors/EffectSlider.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"

#include <QCheckBox>
#include <QPointer>
#include <QSignalBlocker>

#include <string>
#include <vector>

namespace tavrin::effects::EditorRows {

/// One slider of an editor, as the editors' tables give it.
template <class P>
struct Slider {
    const char* key;
    const char* english;
    double P::*field;
    double lower;
    double upper;
    QString unit;
    int fractionDigits;
    double defaultValue;
    std::int64_t stage;
    SliderScale scale = SliderScale::linear;
    bool fixedFractionDigits = false;
};

/// A text of the table "Effects" looked up by key alone: its wording lives only in the table.
inline std::string localizedByKey(const char* key) { return EffectsStrings::s(key, key); }

inline QString text(const char* key, const char* english)
{
    return QString::fromStdString(EffectsStrings::s(key, english));
}

/// Adds the slider to the grid and keeps it in step with the record.
template <class P>
EffectSlider* addSlider(EditorPanel* panel, EffectGrid* grid, const ParameterBinding<P>& binding,
                        const Slider<P>& row, const EditorEnvironment& environment)
{
    EffectSliderSpec spec;
    spec.title = text(row.key, row.english);
    spec.value = fieldBinding(binding, row.field);
    spec.range = spec.limit = {row.lower, row.upper};
    spec.unit = row.unit;
    spec.fractionDigits = row.fractionDigits;
    spec.fixedFractionDigits = row.fixedFractionDigits;
    spec.defaultValue = row.defaultValue;
    spec.scale = row.scale;
    spec.stage = row.stage;
    EffectSlider* slider = grid->addSlider(std::move(spec), environment);
    panel->addRefresh([slider] { slider->refresh(); });
    return slider;
}

/// A grid of sliders in table order.
template <class P>
EffectGrid* addSliders(EditorPanel* panel, const ParameterBinding<P>& binding, const std::vector<Slider<P>>& rows,
                       const EditorEnvironment& environment)
{
    auto* grid = new EffectGrid(panel);
    for (const auto& row : rows) addSlider(panel, grid, binding, row, environment);
    panel->addRow(grid);
    return grid;
}

/// A switch bound to one Boolean of the record; the text is looked up by key alone.
template <class P>
QCheckBox* makeToggle(EditorPanel* panel, const ParameterBinding<P>& binding, bool P::*field, const char* key)
{
    auto* toggle = new QCheckBox(QString::fromStdString(localizedByKey(key)), panel);
    QObject::connect(toggle, &QCheckBox::toggled, toggle, [binding, field](bool on) {
        P record = binding.get();
        if (record.*field == on) return;
        record.*field = on;
        binding.set(std::move(record));
    });
    panel->addRefresh([toggle, binding, field] {
        const QSignalBlocker block(toggle);
        toggle->setChecked(binding.get().*field);
    });
    return toggle;
}

/// The editor panel of a binding: it follows the record's reported changes.
template <class P>
EditorPanel* makePanel(const ParameterBinding<P>& binding)
{
    auto* panel = new EditorPanel;
    panel->watch(binding.observe);
    return panel;
}

/// The binding the panel's controls write through. A host that reports no
/// changes gets each write echoed to the panel, so the editor shows what its
/// own controls wrote (a switch that shows rows, a field that follows its slider).
template <class P>
ParameterBinding<P> echoing(const ParameterBinding<P>& source, EditorPanel* panel)
{
    if (source.observe) return source;
    ParameterBinding<P> binding = source;
    binding.set = [set = source.set, guard = QPointer<EditorPanel>(panel)](P value) {
        set(std::move(value));
        if (guard) guard->refresh();
    };
    return binding;
}

/// The staged editor of a panel of sliders only.
template <class P>
QWidget* sliderEditor(ParameterBinding<P> binding, std::string key, double estimatedHeight, std::int64_t stages,
                      std::vector<Slider<P>> rows)
{
    return stagedEditor(std::move(key), estimatedHeight, stages, EditorEnvironment{},
                        [source = binding, rows = std::move(rows)](const EditorEnvironment& environment) -> QWidget* {
                            EditorPanel* panel = makePanel(source);
                            const auto binding = echoing(source, panel);
                            addSliders(panel, binding, rows, environment);
                            return panel;
                        });
}

} // namespace tavrin::effects::EditorRows
