#pragma once
// The compact number entry of the selection option bars: a title that
// scrubs the value when dragged sideways (one step per 2 points, ten with
// Shift), a small text field that takes typed numbers in the user's locale
// and the Up and Down keys, and an optional unit. Every value written is
// clamped into the range; text that does not read as a number shows the
// stored value again.
//
// Thread safety: main thread only.
#include "Core/Support/CoreStrings.h"
#include "Features/Selection/UI/SelectionOptionsViews.h"

#include <QLocale>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace tavrin::selection {

namespace NumberFieldStepping {
/// The number in `text` (blanks around it ignored) read in `locale`, or none
/// for empty text, text that is no number, and infinities or NaN.
std::optional<double> parse(const QString& text, const QLocale& locale);
/// At most `fractionDigits` fraction digits, no trailing zeros, no grouping.
QString format(double value, int fractionDigits, const QLocale& locale);
} // namespace NumberFieldStepping

class OptionNumberField : public QWidget {
public:
    struct Spec {
        core::LocalizedString title;
        std::optional<core::LocalizedString> accessibilityTitle;
        double minimum = 0;
        double maximum = 1;
        int fractionDigits = 0;
        std::optional<QString> unit;
        int width = 52;
    };

    OptionNumberField(Spec spec, OptionBinding<double> value, QWidget* parent = nullptr);

    /// Clamps, writes the value and shows it formatted.
    void set(double value);
    /// Sets the typed number, or the stored value again when the text is none.
    void commit();
    /// Up (+1) or Down (−1), ten times with Shift, from the typed number or the value.
    void step(int direction, bool shift);
    /// One scrub movement `dx` points from the drag's start.
    void scrub(double dx, bool shift);
    void endScrub();
    /// Shows an outside change of the value unless the text already says it.
    void follow();

    QLineEdit* textField() const { return field_; }
    QLabel* titleLabel() const { return title_; }
    QString text() const;
    double value() const { return binding_.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Spec spec_;
    OptionBinding<double> binding_;
    QLabel* title_;
    QLineEdit* field_;
    std::optional<double> scrubStart_;
    std::optional<QPointF> pressAt_;
    bool scrubbing_ = false;
};

} // namespace tavrin::selection
