#pragma once
// The operations that put one bound control on an option bar: a pop-up menu,
// a percent field with a slider pop-over, a whole-number field with a
// stepper, a checkbox, an icon toggle, segments and the reset button.
// Included by OptionBarView.h only.
//
// Thread safety: main thread only.
#include "Features/Paint/UI/OptionBarView.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace tavrin::paint {

/// The pieces the builders share, whatever the options type.
namespace OptionBarParts {
/// An image-only, borderless small button showing a symbol, with a tool tip and spoken name.
QToolButton* symbolButton(const std::string& symbol, const QString& text);
/// The fraction a percent slider at `sliderPercent` stores: whole percent within the range.
double percentFromSlider(double sliderPercent, ui::DoubleRange range);
/// A slider over the range in tenths of a percent, at `percent`.
QSlider* percentSlider(double percent, ui::DoubleRange range, const QString& accessibilityName);
/// The slider's value in percent.
double sliderPercent(const QSlider* slider);
void setSliderPercent(QSlider* slider, double percent);
/// "%@ Slider" filled with the name.
QString sliderLabel(const QString& name);
/// "Reset Tool".
QString resetText();
/// The symbol's icon; an empty icon when the symbol is missing.
QIcon symbol(const std::string& name);
} // namespace OptionBarParts

/// Up and down arrows over a range of whole numbers, stepping by 1 without wrapping.
class StepperControl : public QWidget {
public:
    StepperControl(ui::DoubleRange range, QWidget* parent = nullptr);
    double value() const { return value_; }
    /// Shows a value (limited to the range) without reporting it.
    void setValue(double value);
    void stepUp();
    void stepDown();
    QSize sizeHint() const override;
    /// Called with the new value after a step the user made.
    std::function<void(double)> onChange;

private:
    void stepBy(double delta);
    ui::DoubleRange range_;
    double value_ = 0;
};

/// Segments of single selection made from images; −1 selects none.
class SegmentControl : public QWidget {
public:
    SegmentControl(const std::vector<std::pair<QString, QIcon>>& segments, QWidget* parent = nullptr);
    int selectedSegment() const;
    void setSelectedSegment(int index);
    QAbstractButton* segment(int index) const;
    int segmentCount() const { return int(buttons_.size()); }
    /// Called with the index the user chose.
    std::function<void(int)> onSelect;

private:
    std::vector<QAbstractButton*> buttons_;
};

template <class Options>
template <class V>
void OptionBarView<Options>::menu(const QString& title, V Options::*field,
                                  const std::vector<std::vector<MenuItem<V>>>& groups, Visibility visible)
{
    auto values = std::make_shared<std::vector<V>>();
    std::vector<std::vector<ui::LazyPopup::Item>> tagGroups;
    QStringList titles;
    for (const auto& group : groups) {
        std::vector<ui::LazyPopup::Item> tagged;
        for (const MenuItem<V>& item : group) {
            tagged.push_back({int(values->size()), item.title});
            values->push_back(item.value);
            titles << item.title;
        }
        tagGroups.push_back(std::move(tagged));
    }
    auto* popup = new ui::LazyPopup(std::move(tagGroups));
    QPointer<OptionBarView> bar(this);
    QObject::connect(popup, &ui::LazyPopup::tagChosen, this, [bar, values, field](int tag) {
        if (!bar || tag < 0 || tag >= int(values->size())) return;
        bar->assign(field, V((*values)[std::size_t(tag)]));
    });
    ui::OptionControls::axLabel(popup, title);
    const QSize size = ui::ControlMetrics::popup(titles);
    ui::OptionRowView* r = row(std::vector<QWidget*>{ui::OptionControls::label(title), popup}, {}, {{popup, size}});
    QPointer<ui::LazyPopup> weakPopup(popup);
    add(r, std::nullopt, std::move(visible), [weakPopup, values, field](const Options& v) {
        if (!weakPopup) return;
        const auto found = std::find(values->begin(), values->end(), v.*field);
        if (found != values->end()) weakPopup->select(int(found - values->begin()));
    });
}

template <class Options>
void OptionBarView<Options>::percent(const QString& title, const std::optional<QString>& accessibilityTitle,
                                     const QStringList& inputLabels, ui::DoubleRange range, double Options::*field,
                                     Visibility visible)
{
    const QString name = accessibilityTitle.value_or(title);
    QPointer<OptionBarView> bar(this);
    auto* numeric = new ui::NumericField(
        range, [bar, field] { return bar ? std::round(bar->value().*field * 100) : 0.0; },
        [bar, field](double p) {
            if (bar) bar->assign(field, p / 100);
        },
        [bar] {
            if (bar) bar->focusCanvas();
        },
        this);
    QStringList inputs{name};
    inputs << inputLabels;
    if (title != name) inputs << title;
    ui::OptionControls::axLabel(numeric->textField(), name, inputs);
    QLabel* percentSign = ui::OptionControls::label(QStringLiteral("%"));
    percentSign->setForegroundRole(QPalette::PlaceholderText);
    QToolButton* sliderButton = OptionBarParts::symbolButton("chevron.down", name);
    ui::OptionControls::axLabel(sliderButton, OptionBarParts::sliderLabel(name));
    auto slider = std::make_shared<QPointer<QSlider>>();
    const ui::DoubleRange limits = ui::NumberFieldLogic::sanitized(range);
    QPointer<QToolButton> weakButton(sliderButton);
    QObject::connect(sliderButton, &QToolButton::clicked, this, [bar, weakButton, slider, field, limits, name] {
        if (!bar || !weakButton) return;
        QSlider* s = OptionBarParts::percentSlider(bar->value().*field * 100, limits, name);
        QPointer<QSlider> weakSlider(s);
        QObject::connect(s, &QSlider::valueChanged, bar, [bar, weakSlider, field, limits] {
            if (!bar || !weakSlider) return;
            bar->assign(field, OptionBarParts::percentFromSlider(OptionBarParts::sliderPercent(weakSlider), limits));
        });
        *slider = s;
        OptionBarBase::present(s, 160, weakButton);
    });
    ui::OptionRowView* r = row(std::vector<QWidget*>{ui::OptionControls::label(title), numeric->textField(), percentSign, sliderButton},
                               {{numeric->textField(), 44}}, {{sliderButton, QSize(14, 18)}});
    QPointer<ui::NumericField> weakNumeric(numeric);
    add(r, std::nullopt, std::move(visible), [weakNumeric, slider, field](const Options& v) {
        if (weakNumeric) weakNumeric->refresh();
        if (QSlider* s = *slider) OptionBarParts::setSliderPercent(s, v.*field * 100);
    });
}

template <class Options>
void OptionBarView<Options>::integer(const QString& title, double Options::*field, ui::DoubleRange range)
{
    QPointer<OptionBarView> bar(this);
    auto* numeric = new ui::NumericField(
        range, [bar, field] { return bar ? std::round(bar->value().*field) : 0.0; },
        [bar, field](double n) {
            if (bar) bar->assign(field, n);
        },
        [bar] {
            if (bar) bar->focusCanvas();
        },
        this);
    ui::OptionControls::axLabel(numeric->textField(), title);
    auto* step = new StepperControl(range);
    ui::OptionControls::axLabel(step, title);
    QPointer<StepperControl> weakStep(step);
    step->onChange = [bar, field](double n) {
        if (bar) bar->assign(field, n);
    };
    ui::OptionRowView* r = row(std::vector<QWidget*>{ui::OptionControls::label(title), numeric->textField(), step},
                               {{numeric->textField(), 44}});
    QPointer<ui::NumericField> weakNumeric(numeric);
    add(r, std::nullopt, {}, [weakNumeric, weakStep, field](const Options& v) {
        if (weakNumeric) weakNumeric->refresh();
        if (weakStep) weakStep->setValue(v.*field);
    });
}

template <class Options>
void OptionBarView<Options>::checkbox(const QString& title, bool Options::*field, Visibility visible)
{
    auto* box = new QCheckBox(title);
    box->setFont(ui::OptionControls::smallFont());
    QPointer<OptionBarView> bar(this);
    QPointer<QCheckBox> weak(box);
    QObject::connect(box, &QCheckBox::clicked, this, [bar, weak, field] {
        if (bar && weak) bar->assign(field, weak->isChecked());
    });
    add(box, ui::ControlMetrics::checkbox(title), std::move(visible), [weak, field](const Options& v) {
        if (!weak) return;
        const QSignalBlocker blocker(weak);
        weak->setChecked(v.*field);
    });
}

template <class Options>
void OptionBarView<Options>::iconToggle(const std::string& symbol, const QString& title, bool Options::*field)
{
    auto* button = new OptionToggleButton;
    button->setIcon(OptionBarParts::symbol(symbol));
    button->setToolTip(title);
    ui::OptionControls::axLabel(button, title);
    QPointer<OptionBarView> bar(this);
    QPointer<OptionToggleButton> weak(button);
    QObject::connect(button, &QToolButton::clicked, this, [bar, weak, field] {
        if (!bar || !weak) return;
        const bool on = weak->isChecked();
        weak->showOn(on);
        bar->assign(field, on);
    });
    add(button, QSize(30, 24), {}, [weak, field](const Options& v) {
        if (weak) weak->showOn(v.*field);
    });
}

template <class Options>
template <class V>
void OptionBarView<Options>::segments(const QString& title, V Options::*field, const std::vector<SegmentItem<V>>& items)
{
    auto values = std::make_shared<std::vector<V>>();
    std::vector<std::pair<QString, QIcon>> shown;
    for (const SegmentItem<V>& item : items) {
        values->push_back(item.value);
        shown.emplace_back(item.title, item.image);
    }
    auto* control = new SegmentControl(shown);
    ui::OptionControls::axLabel(control, title);
    QPointer<OptionBarView> bar(this);
    control->onSelect = [bar, values, field](int index) {
        if (!bar || index < 0 || index >= int(values->size())) return;
        bar->assign(field, V((*values)[std::size_t(index)]));
    };
    QPointer<SegmentControl> weak(control);
    add(control, std::nullopt, {}, [weak, values, field](const Options& v) {
        if (!weak) return;
        const auto found = std::find(values->begin(), values->end(), v.*field);
        weak->setSelectedSegment(found == values->end() ? -1 : int(found - values->begin()));
    });
}

template <class Options>
void OptionBarView<Options>::resetButton()
{
    QToolButton* button = OptionBarParts::symbolButton("arrow.counterclockwise", OptionBarParts::resetText());
    QPointer<OptionBarView> bar(this);
    QObject::connect(button, &QToolButton::clicked, this, [bar] {
        if (!bar || !bar->store()) return;
        bar->setValue(bar->store()->key().defaultValue);
    });
    add(button, QSize(24, 24), {}, {});
}

} // namespace tavrin::paint
