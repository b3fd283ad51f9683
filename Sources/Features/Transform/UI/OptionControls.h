#pragma once
// The controls the transform option bars share: a number field with a title
// and a unit, a borderless symbol button, and the cancel and apply pair.
//
// Thread safety: main thread only.
#include "Core/Support/Geometry.h"

#include <QString>

#include <optional>

#include <functional>

class QLineEdit;
class QToolButton;
class QWidget;

namespace tavrin::transform::OptionControls {

/// Text in the user's locale with at most `digits` fraction digits, no trailing zeros.
QString number(double value, int digits);
/// Reads typed text in the locale or plainly, without a trailing unit; none when it is no number.
std::optional<double> parse(QString text, const QString& unit);

/// A titled field: committed text that parses is limited to `range` and
/// handed to `set`; other text brings the current value back. `refresh`
/// shows the current value unless the field is being edited.
struct NumberField {
    QWidget* view = nullptr;
    QLineEdit* field = nullptr;
    std::function<void()> refresh;
};
NumberField numberField(const QString& label, const QString& spoken, core::DocumentLimits::DoubleRange range,
                        const QString& unit, int fractionDigits, int width, std::function<double()> get,
                        std::function<void(double)> set);

QToolButton* symbolButton(const char* symbol, const QString& spoken);

/// Cancel ("xmark") and apply ("checkmark"); apply is disabled while busy.
QWidget* commitButtons(bool isBusy, std::function<void()> cancel, std::function<void()> apply);

} // namespace tavrin::transform::OptionControls
