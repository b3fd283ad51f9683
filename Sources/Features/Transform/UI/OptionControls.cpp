// Controls shared by the transform option bars.
#include "Features/Transform/UI/OptionControls.h"

#include "Features/Transform/TransformStrings.h"
#include "UI/Widgets/OptionRow.h"
#include "UI/Widgets/SystemSymbols.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace tavrin::transform::OptionControls {

QString number(double value, int digits)
{
    const double scale = std::pow(10.0, digits);
    double rounded = std::round(value * scale) / scale;
    if (rounded == 0) rounded = 0;  // no "-0"
    QString text = QLocale().toString(rounded, 'f', digits);
    const QString point = QLocale().decimalPoint();
    if (digits > 0 && text.contains(point)) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text;
}

std::optional<double> parse(QString text, const QString& unit)
{
    text = text.trimmed();
    if (!unit.isEmpty() && text.endsWith(unit)) text.chop(unit.size());
    text = text.trimmed();
    bool ok = false;
    double value = QLocale().toDouble(text, &ok);
    if (!ok) value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

NumberField numberField(const QString& label, const QString& spoken, core::DocumentLimits::DoubleRange range,
                        const QString& unit, int fractionDigits, int width, std::function<double()> get,
                        std::function<void(double)> set)
{
    NumberField made;
    made.view = new QWidget;
    auto* layout = new QHBoxLayout(made.view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(ui::OptionControls::label(label));
    made.field = new QLineEdit;
    made.field->setFont(ui::OptionControls::smallDigitFont());
    made.field->setFixedWidth(width);
    ui::OptionControls::axLabel(made.field, spoken);
    layout->addWidget(made.field);
    QLineEdit* field = made.field;
    auto show = [field, get, unit, fractionDigits] {
        field->setText(number(get(), fractionDigits) + unit);
    };
    QObject::connect(field, &QLineEdit::editingFinished, field, [field, range, unit, set, show] {
        if (const auto value = parse(field->text(), unit))
            set(std::clamp(*value, range.lowerBound, range.upperBound));
        show();
    });
    made.refresh = [field, show] {
        if (!field->hasFocus()) show();
    };
    made.refresh();
    return made;
}

QToolButton* symbolButton(const char* symbol, const QString& spoken)
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setIcon(ui::SystemSymbols::icon(symbol));
    button->setToolTip(spoken);
    ui::OptionControls::axLabel(button, spoken);
    return button;
}

QWidget* commitButtons(bool isBusy, std::function<void()> cancel, std::function<void()> apply)
{
    using S = TransformStrings;
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* cancelButton = symbolButton("xmark", QString::fromStdString(S::s("transform.cancel", "Cancel")));
    cancelButton->setToolTip(QString::fromStdString(S::s("transform.cancel.help", "Cancel (Esc)")));
    cancelButton->setObjectName(QStringLiteral("cancel"));
    auto* applyButton = symbolButton("checkmark", QString::fromStdString(S::s("transform.apply", "Apply")));
    applyButton->setToolTip(QString::fromStdString(S::s("transform.apply.help", "Apply (Return)")));
    applyButton->setObjectName(QStringLiteral("apply"));
    applyButton->setEnabled(!isBusy);
    QObject::connect(cancelButton, &QToolButton::clicked, cancelButton, [cancel] { cancel(); });
    QObject::connect(applyButton, &QToolButton::clicked, applyButton, [apply] { apply(); });
    layout->addWidget(cancelButton);
    layout->addWidget(applyButton);
    return row;
}

} // namespace tavrin::transform::OptionControls
