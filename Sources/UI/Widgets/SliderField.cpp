#include "UI/Widgets/SliderField.h"

#include "UI/Widgets/Accessibility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSlider>

#include <cmath>

namespace tavrin::ui {

namespace {
// The slider moves in this many positions across the range.
constexpr int sliderPositions = 10000;
} // namespace

SliderField::SliderField(const QString& title, DoubleBinding value, DoubleRange range, QString unit,
                         int fractionDigits, QWidget* parent)
    : QWidget(parent), title_(title), value_(std::move(value)), range_(NumberFieldLogic::sanitized(range)),
      unit_(std::move(unit)), fractionDigits_(fractionDigits)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* label = new QLabel(title, this);
    label->setMinimumWidth(70);
    row->addWidget(label);

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, sliderPositions);
    row->addWidget(slider_, 1);
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        if (updatingSlider_) return;
        writeClamped(range_.lower + (range_.upper - range_.lower) * position / sliderPositions);
        field_->valueChanged();
    });

    DoubleBinding clamped{[this] { return clampedValue(); }, [this](double v) {
                              writeClamped(v);
                              showOnSlider();
                          }};
    field_ = new NumberField(title, clamped, range_, std::pow(10.0, -fractionDigits), fractionDigits, 0,
                             std::nullopt, 56, false, true, std::nullopt, true, this);
    row->addWidget(field_);
    if (!unit_.isEmpty()) {
        auto* unitLabel = new QLabel(unit_, this);
        unitLabel->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(unitLabel);
    }
    showOnSlider();
    setAccessibleName(title);
    makeAdjustable(this, {[this] { return accessibilityValue(); }, [this] { accessibilityIncrement(); },
                          [this] { accessibilityDecrement(); }});
}

double SliderField::clampedValue() const
{
    return NumberFieldLogic::clamp(value_.get(), range_);
}

void SliderField::writeClamped(double value)
{
    value_.set(NumberFieldLogic::clamp(value, range_, value_.get()));
}

void SliderField::showOnSlider()
{
    const double span = range_.upper - range_.lower;
    const double share = span > 0 ? (clampedValue() - range_.lower) / span : 0;
    updatingSlider_ = true;
    slider_->setValue(static_cast<int>(std::lround(share * sliderPositions)));
    updatingSlider_ = false;
}

void SliderField::valueChanged()
{
    showOnSlider();
    field_->valueChanged();
}

QString SliderField::accessibilityValue() const
{
    QLocale locale;
    QString number = locale.toString(value_.get(), 'f', std::max(fractionDigits_, 0));
    if (fractionDigits_ > 0) {
        // 0 up to the given number of fraction digits: drop trailing zeros.
        const QString point = locale.decimalPoint();
        if (number.contains(point)) {
            while (number.endsWith(locale.zeroDigit())) number.chop(1);
            if (number.endsWith(point)) number.chop(point.size());
        }
    }
    return number + u' ' + unit_;
}

void SliderField::accessibilityIncrement()
{
    const double current = value_.get();
    value_.set(NumberFieldLogic::clamp(current + (range_.upper - range_.lower) / 100.0, range_, current));
    valueChanged();
}

void SliderField::accessibilityDecrement()
{
    const double current = value_.get();
    value_.set(NumberFieldLogic::clamp(current - (range_.upper - range_.lower) / 100.0, range_, current));
    valueChanged();
}

} // namespace tavrin::ui
