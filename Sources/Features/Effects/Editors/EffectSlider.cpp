#include "Features/Effects/Editors/EffectSlider.h"

#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "UI/Widgets/Accessibility.h"
#include "UI/Widgets/NumberFieldLogic.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace tavrin::effects {

// ---------------------------------------------------------------- logic

double SliderLogic::step(int fractionDigits) { return std::pow(10.0, -fractionDigits); }

int SliderLogic::minimumFractionDigits(int fractionDigits, bool fixed)
{
    return fixed ? std::max(fractionDigits, 0) : 0;
}

double SliderLogic::snapped(double value, double step) { return step * std::round(value / step); }

ui::DoubleRange SliderLogic::allowed(ui::DoubleRange range, std::optional<ui::DoubleRange> limit)
{
    if (!limit || !std::isfinite(limit->lower) || !std::isfinite(limit->upper)) return range;
    const double lower = std::min(std::max(limit->lower, range.lower), range.upper);
    const double upper = std::min(std::max(limit->upper, lower), range.upper);
    return {lower, upper};
}

double SliderLogic::clamped(double value, ui::DoubleRange range)
{
    return std::min(std::max(value, range.lower), range.upper);
}

double SliderLogic::position(double value, bool logarithmic)
{
    return logarithmic ? std::log(std::max(value, logFloor)) : value;
}

double SliderLogic::valueAt(double position, bool logarithmic) { return logarithmic ? std::exp(position) : position; }

double SliderLogic::accessibilityAdjusted(double value, ui::DoubleRange range, ui::DoubleRange limit, double step,
                                          bool increment)
{
    const double n = std::max(1.0, std::round((range.upper - range.lower) / 100.0 / step));
    const double base = snapped(value, step);
    const double next = increment ? base + step * n : base - step * n;
    return ui::NumberFieldLogic::clamp(next, limit);
}

double SliderLogic::arrowStepped(double value, int direction, bool large, double step, ui::DoubleRange allowed)
{
    return clamped((large ? 10.0 : 1.0) * direction * step + snapped(value, step), allowed);
}

QString SliderLogic::formatted(double value, int fractionDigits, int minimumFractionDigits, const QLocale& locale)
{
    const int digits = std::clamp(fractionDigits, 0, 15);
    const int minimum = std::clamp(minimumFractionDigits, 0, digits);
    if (value == 0) value = 0;  // no "-0"
    QString text = locale.toString(value, 'f', digits);
    const QString point = locale.decimalPoint();
    const qsizetype at = text.lastIndexOf(point);
    if (at < 0 || digits == minimum) return text;
    const QString zero = locale.zeroDigit();
    qsizetype fraction = text.size() - at - point.size();
    while (fraction > minimum && text.endsWith(zero)) {
        text.chop(zero.size());
        --fraction;
    }
    if (fraction == 0) text.chop(point.size());
    return text;
}

QString SliderLogic::valueText(double value, int fractionDigits, int minimumFractionDigits, const QString& unit,
                               const QLocale& locale)
{
    QString text = formatted(value, fractionDigits, minimumFractionDigits, locale);
    if (!unit.isEmpty()) text += QChar(0x00A0) + unit;
    return text;
}

QString SliderLogic::rangeText(ui::DoubleRange limit, int fractionDigits, int minimumFractionDigits,
                               const QString& unit, const QLocale& locale)
{
    const std::string lower = formatted(limit.lower, fractionDigits, minimumFractionDigits, locale).toStdString();
    const std::string upper = formatted(limit.upper, fractionDigits, minimumFractionDigits, locale).toStdString();
    if (!unit.isEmpty())
        return QString::fromStdString(EffectsStrings::s("effects.slider.rangeUnit", "Range %1$@\u2013%2$@ %3$@",
                                                        {lower, upper, unit.toStdString()}));
    return QString::fromStdString(EffectsStrings::s("effects.slider.range", "Range %1$@\u2013%2$@", {lower, upper}));
}

// ---------------------------------------------------------------- platform slider

ResettableSlider::ResettableSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void ResettableSlider::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Exactly the second click resets; a third press arrives as an ordinary press.
    if (event->button() == Qt::LeftButton) {
        if (onReset) onReset();
        event->accept();
        return;
    }
    QSlider::mouseDoubleClickEvent(event);
}

void ResettableSlider::keyPressEvent(QKeyEvent* event)
{
    int direction = 0;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right: direction = 1; break;
    case Qt::Key_Down:
    case Qt::Key_Left: direction = -1; break;
    default: QSlider::keyPressEvent(event); return;
    }
    if (onStep) onStep(direction, event->modifiers().testFlag(Qt::ShiftModifier));
    event->accept();
}

StepSlider::StepSlider(ui::DoubleBinding value, ui::DoubleRange range, std::optional<ui::DoubleRange> limit,
                       bool logarithmic, double step, double defaultValue, QWidget* parent)
    : ResettableSlider(parent), value_(std::move(value)), range_(range), limit_(limit), logarithmic_(logarithmic),
      step_(step), defaultValue_(defaultValue)
{
    setRange(0, ticks);
    setSingleStep(1);
    setPageStep(ticks / 10);
    setTracking(true);
    setMinimumWidth(96);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    trackMinimum_ = SliderLogic::position(range_.lower, logarithmic_);
    trackMaximum_ = SliderLogic::position(range_.upper, logarithmic_);
    onReset = [this] { reset(); };
    onStep = [this](int direction, bool large) { stepBy(direction, large); };
    connect(this, &QSlider::valueChanged, this, &StepSlider::changed);
    syncThumb();
}

double StepSlider::thumbPosition() const
{
    return trackMinimum_ + (trackMaximum_ - trackMinimum_) * double(value()) / ticks;
}

void StepSlider::set(double value)
{
    const double limited = SliderLogic::clamped(value, allowed());
    if (limited != value_.get()) value_.set(limited);
    syncThumb();
}

void StepSlider::syncThumb()
{
    const double v = SliderLogic::position(SliderLogic::clamped(value_.get(), range_), logarithmic_);
    if (std::isnan(v)) return;
    const double span = trackMaximum_ - trackMinimum_;
    const int tick = span > 0 ? int(std::lround((v - trackMinimum_) / span * ticks)) : 0;
    if (tick == value()) return;
    syncing_ = true;
    setValue(tick);
    syncing_ = false;
}

void StepSlider::dragTo(double position)
{
    set(SliderLogic::snapped(SliderLogic::valueAt(position, logarithmic_), step_));
}

void StepSlider::changed(int)
{
    if (syncing_) return;
    dragTo(thumbPosition());
}

void StepSlider::reset()
{
    const double target = SliderLogic::clamped(defaultValue_, allowed());
    if (target != value_.get()) value_.set(target);
    syncThumb();
}

void StepSlider::stepBy(int direction, bool large)
{
    set(SliderLogic::arrowStepped(value_.get(), direction, large, step_, allowed()));
}

// ---------------------------------------------------------------- row

EffectSlider::EffectSlider(EffectSliderSpec spec, const EditorEnvironment& environment, EffectGrid* grid)
    : QObject(grid), spec_(std::move(spec)), grid_(grid)
{
    row_ = grid->grid()->rowCount();
    title_ = new QLabel(spec_.title, grid);
    title_->setWordWrap(false);
    title_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    grid->grid()->addWidget(title_, row_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    if (environment.currentStage() >= spec_.stage) {
        buildControls();
        return;
    }
    sliderPlaceholder_ = new QWidget(grid);
    sliderPlaceholder_->setMinimumWidth(96);
    sliderPlaceholder_->setFixedHeight(22);
    sliderPlaceholder_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fieldPlaceholder_ = new QWidget(grid);
    fieldPlaceholder_->setFixedSize(56, 22);
    grid->grid()->addWidget(sliderPlaceholder_, row_, 1);
    grid->grid()->addWidget(fieldPlaceholder_, row_, 2);
    if (environment.stage) {
        const std::weak_ptr<const EditorStage> weak = environment.stage;
        stageSubscription_ = environment.stage->observe([this, weak] {
            const auto stage = weak.lock();
            if (stage && stage->peek() >= spec_.stage) buildControls();
        });
    }
}

ui::DoubleBinding EffectSlider::limitedBinding() const
{
    const auto value = spec_.value;
    // The limit is read at each use: an editor may change it.
    return {[this, value] { return ui::NumberFieldLogic::clamp(value.get(), spec_.limit); },
            [this, value](double v) {
                const double current = value.get();
                const double stored = ui::NumberFieldLogic::clamp(v, spec_.limit, current);
                if (stored != current) value.set(stored);
            }};
}

void EffectSlider::buildControls()
{
    if (slider_ || !grid_) return;
    stageSubscription_.cancel();
    EffectGrid* grid = grid_;
    // Each control shows the other's writes at once, also where the host reports no changes.
    const ui::DoubleBinding sliderValue{spec_.value.get, [this, set = spec_.value.set](double v) {
                                            set(v);
                                            if (field_) field_->valueChanged();
                                        }};
    slider_ = new StepSlider(sliderValue, spec_.range, spec_.limit, spec_.scale == SliderScale::logarithmic, step(),
                             spec_.defaultValue, grid);
    const QString name = spec_.accessibilityTitle.value_or(spec_.title);
    slider_->setAccessibleName(name);
    slider_->setToolTip(rangeText());
    slider_->setAccessibleDescription(rangeText());
    const double s = step();
    const auto value = spec_.value;
    const ui::DoubleRange range = spec_.range;
    ui::makeAdjustable(slider_, {[this] { return valueText(spec_.value.get()); },
                                 [this, value, range, s] {
                                     const double next =
                                         SliderLogic::accessibilityAdjusted(value.get(), range, spec_.limit, s, true);
                                     if (next != value.get()) value.set(next);
                                     refresh();
                                 },
                                 [this, value, range, s] {
                                     const double next =
                                         SliderLogic::accessibilityAdjusted(value.get(), range, spec_.limit, s, false);
                                     if (next != value.get()) value.set(next);
                                     refresh();
                                 }});
    ui::DoubleBinding fieldValue = limitedBinding();
    fieldValue.set = [this, set = fieldValue.set](double v) {
        set(v);
        if (slider_) slider_->syncThumb();
    };
    field_ = new ui::NumberField(spec_.title, fieldValue, spec_.limit, s, spec_.fractionDigits,
                                 minimumFractionDigits(),
                                 spec_.unit.isEmpty() ? std::nullopt : std::optional<QString>(spec_.unit), 56, false,
                                 true, spec_.accessibilityTitle, true, grid);
    auto* layout = grid->grid();
    if (sliderPlaceholder_) {
        layout->replaceWidget(sliderPlaceholder_, slider_);
        layout->replaceWidget(fieldPlaceholder_, field_);
        sliderPlaceholder_->deleteLater();
        fieldPlaceholder_->deleteLater();
        sliderPlaceholder_ = fieldPlaceholder_ = nullptr;
    } else {
        layout->addWidget(slider_, row_, 1);
        layout->addWidget(field_, row_, 2, Qt::AlignLeft | Qt::AlignVCenter);
    }
    slider_->setVisible(shown_);
    field_->setVisible(shown_);
}

QString EffectSlider::valueText(double value, const QLocale& locale) const
{
    return SliderLogic::valueText(value, spec_.fractionDigits, minimumFractionDigits(), spec_.unit, locale);
}

QString EffectSlider::rangeText(const QLocale& locale) const
{
    return SliderLogic::rangeText(spec_.limit, spec_.fractionDigits, minimumFractionDigits(), spec_.unit, locale);
}

void EffectSlider::refresh()
{
    if (slider_) {
        const QSignalBlocker block(slider_);
        slider_->syncThumb();
    }
    if (field_) {
        // Only the line edit's own signals: its text control must still ask for a repaint.
        const QSignalBlocker block(field_->lineEdit());
        field_->valueChanged();
    }
}

void EffectSlider::setLimit(ui::DoubleRange limit)
{
    if (limit.lower == spec_.limit.lower && limit.upper == spec_.limit.upper) return;
    spec_.limit = limit;
    if (slider_) {
        slider_->setLimit(limit);
        slider_->setToolTip(rangeText());
        slider_->setAccessibleDescription(rangeText());
    }
    if (field_) field_->setRange(limit);
}

void EffectSlider::setVisible(bool visible)
{
    shown_ = visible;
    for (QWidget* cell : {static_cast<QWidget*>(title_), sliderPlaceholder_, fieldPlaceholder_,
                          static_cast<QWidget*>(slider_), static_cast<QWidget*>(field_)})
        if (cell) cell->setVisible(visible);
}

// ---------------------------------------------------------------- grid

EffectGrid::EffectGrid(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this))
{
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(8);
    grid_->setVerticalSpacing(8);
    grid_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid_->setColumnStretch(1, 1);
}

void EffectGrid::addRow(const QString& label, QWidget* control)
{
    const int row = grid_->rowCount();
    grid_->addWidget(new QLabel(label, this), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid_->addWidget(control, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
}

EffectSlider* EffectGrid::addSlider(EffectSliderSpec spec, const EditorEnvironment& environment)
{
    auto* slider = new EffectSlider(std::move(spec), environment, this);
    sliders_.push_back(slider);
    return slider;
}

void EffectGrid::addSpanningRow(QWidget* widget)
{
    widget->setParent(this);
    grid_->addWidget(widget, grid_->rowCount(), 0, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);
}

std::vector<EffectSlider*> EffectGrid::shownSliders() const
{
    std::vector<EffectSlider*> shown;
    for (EffectSlider* slider : sliders_)
        if (slider->isShown()) shown.push_back(slider);
    return shown;
}

} // namespace tavrin::effects
