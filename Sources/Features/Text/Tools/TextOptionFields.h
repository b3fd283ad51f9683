#pragma once
// Small controls for text settings, shared by the type tool's options bar
// and the text inspector: a size in points with a menu of preset sizes, the
// leading with automatic leading, the tracking, and the alignment. Each edits
// a value through the caller's binding and reports a finished entry (Return)
// through an optional commit callback; none knows the options or the document.
//
// Qt views are not redrawn from their bindings by themselves: a caller that
// changes a bound value elsewhere calls `refresh()`.
//
// Thread safety: main thread only.
#include "Features/Text/Model/TextLayerModel.h"

#include "UI/Widgets/NumberField.h"

#include <QToolButton>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QButtonGroup;
class QMenu;

namespace tavrin::text {

/// A two-way binding of an optional value; none means automatic.
struct OptionalDoubleBinding {
    std::function<std::optional<double>()> get;
    std::function<void(std::optional<double>)> set;
};

struct AlignmentBinding {
    std::function<TextLayerModel::Alignment()> get;
    std::function<void(TextLayerModel::Alignment)> set;
};

/// A size in points and the "pt" menu of presets.
class PointField : public QWidget {
    Q_OBJECT
public:
    PointField(const QString& title, ui::DoubleBinding value, ui::DoubleRange range, std::vector<double> presets,
               bool commitsWhileTyping, std::function<void()> onCommit, QWidget* parent = nullptr);

    /// 6, 8, 9, 10, 11, 12, 14, 18, 24, 30, 36, 48, 60, 72, 96, 144, 200, 300.
    static const std::vector<double>& sizePresets();
    /// The preset in the user's locale without needless decimals, and " pt".
    static QString presetTitle(double preset);

    ui::NumberField* field() const { return field_; }
    QToolButton* presetsButton() const { return presetsButton_; }
    QMenu* presetsMenu() const { return presetsMenu_; }
    void refresh();

private:
    ui::NumberField* field_ = nullptr;
    QToolButton* presetsButton_ = nullptr;
    QMenu* presetsMenu_ = nullptr;
};

/// The leading a field shows and a toggle stores for automatic leading: the
/// automatic value rounded to two decimals (halves away from zero) and
/// limited to 0.5 … 10000; 0.5 when it is not finite.
double derivedLeading(double autoValue);

/// "Auto": on exactly while the leading is automatic.
class LeadingAutoToggle : public QToolButton {
    Q_OBJECT
public:
    LeadingAutoToggle(OptionalDoubleBinding leading, double autoValue, QWidget* parent = nullptr);
    void setAutoValue(double autoValue) { autoValue_ = autoValue; }
    void refresh();

private:
    OptionalDoubleBinding leading_;
    double autoValue_;
};

class LeadingField : public QWidget {
    Q_OBJECT
public:
    LeadingField(OptionalDoubleBinding leading, double autoValue, bool commitsWhileTyping, bool showsAutoToggle,
                 std::function<void()> onCommit, QWidget* parent = nullptr);

    ui::NumberField* field() const { return field_; }
    /// Null without `showsAutoToggle`.
    LeadingAutoToggle* autoToggle() const { return toggle_; }
    void setAutoValue(double autoValue);
    void refresh();

private:
    OptionalDoubleBinding leading_;
    double autoValue_;
    ui::NumberField* field_ = nullptr;
    LeadingAutoToggle* toggle_ = nullptr;
};

/// Character spacing in thousandths of an em, −1000 … 10000, whole numbers.
class TrackingField : public QWidget {
    Q_OBJECT
public:
    TrackingField(ui::DoubleBinding tracking, bool commitsWhileTyping, std::function<void()> onCommit,
                  QWidget* parent = nullptr);
    ui::NumberField* field() const { return field_; }
    void refresh();

private:
    ui::NumberField* field_ = nullptr;
};

/// Three segments, left, center and right, exactly one always selected.
class AlignmentSegments : public QWidget {
    Q_OBJECT
public:
    static constexpr std::array<TextLayerModel::Alignment, 3> order{
        TextLayerModel::Alignment::left, TextLayerModel::Alignment::center, TextLayerModel::Alignment::right};

    explicit AlignmentSegments(AlignmentBinding selection, QWidget* parent = nullptr);

    /// "Align Left", "Center", "Align Right".
    static QString label(TextLayerModel::Alignment alignment);
    /// The selected segment, or −1.
    int selectedSegment() const;
    QToolButton* segment(int index) const { return segments_[std::size_t(index)]; }
    /// Selects the bound alignment's segment without reporting a change.
    void refresh();
    /// The action of a click on the segment `index`: anything but 0, 1 and 2 changes nothing.
    void changed(int index);

    std::function<void(TextLayerModel::Alignment)> onSelect;

private:
    AlignmentBinding selection_;
    std::array<QToolButton*, 3> segments_{};
    QButtonGroup* group_ = nullptr;
};

class AlignmentPicker : public QWidget {
    Q_OBJECT
public:
    explicit AlignmentPicker(AlignmentBinding selection, QWidget* parent = nullptr);
    AlignmentSegments* segments() const { return segments_; }

private:
    AlignmentSegments* segments_ = nullptr;
};

} // namespace tavrin::text
