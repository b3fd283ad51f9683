#pragma once
// The numeric entry control of dialogs, option bars and inspectors: a title
// that scrubs the value when dragged sideways, a text field read leniently in
// the current locale, arrow-key steps and an optional unit. The value written
// through the binding is always inside the range.
//
// Thread safety: main thread only.
#include "UI/Widgets/NumberFieldLogic.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace tavrin::ui {

/// A two-way binding of a real value.
struct DoubleBinding {
    std::function<double()> get;
    std::function<void(double)> set;
};

/// A two-way binding of a whole number.
struct IntBinding {
    std::function<std::int64_t()> get;
    std::function<void(std::int64_t)> set;
};

/// Finding a window's canvas and giving it the keyboard.
namespace TavrinFocus {
/// The widget itself when it is a canvas view, else the first canvas view
/// among its children, depth first; null when there is none.
QWidget* firstCanvas(QWidget* view);
/// Gives the keyboard focus to the window's canvas, when it has one.
void returnToCanvas(QWidget* window);
} // namespace TavrinFocus

class NumberField : public QWidget {
    Q_OBJECT
public:
    NumberField(const QString& title, DoubleBinding value, DoubleRange range, double step, int fractionDigits,
                int minimumFractionDigits, std::optional<QString> unit, int width, bool showsTitle,
                bool scrubbable, std::optional<QString> accessibilityTitle, bool commitsWhileTyping,
                QWidget* parent = nullptr);
    /// Over whole numbers: steps of at least 1, no fraction digits.
    NumberField(const QString& title, IntBinding value, IntRange range, std::int64_t step,
                std::optional<QString> unit, int width, bool showsTitle, bool scrubbable,
                std::optional<QString> accessibilityTitle, bool commitsWhileTyping, QWidget* parent = nullptr);

    DoubleRange range() const { return range_; }
    /// Changes the values the field may set (an editor whose limits follow
    /// other values); the shown value is not rewritten.
    void setRange(DoubleRange range);
    double step() const { return step_; }
    int fractionDigits() const { return fractionDigits_; }
    int minimumFractionDigits() const { return minimumFractionDigits_; }
    QString text() const;
    QLineEdit* lineEdit() const { return field_; }
    QLabel* titleLabel() const { return titleLabel_; }

    /// The bound value changed from outside: show it unless the text already
    /// reads as it, or it is the echo of typing.
    void valueChanged();
    /// Confirms the text (as Return or leaving the field does).
    void commit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build(const QString& title, const std::optional<QString>& accessibilityTitle);
    void describeRange();
    void set(double value);
    void typed(const QString& text);
    NumberFormat numberFormat() const;

    DoubleBinding value_;
    DoubleRange range_;
    double step_ = 1;
    int fractionDigits_ = 0;
    int minimumFractionDigits_ = 0;
    std::optional<QString> unit_;
    int width_ = 0;
    bool showsTitle_ = true;
    bool scrubbable_ = true;
    bool commitsWhileTyping_ = false;
    std::optional<double> typedEcho_;
    std::optional<double> scrubStart_;
    std::optional<QPointF> pressAt_;
    bool shown_ = false;
    QLabel* titleLabel_ = nullptr;
    QLineEdit* field_ = nullptr;
    QLabel* unitLabel_ = nullptr;
};

} // namespace tavrin::ui
