#include "Features/Text/Tools/TextOptionFields.h"

#include "Features/Text/TextStrings.h"

#include "UI/Widgets/Accessibility.h"
#include "UI/Widgets/SystemSymbols.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tavrin::text {

namespace {

QString optionFieldText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(TextStrings::s(key, english));
}

/// A symbol in the secondary colour that assistive technology skips.
QLabel* optionFieldSymbol(const char* symbol, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(ui::SystemSymbols::icon(symbol).pixmap(14, 14, QIcon::Disabled));
    label->setAccessibleName(QString());
    return label;
}

/// Return in the field calls `onCommit` after the field's own handling of
/// the same Return has written the value; leaving the field does not.
void optionFieldCommitOnReturn(ui::NumberField* field, std::function<void()> onCommit)
{
    if (!onCommit) return;
    QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, field, [field, onCommit] {
        QTimer::singleShot(0, field, onCommit);
    });
}

QHBoxLayout* optionFieldRow(QWidget* owner, int spacing)
{
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

} // namespace

// ------------------------------------------------------------ size

PointField::PointField(const QString& title, ui::DoubleBinding value, ui::DoubleRange range,
                       std::vector<double> presets, bool commitsWhileTyping, std::function<void()> onCommit,
                       QWidget* parent)
    : QWidget(parent)
{
    QHBoxLayout* row = optionFieldRow(this, 2);
    field_ = new ui::NumberField(title, value, range, 1, 2, 0, std::nullopt, 52, false, true, std::nullopt,
                                 commitsWhileTyping, this);
    optionFieldCommitOnReturn(field_, onCommit);
    row->addWidget(field_, 0, Qt::AlignVCenter);

    presetsButton_ = new QToolButton(this);
    presetsButton_->setText(QStringLiteral("pt"));
    presetsButton_->setAutoRaise(true);
    presetsButton_->setPopupMode(QToolButton::InstantPopup);
    presetsButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    presetsMenu_ = new QMenu(presetsButton_);
    for (double preset : presets) {
        QAction* action = presetsMenu_->addAction(presetTitle(preset));
        connect(action, &QAction::triggered, this, [this, value, preset, onCommit] {
            value.set(preset);
            field_->valueChanged();
            if (onCommit) onCommit();
        });
    }
    presetsButton_->setMenu(presetsMenu_);
    ui::menuAccessibility(presetsButton_, optionFieldText("text.options.sizePresets", "Size Presets"),
                          QStringLiteral("pt"));
    row->addWidget(presetsButton_, 0, Qt::AlignVCenter);
}

const std::vector<double>& PointField::sizePresets()
{
    static const std::vector<double> presets{6, 8, 9, 10, 11, 12, 14, 18, 24, 30, 36, 48, 60, 72, 96, 144, 200, 300};
    return presets;
}

QString PointField::presetTitle(double preset)
{
    return QLocale().toString(preset, 'g', QLocale::FloatingPointShortest) + QStringLiteral(" pt");
}

void PointField::refresh()
{
    field_->valueChanged();
}

// ------------------------------------------------------------ leading

double derivedLeading(double autoValue)
{
    if (!std::isfinite(autoValue)) return 0.5;
    const double rounded = std::round(autoValue * 100) / 100;
    return std::clamp(rounded, 0.5, 10000.0);
}

LeadingAutoToggle::LeadingAutoToggle(OptionalDoubleBinding leading, double autoValue, QWidget* parent)
    : QToolButton(parent), leading_(std::move(leading)), autoValue_(autoValue)
{
    setText(optionFieldText("text.options.leading.auto", "Auto"));
    setToolTip(optionFieldText("text.options.leading.autoHelp", "Automatic leading (120 % of the font size)"));
    setAccessibleName(optionFieldText("text.options.leading.autoA11y", "Automatic Leading"));
    setCheckable(true);
    refresh();
    connect(this, &QToolButton::toggled, this, [this](bool on) {
        // Switching automatic leading off keeps the leading in effect.
        if (on)
            leading_.set(std::nullopt);
        else
            leading_.set(derivedLeading(autoValue_));
    });
}

void LeadingAutoToggle::refresh()
{
    const bool automatic = !leading_.get().has_value();
    if (isChecked() == automatic) return;
    const QSignalBlocker quiet(this);
    setChecked(automatic);
}

LeadingField::LeadingField(OptionalDoubleBinding leading, double autoValue, bool commitsWhileTyping,
                           bool showsAutoToggle, std::function<void()> onCommit, QWidget* parent)
    : QWidget(parent), leading_(std::move(leading)), autoValue_(autoValue)
{
    QHBoxLayout* row = optionFieldRow(this, 4);
    row->addWidget(optionFieldSymbol("arrow.up.and.down.text.horizontal", this), 0, Qt::AlignVCenter);
    // Reads the leading or, while it is automatic, the derived one; a typed
    // value leaves automatic leading.
    ui::DoubleBinding shown{[this] { return leading_.get().value_or(derivedLeading(autoValue_)); },
                            [this](double v) {
                                leading_.set(v);
                                if (toggle_) toggle_->refresh();
                            }};
    field_ = new ui::NumberField(optionFieldText("text.options.leading", "Leading"), std::move(shown), {0.5, 10000}, 1,
                                 2, 0, std::nullopt, 52, false, true, std::nullopt, commitsWhileTyping, this);
    optionFieldCommitOnReturn(field_, onCommit);
    row->addWidget(field_, 0, Qt::AlignVCenter);
    if (showsAutoToggle) {
        OptionalDoubleBinding through{leading_.get, [this](std::optional<double> v) {
                                          leading_.set(v);
                                          field_->valueChanged();
                                      }};
        toggle_ = new LeadingAutoToggle(std::move(through), autoValue_, this);
        row->addWidget(toggle_, 0, Qt::AlignVCenter);
    }
}

void LeadingField::setAutoValue(double autoValue)
{
    autoValue_ = autoValue;
    if (toggle_) toggle_->setAutoValue(autoValue);
    refresh();
}

void LeadingField::refresh()
{
    field_->valueChanged();
    if (toggle_) toggle_->refresh();
}

// ------------------------------------------------------------ tracking

TrackingField::TrackingField(ui::DoubleBinding tracking, bool commitsWhileTyping, std::function<void()> onCommit,
                             QWidget* parent)
    : QWidget(parent)
{
    QHBoxLayout* row = optionFieldRow(this, 4);
    QLabel* symbol = optionFieldSymbol("character", this);
    symbol->setToolTip(optionFieldText("text.options.tracking.help", "Character spacing in thousandths of an em"));
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    field_ = new ui::NumberField(optionFieldText("text.options.tracking", "Tracking"), std::move(tracking),
                                 {-1000, 10000}, 1, 0, 0, std::nullopt, 48, false, true, std::nullopt,
                                 commitsWhileTyping, this);
    optionFieldCommitOnReturn(field_, onCommit);
    row->addWidget(field_, 0, Qt::AlignVCenter);
}

void TrackingField::refresh()
{
    field_->valueChanged();
}

// ------------------------------------------------------------ alignment

AlignmentSegments::AlignmentSegments(AlignmentBinding selection, QWidget* parent)
    : QWidget(parent), selection_(std::move(selection))
{
    QHBoxLayout* row = optionFieldRow(this, 0);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    static constexpr std::array<const char*, 3> symbols{"text.alignleft", "text.aligncenter", "text.alignright"};
    for (std::size_t i = 0; i < order.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setIcon(ui::SystemSymbols::icon(symbols[i]));
        button->setToolTip(label(order[i]));
        button->setAccessibleName(label(order[i]));
        group_->addButton(button, int(i));
        row->addWidget(button);
        segments_[i] = button;
    }
    setAccessibleName(optionFieldText("text.options.alignment", "Alignment"));
    connect(group_, &QButtonGroup::idClicked, this, &AlignmentSegments::changed);
    refresh();
}

QString AlignmentSegments::label(TextLayerModel::Alignment alignment)
{
    switch (alignment) {
    case TextLayerModel::Alignment::left: return optionFieldText("text.align.left", "Align Left");
    case TextLayerModel::Alignment::center: return optionFieldText("text.align.center", "Center");
    case TextLayerModel::Alignment::right: break;
    }
    return optionFieldText("text.align.right", "Align Right");
}

int AlignmentSegments::selectedSegment() const
{
    return group_->checkedId();
}

void AlignmentSegments::refresh()
{
    onSelect = [binding = selection_](TextLayerModel::Alignment a) { binding.set(a); };
    const auto found = std::find(order.begin(), order.end(), selection_.get());
    const int index = found == order.end() ? 0 : int(found - order.begin());
    if (index == selectedSegment()) return;
    const QSignalBlocker quiet(group_);
    segments_[std::size_t(index)]->setChecked(true);
}

void AlignmentSegments::changed(int index)
{
    if (index < 0 || index > 2 || !onSelect) return;
    onSelect(order[std::size_t(index)]);
}

AlignmentPicker::AlignmentPicker(AlignmentBinding selection, QWidget* parent) : QWidget(parent)
{
    QHBoxLayout* row = optionFieldRow(this, 0);
    segments_ = new AlignmentSegments(std::move(selection), this);
    row->addWidget(segments_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QString title = optionFieldText("text.options.alignment", "Alignment");
    setToolTip(title);
    setAccessibleName(title);
}

} // namespace tavrin::text
