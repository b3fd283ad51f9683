#pragma once
// What assistive technology sees of custom controls: a pop-up menu with a
// label and an optional value (an icon-only menu, a picker, a number field
// with a menu), or one adjustable element for a composite row.
//
// Thread safety: main thread only.
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tavrin::ui {

/// Makes `widget` appear as a pop-up menu without items, labelled `label`
/// and with the accessibility value `value` when given. The texts are shown
/// as they are, never looked up as localization keys. The widget keeps its
/// look and behaviour.
void menuAccessibility(QWidget* widget, const QString& label, const std::optional<QString>& value = std::nullopt);

/// One adjustable element: its spoken value and its increment and decrement actions.
struct Adjustable {
    std::function<QString()> value;
    std::function<void()> increment;
    std::function<void()> decrement;
};
/// Makes `widget` and its children one adjustable element labelled by the
/// widget's accessible name.
void makeAdjustable(QWidget* widget, Adjustable adjustable);

} // namespace tavrin::ui
