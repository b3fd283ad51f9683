#pragma once
// The labelled slider of dialogs and panels: a title, a slider, a compact
// number field for exact entry and an optional unit, all bound to one value
// kept inside one range. To assistive technology the row is one adjustable
// element.
//
// Thread safety: main thread only.
#include "UI/Widgets/NumberField.h"

#include <QWidget>

class QSlider;

namespace tavrin::ui {

class SliderField : public QWidget {
    Q_OBJECT
public:
    SliderField(const QString& title, DoubleBinding value, DoubleRange range, QString unit, int fractionDigits,
                QWidget* parent = nullptr);

    DoubleRange range() const { return range_; }
    NumberField* numberField() const { return field_; }
    QSlider* slider() const { return slider_; }
    QString title() const { return title_; }

    /// The spoken value: the stored value in the current locale, a blank and the unit.
    QString accessibilityValue() const;
    /// One hundredth of the range up or down, limited to the range.
    void accessibilityIncrement();
    void accessibilityDecrement();
    /// The bound value changed from outside.
    void valueChanged();

private:
    double clampedValue() const;
    void writeClamped(double value);
    void showOnSlider();

    QString title_;
    DoubleBinding value_;
    DoubleRange range_;
    QString unit_;
    int fractionDigits_;
    QSlider* slider_ = nullptr;
    NumberField* field_ = nullptr;
    bool updatingSlider_ = false;
};

} // namespace tavrin::ui
