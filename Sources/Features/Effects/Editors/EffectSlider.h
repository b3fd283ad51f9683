#pragma once
// The labelled slider row that edits nearly every numeric parameter of an
// effect: a one-line title, a slider that snaps to the row's step (linear or
// logarithmic, a double click restores the default, the arrow keys step, one
// adjustable accessible element) and a compact number field, all bound to one
// real value of the record. Rows line up in the three columns of an
// EffectGrid. A row whose stage is not reached yet shows its title and two
// transparent placeholders.
//
// Thread safety: main thread only; the SliderLogic functions are pure.
#include "Features/Effects/Editors/EditorBinding.h"
#include "Features/Effects/Editors/EditorSupport.h"
#include "UI/Widgets/NumberField.h"

#include <QLocale>
#include <QPointer>
#include <QSlider>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;

namespace tavrin::effects {

/// How a slider's track maps to values.
enum class SliderScale : std::uint8_t { linear, logarithmic };

/// Everything that distinguishes one slider row.
struct EffectSliderSpec {
    QString title;
    ui::DoubleBinding value;
    ui::DoubleRange range;
    /// The values the slider, keys, accessibility and field may set.
    ui::DoubleRange limit;
    QString unit;  ///< "%", "px", "°" or empty
    int fractionDigits = 0;
    bool fixedFractionDigits = false;
    double defaultValue = 0;
    SliderScale scale = SliderScale::linear;
    std::optional<QString> accessibilityTitle;
    std::int64_t stage = 1;
};

/// A binding of one real field of the record: writing replaces that field
/// and keeps every other.
template <class P>
ui::DoubleBinding fieldBinding(const ParameterBinding<P>& binding, double P::*field)
{
    return {[binding, field] { return binding.get().*field; },
            [binding, field](double value) {
                P record = binding.get();
                record.*field = value;
                binding.set(std::move(record));
            }};
}

namespace SliderLogic {
/// Lowest position of a logarithmic track: ln(10^−9).
inline constexpr double logFloor = 1e-9;

/// 10^−digits: 1 for 0 digits, 0.1 for 1, 0.01 for 2.
double step(int fractionDigits);
/// `fractionDigits` (0 when negative) with a fixed display, else 0.
int minimumFractionDigits(int fractionDigits, bool fixed);
/// Rounds to the step grid, halves away from zero.
double snapped(double value, double step);
/// The limit within the range; the range itself when the limit has a bound
/// that is not finite.
ui::DoubleRange allowed(ui::DoubleRange range, std::optional<ui::DoubleRange> limit);
/// A value clamped into a range.
double clamped(double value, ui::DoubleRange range);
/// The track position of a value (linear: itself; logarithmic: ln(max(v, 10^−9))).
double position(double value, bool logarithmic);
/// The value a track position means.
double valueAt(double position, bool logarithmic);
/// One accessible increment or decrement: about one hundredth of the track in
/// whole steps (at least one), from the value snapped to the step grid,
/// clamped into the limit.
double accessibilityAdjusted(double value, ui::DoubleRange range, ui::DoubleRange limit, double step, bool increment);
/// One arrow-key step (ten with Shift) from the snapped value, clamped into `allowed`.
double arrowStepped(double value, int direction, bool large, double step, ui::DoubleRange allowed);
/// The value in the locale with its digit grouping and between
/// `minimumFractionDigits` and `fractionDigits` decimals.
QString formatted(double value, int fractionDigits, int minimumFractionDigits, const QLocale& locale);
/// The formatted value, then a no-break space and the unit when there is one.
QString valueText(double value, int fractionDigits, int minimumFractionDigits, const QString& unit,
                  const QLocale& locale);
/// "Range 1–1,000 %" or, without unit, "Range 0–1".
QString rangeText(ui::DoubleRange limit, int fractionDigits, int minimumFractionDigits, const QString& unit,
                  const QLocale& locale);
} // namespace SliderLogic

/// A slider that reports a double click (exactly two clicks) as a reset and
/// the arrow keys as steps instead of moving by itself.
class ResettableSlider : public QSlider {
    Q_OBJECT
public:
    explicit ResettableSlider(QWidget* parent = nullptr);

    std::function<void()> onReset;
    std::function<void(int direction, bool large)> onStep;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

/// The slider of a row: its track is `range` (linear or logarithmic), it
/// snaps dragged values to the step, and never sets a value outside
/// `allowed`. It writes only values that differ from the current one.
class StepSlider final : public ResettableSlider {
    Q_OBJECT
public:
    /// Track resolution of the underlying integer slider.
    static constexpr int ticks = 100000;

    StepSlider(ui::DoubleBinding value, ui::DoubleRange range, std::optional<ui::DoubleRange> limit, bool logarithmic,
               double step, double defaultValue, QWidget* parent = nullptr);

    ui::DoubleRange allowed() const { return SliderLogic::allowed(range_, limit_); }
    void setLimit(std::optional<ui::DoubleRange> limit) { limit_ = limit; }
    /// The track position of the thumb.
    double thumbPosition() const;
    /// The track's ends as positions.
    double trackMinimum() const { return trackMinimum_; }
    double trackMaximum() const { return trackMaximum_; }

    /// Clamps into `allowed`, writes when it differs, moves the thumb.
    void set(double value);
    /// Moves the thumb to the current value.
    void syncThumb();
    /// A drag to this track position.
    void dragTo(double position);
    void reset();
    void stepBy(int direction, bool large);

private:
    void changed(int tick);

    ui::DoubleBinding value_;
    ui::DoubleRange range_;
    std::optional<ui::DoubleRange> limit_;
    bool logarithmic_;
    double step_;
    double defaultValue_;
    double trackMinimum_ = 0;
    double trackMaximum_ = 1;
    bool syncing_ = false;
};

class EffectGrid;

/// One row of an EffectGrid. It keeps no copy of the value: `refresh` shows
/// the bound value again in the slider and the field.
class EffectSlider final : public QObject {
    Q_OBJECT
public:
    /// Adds the row's cells to `grid`; the controls come at the row's stage.
    EffectSlider(EffectSliderSpec spec, const EditorEnvironment& environment, EffectGrid* grid);

    const EffectSliderSpec& spec() const { return spec_; }
    double step() const { return SliderLogic::step(spec_.fractionDigits); }
    int minimumFractionDigits() const
    {
        return SliderLogic::minimumFractionDigits(spec_.fractionDigits, spec_.fixedFractionDigits);
    }
    QString valueText(double value, const QLocale& locale = QLocale()) const;
    QString rangeText(const QLocale& locale = QLocale()) const;

    QLabel* titleLabel() const { return title_; }
    /// Null until the row's stage.
    StepSlider* slider() const { return slider_; }
    ui::NumberField* field() const { return field_; }
    /// The two placeholders before the row's stage, else null.
    QWidget* sliderPlaceholder() const { return sliderPlaceholder_; }
    QWidget* fieldPlaceholder() const { return fieldPlaceholder_; }

    void refresh();
    /// Changes the values the row may set (limits computed from other values
    /// of the record); the stored value is not rewritten.
    void setLimit(ui::DoubleRange limit);
    /// Shows or hides the whole row.
    void setVisible(bool visible);
    bool isShown() const { return shown_; }

private:
    void buildControls();
    ui::DoubleBinding limitedBinding() const;

    EffectSliderSpec spec_;
    QPointer<EffectGrid> grid_;
    int row_ = 0;
    bool shown_ = true;
    core::Subscription stageSubscription_;
    QLabel* title_ = nullptr;
    QWidget* sliderPlaceholder_ = nullptr;
    QWidget* fieldPlaceholder_ = nullptr;
    StepSlider* slider_ = nullptr;
    ui::NumberField* field_ = nullptr;
};

/// The grid effect editors line their rows up in: leading-aligned, 8 points
/// between columns and rows; slider rows take three cells (title, slider,
/// field), other rows span the row.
class EffectGrid final : public QWidget {
    Q_OBJECT
public:
    explicit EffectGrid(QWidget* parent = nullptr);

    /// One labelled row of any control.
    void addRow(const QString& label, QWidget* control);
    /// A slider row; the grid owns it.
    EffectSlider* addSlider(EffectSliderSpec spec, const EditorEnvironment& environment);
    /// A row spanning the three columns (a section title, a switch).
    void addSpanningRow(QWidget* widget);

    const std::vector<EffectSlider*>& sliders() const { return sliders_; }
    /// The sliders whose rows are shown.
    std::vector<EffectSlider*> shownSliders() const;
    QGridLayout* grid() const { return grid_; }

private:
    QGridLayout* grid_;
    std::vector<EffectSlider*> sliders_;
};

} // namespace tavrin::effects
