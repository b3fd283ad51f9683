#include "UI/Widgets/NumberField.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace tavrin::ui {

namespace TavrinFocus {

QWidget* firstCanvas(QWidget* view)
{
    if (!view) return nullptr;
    // The canvas lives in a library above this one, so it is known by its class name.
    if (view->inherits("tavrin::ui::CanvasView")) return view;
    for (QObject* child : view->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            if (QWidget* found = firstCanvas(widget)) return found;
        }
    }
    return nullptr;
}

void returnToCanvas(QWidget* window)
{
    if (!window) return;
    if (QWidget* canvas = firstCanvas(window)) canvas->setFocus(Qt::OtherFocusReason);
}

} // namespace TavrinFocus

NumberField::NumberField(const QString& title, DoubleBinding value, DoubleRange range, double step,
                         int fractionDigits, int minimumFractionDigits, std::optional<QString> unit, int width,
                         bool showsTitle, bool scrubbable, std::optional<QString> accessibilityTitle,
                         bool commitsWhileTyping, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), range_(NumberFieldLogic::sanitized(range)),
      step_(step > 0 && std::isfinite(step) ? step : 1), fractionDigits_(std::clamp(fractionDigits, 0, 6)),
      minimumFractionDigits_(std::clamp(minimumFractionDigits, 0, fractionDigits_)), unit_(std::move(unit)),
      width_(width), showsTitle_(showsTitle), scrubbable_(scrubbable), commitsWhileTyping_(commitsWhileTyping)
{
    build(title, accessibilityTitle);
}

NumberField::NumberField(const QString& title, IntBinding value, IntRange range, std::int64_t step,
                         std::optional<QString> unit, int width, bool showsTitle, bool scrubbable,
                         std::optional<QString> accessibilityTitle, bool commitsWhileTyping, QWidget* parent)
    : QWidget(parent),
      value_{[get = value.get] { return static_cast<double>(get()); },
             [set = value.set, range](double v) { set(NumberFieldLogic::toInt(v, range)); }},
      range_(NumberFieldLogic::sanitized({static_cast<double>(range.lower), static_cast<double>(range.upper)})),
      step_(static_cast<double>(std::max<std::int64_t>(step, 1))), unit_(std::move(unit)), width_(width),
      showsTitle_(showsTitle), scrubbable_(scrubbable), commitsWhileTyping_(commitsWhileTyping)
{
    build(title, accessibilityTitle);
}

void NumberField::build(const QString& title, const std::optional<QString>& accessibilityTitle)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    if (showsTitle_) {
        titleLabel_ = new QLabel(title, this);
        titleLabel_->setAccessibleName(QString()); // the field carries the label
        titleLabel_->installEventFilter(this);
        if (scrubbable_) titleLabel_->setCursor(Qt::SizeHorCursor);
        row->addWidget(titleLabel_);
    }
    field_ = new QLineEdit(this);
    field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field_->setFixedWidth(width_);
    // Digits of equal width, so a changing value does not jitter.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(field_->font().pointSizeF());
    field_->setFont(digits);
    describeRange();
    field_->setAccessibleName(accessibilityTitle.value_or(title));
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textEdited, this, &NumberField::typed);
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        commit();
        TavrinFocus::returnToCanvas(QApplication::activeWindow());
    });
    row->addWidget(field_, 0, Qt::AlignVCenter);
    if (unit_ && !unit_->isEmpty()) {
        unitLabel_ = new QLabel(*unit_, this);
        unitLabel_->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(unitLabel_);
    }
}

void NumberField::setRange(DoubleRange range)
{
    range_ = NumberFieldLogic::sanitized(range);
    describeRange();
}

void NumberField::describeRange()
{
    const QString range = NumberFieldLogic::rangeText(range_, fractionDigits_, minimumFractionDigits_, unit_);
    field_->setToolTip(range);
    field_->setAccessibleDescription(range);
}

QString NumberField::text() const
{
    return field_->text();
}

NumberFormat NumberField::numberFormat() const
{
    return NumberFieldLogic::format(fractionDigits_, minimumFractionDigits_);
}

void NumberField::set(double value)
{
    const double current = value_.get();
    const double limited = NumberFieldLogic::clamp(value, range_, current);
    if (limited != current) value_.set(limited);
    typedEcho_.reset();
    field_->setText(numberFormat().string(value_.get()));
}

void NumberField::commit()
{
    set(NumberFieldLogic::parse(field_->text(), numberFormat()).value_or(value_.get()));
}

void NumberField::typed(const QString& text)
{
    if (!commitsWhileTyping_) return;
    const auto read = NumberFieldLogic::parse(text, numberFormat());
    if (!read) return;
    const double current = value_.get();
    const double limited = NumberFieldLogic::clamp(*read, range_, current);
    if (limited != current) value_.set(limited);
    typedEcho_ = value_.get();
}

void NumberField::valueChanged()
{
    const double now = value_.get();
    if (typedEcho_ && *typedEcho_ == now) return;
    const auto read = NumberFieldLogic::parse(field_->text(), numberFormat());
    if (!read || *read != now) field_->setText(numberFormat().string(now));
}

void NumberField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        valueChanged();
    }
}

bool NumberField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_) {
        if (event->type() == QEvent::FocusOut) {
            commit();
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
                const double base = NumberFieldLogic::parse(field_->text(), numberFormat()).value_or(value_.get());
                set(NumberFieldLogic::stepped(base, key->key() == Qt::Key_Up,
                                              key->modifiers().testFlag(Qt::ShiftModifier), step_, range_));
                return true;
            }
        }
    } else if (watched == titleLabel_ && scrubbable_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            pressAt_ = static_cast<QMouseEvent*>(event)->position();
            return true;
        case QEvent::MouseMove: {
            if (!pressAt_) break;
            const QPointF at = static_cast<QMouseEvent*>(event)->position();
            const QPointF moved = at - *pressAt_;
            if (!scrubStart_ && std::hypot(moved.x(), moved.y()) < 2) return true;
            if (!scrubStart_) scrubStart_ = value_.get();
            // Shift is read at every move, so pressing it mid-drag changes the rate at once.
            const bool shift = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
            set(NumberFieldLogic::scrubbed(*scrubStart_, moved.x(), step_, shift, range_));
            return true;
        }
        case QEvent::MouseButtonRelease:
            pressAt_.reset();
            scrubStart_.reset();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tavrin::ui
