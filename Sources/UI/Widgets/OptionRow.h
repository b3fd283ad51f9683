#pragma once
// The small controls of tool option bars, shared by every package that makes
// one: the small control size (one font for every label, field, pop-up and
// checkbox of a bar), a row that measures and places its children itself, the
// sizes of pop-ups, checkboxes and image buttons worked out from their titles
// and a chrome measured once per process, a pop-up that fills its item list
// only when it opens, and a whole-number text field with arrow-key steps.
//
// Thread safety: main thread only.
#include "UI/Widgets/NumberFieldLogic.h"

#include <QComboBox>
#include <QLineEdit>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

class QLabel;

namespace tavrin::ui {

namespace OptionControls {
/// The system font at the small control size.
QFont smallFont();
/// The small font with digits of equal width, for numbers and sizes.
QFont smallDigitFont();
/// A static label in the small font; taken out of what assistive technology
/// reads, since the control beside it carries the same text.
QLabel* label(const QString& text);
/// Sets the spoken name of a control and, when given, the other names a
/// voice command may use for it (kept as the property "accessibilityInputLabels").
void axLabel(QWidget* control, const QString& label, const QStringList& inputs = {});
} // namespace OptionControls

/// Sizes of small controls from their titles: each kind adds a fixed chrome
/// to the width of its title, measured once per process on a throw-away control.
namespace ControlMetrics {
struct Calibration {
    int chrome = 0;
    int height = 0;
};
/// Chrome plus the widest title; the chrome alone without titles.
QSize popup(const QStringList& titles);
QSize checkbox(const QString& title);
/// An image beside a title in the digit font; the image of the first call calibrates.
QSize imageButton(const QString& title, const QIcon& image);
/// The calibration of "popup", "checkbox" or "imageButton" once it was made.
std::optional<Calibration> calibration(std::string_view kind);
} // namespace ControlMetrics

/// A horizontal strip that places its views side by side from the left, each
/// at the size the row gives it, centred vertically; hidden views take no room.
class OptionRowView : public QWidget {
public:
    explicit OptionRowView(int spacing, QWidget* parent = nullptr);

    int spacing() const { return spacing_; }
    /// Appends a view (the row becomes its parent).
    void addView(QWidget* view);
    const std::vector<QWidget*>& views() const { return views_; }

    /// A width that replaces a view's own width (its height is still measured).
    std::unordered_map<const QWidget*, int> fixedWidths;
    /// A size that replaces measuring altogether; read every time.
    std::unordered_map<const QWidget*, QSize> fixedSizes;

    /// The size the row gives a view: a nested row's own measured size, a
    /// fixed size, or the view's size hint measured once and kept.
    QSize sizeOf(QWidget* view);
    /// The room the visible views need, with the spacing between them.
    QSize measuredSize();
    /// Places the views in the row's current height.
    void layoutViews();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int spacing_;
    std::vector<QWidget*> views_;
    std::unordered_map<const QWidget*, QSize> cachedSizes_;
};

/// A pop-up button over tagged items in groups. With fewer than 7 items the
/// menu is filled at once; with more it is filled when it first opens, and
/// until then the button shows the selected title through one placeholder item.
class LazyPopup : public QComboBox {
    Q_OBJECT
public:
    struct Item {
        int tag = 0;
        QString title;
    };
    explicit LazyPopup(std::vector<std::vector<Item>> groups, QWidget* parent = nullptr);

    bool isFilled() const { return filled_; }
    /// Fills the whole list once; later calls do nothing.
    void fill();
    /// Shows the item with the tag; a tag no group holds changes nothing.
    void select(int tag);
    /// The tag of the shown item, or none.
    std::optional<int> currentTag() const;
    void showPopup() override;

Q_SIGNALS:
    /// The user picked an item.
    void tagChosen(int tag);

private:
    std::vector<std::vector<Item>> groups_;
    std::optional<int> selected_;
    bool filled_ = false;
};

/// A text field for a whole number within a range: typed text is read
/// leniently ("%" ignored), limited and rounded, and stored only when it
/// differs; Up and Down step by 1 (10 with Shift); Return applies and runs
/// `onReturn`. A refresh while the user types leaves the text alone.
class NumericField : public QObject {
public:
    NumericField(DoubleRange range, std::function<double()> get, std::function<void(double)> set,
                 std::function<void()> onReturn, QObject* parent = nullptr);

    QLineEdit* textField() const { return field_; }
    DoubleRange range() const { return range_; }
    /// Shows the current value unless the field is being edited.
    void refresh();
    /// Reads the text and applies it, as leaving the field does.
    void commit();
    /// Applies a value: limited to the range, rounded, stored when it differs.
    void apply(double value);
    bool isEditing() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double readText() const;

    QPointer<QLineEdit> field_;
    DoubleRange range_;
    std::function<double()> get_;
    std::function<void(double)> set_;
    std::function<void()> onReturn_;
    NumberFormat format_;
};

} // namespace tavrin::ui
