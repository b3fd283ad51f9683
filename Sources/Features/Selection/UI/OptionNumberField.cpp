#include "Features/Selection/UI/OptionNumberField.h"

#include "UI/Widgets/OptionRow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace tavrin::selection {

namespace {

bool isNumberFieldBlank(QChar c) { return c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029) && c.isSpace(); }

} // namespace

std::optional<double> NumberFieldStepping::parse(const QString& text, const QLocale& locale)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isNumberFieldBlank(text[begin])) ++begin;
    while (end > begin && isNumberFieldBlank(text[end - 1])) --end;
    const QString trimmed = text.mid(begin, end - begin);
    if (trimmed.isEmpty()) return std::nullopt;
    bool ok = false;
    double value = locale.toDouble(trimmed, &ok);
    // Leniently, the C form ("1.5") reads in every locale as well.
    if (!ok) value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString NumberFieldStepping::format(double value, int fractionDigits, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = plain.toString(value, 'f', std::max(0, fractionDigits));
    const QString point = plain.decimalPoint();
    if (fractionDigits > 0 && text.contains(point)) {
        while (text.endsWith(plain.zeroDigit())) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    if (text == QStringLiteral("-0")) text = plain.toString(0);
    return text;
}

OptionNumberField::OptionNumberField(Spec spec, OptionBinding<double> value, QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)), binding_(std::move(value))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QString title = QString::fromStdString(spec_.title.resolved());
    title_ = new QLabel(title, this);
    title_->setFont(ui::OptionControls::smallFont());
    title_->setCursor(Qt::SizeHorCursor);
    title_->installEventFilter(this);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    field_ = new QLineEdit(this);
    field_->setFont(ui::OptionControls::smallDigitFont());
    field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field_->setFixedWidth(spec_.width);
    field_->setAccessibleName(spec_.accessibilityTitle ? QString::fromStdString(spec_.accessibilityTitle->resolved())
                                                       : title);
    field_->installEventFilter(this);
    row->addWidget(field_, 0, Qt::AlignVCenter);
    connect(field_, &QLineEdit::returnPressed, this, [this] { commit(); });
    connect(field_, &QLineEdit::editingFinished, this, [this] {
        if (!field_->hasFocus()) commit();
    });
    if (spec_.unit) {
        auto* unit = ui::OptionControls::label(*spec_.unit);
        unit->setParent(this);
        unit->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(unit, 0, Qt::AlignVCenter);
    }
    follow();
}

QString OptionNumberField::text() const { return field_->text(); }

void OptionNumberField::set(double value)
{
    const double clamped = std::clamp(value, spec_.minimum, spec_.maximum);
    binding_.set(clamped);
    field_->setText(NumberFieldStepping::format(clamped, spec_.fractionDigits, QLocale()));
}

void OptionNumberField::commit()
{
    const std::optional<double> typed = NumberFieldStepping::parse(field_->text(), QLocale());
    set(typed ? *typed : binding_.get());
}

void OptionNumberField::step(int direction, bool shift)
{
    const double base = NumberFieldStepping::parse(field_->text(), QLocale()).value_or(binding_.get());
    set(base + double(direction) * (shift ? 10 : 1));
}

void OptionNumberField::scrub(double dx, bool shift)
{
    if (!scrubStart_) scrubStart_ = binding_.get();
    const double steps = std::trunc(dx / 2);
    set(*scrubStart_ + steps * (shift ? 10 : 1));
}

void OptionNumberField::endScrub() { scrubStart_.reset(); }

void OptionNumberField::follow()
{
    const double value = binding_.get();
    const std::optional<double> shown = NumberFieldStepping::parse(field_->text(), QLocale());
    if (!shown || *shown != value) field_->setText(NumberFieldStepping::format(value, spec_.fractionDigits, QLocale()));
}

bool OptionNumberField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            step(key->key() == Qt::Key_Up ? 1 : -1, key->modifiers() & Qt::ShiftModifier);
            return true;
        }
    }
    if (watched == title_) {
        if (event->type() == QEvent::MouseButtonPress) {
            pressAt_ = static_cast<QMouseEvent*>(event)->position();
            scrubbing_ = false;
            return true;
        }
        if (event->type() == QEvent::MouseMove && pressAt_) {
            const QPointF at = static_cast<QMouseEvent*>(event)->position();
            const double dx = at.x() - pressAt_->x();
            if (!scrubbing_ && std::hypot(dx, at.y() - pressAt_->y()) >= 2) scrubbing_ = true;
            if (scrubbing_) scrub(dx, QApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            pressAt_.reset();
            scrubbing_ = false;
            endScrub();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tavrin::selection
