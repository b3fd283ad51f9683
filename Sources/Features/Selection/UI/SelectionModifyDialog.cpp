#include "Features/Selection/UI/SelectionModifyDialog.h"

#include "Core/Extensibility/Contexts.h"
#include "Features/Selection/SelectionStrings.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QVBoxLayout>

#include <cmath>

namespace tavrin::selection {

namespace {

/// `value` with at most `digits` fraction digits, none when it is whole.
QString modifyNumberText(double value, int digits, bool grouped)
{
    QLocale locale;
    if (grouped)
        locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    else
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    const double scale = std::pow(10.0, digits);
    const double rounded = std::round(value * scale) / scale;
    const int shown = rounded == std::floor(rounded) ? 0 : digits;
    return locale.toString(rounded, 'f', shown);
}

QString trimmedSpacesAndTabs(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (first < last && blank(text[first])) ++first;
    while (last > first && blank(text[last - 1])) --last;
    return text.mid(first, last - first);
}

} // namespace

SelectionModifyDialog::SelectionModifyDialog(ModifyDialogSpec spec, std::shared_ptr<DialogReply> reply, double initial,
                                             QWidget* parent)
    : SelectionSheet(16, 380, parent), spec_(spec), reply_(std::move(reply))
{
    setObjectName(QStringLiteral("selectionModifySheet"));
    addTitle(QString::fromStdString(spec.title().resolved()), true);

    const QString label = QString::fromStdString(spec.fieldLabel().resolved());
    field_ = new QLineEdit(formattedValue(spec, initial), this);
    field_->setObjectName(QStringLiteral("selectionModifyValue"));
    field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field_->setAccessibleName(label);
    field_->setAccessibleDescription(rangeHint(spec));
    rows()->addLayout(makeModifyFieldRow(label, field_, this));

    hint_ = new QLabel(rangeHint(spec), this);
    hint_->setObjectName(QStringLiteral("selectionModifyHint"));
    hint_->setWordWrap(true);
    QFont caption = hint_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    hint_->setFont(caption);
    QPalette red = hint_->palette();
    red.setColor(QPalette::WindowText, QColor(215, 0, 21));
    hint_->setPalette(red);
    rows()->addWidget(hint_);

    addButtonRow();
    setInitialFocus(field_);
    connect(field_, &QLineEdit::textChanged, this, [this] { refresh(); });
    refresh();
}

SelectionModifyDialog::~SelectionModifyDialog() = default;

QString SelectionModifyDialog::formattedValue(ModifyDialogSpec spec, double value)
{
    return modifyNumberText(value, spec.fractionDigits(), false);
}

std::optional<double> SelectionModifyDialog::parsedValue(const QString& text)
{
    bool ok = false;
    const double value = QLocale().toDouble(trimmedSpacesAndTabs(text), &ok);
    if (!ok) return std::nullopt;
    return value;
}

QString SelectionModifyDialog::rangeHint(ModifyDialogSpec spec)
{
    return QString::fromStdString(SelectionStrings::s(
        "selection.dialog.range", "Enter a value between %@ and %@ pixels.",
        {core::FormatArg(modifyNumberText(spec.minimumValue(), spec.fractionDigits(), true).toStdString()),
         core::FormatArg(modifyNumberText(spec.maximumValue(), spec.fractionDigits(), true).toStdString())}));
}

std::optional<double> SelectionModifyDialog::value() const { return parsedValue(field_->text()); }

bool SelectionModifyDialog::isValid() const
{
    const std::optional<double> entered = value();
    return entered && spec_.accepts(*entered);
}

void SelectionModifyDialog::refresh()
{
    const bool valid = isValid();
    hint_->setVisible(!valid);
    okButton()->setEnabled(valid);
}

void SelectionModifyDialog::finish(std::optional<double> entered)
{
    reply_->send(entered && spec_.accepts(*entered) ? entered : std::nullopt);
    // Checked again: a value that turned invalid answers none and still closes.
    host().dismissSheet();
}

void SelectionModifyDialog::sendResult()
{
    const std::optional<double> entered = value();
    reply_->send(entered && spec_.accepts(*entered) ? entered : std::nullopt);
}

void SelectionModifyDialog::sendNone() { reply_->send(std::nullopt); }

namespace SelectionModifyDialogs {

core::Task<std::optional<double>> askValue(ModifyDialogSpec spec, double initial, core::CommandContext& context)
{
    auto reply = std::make_shared<DialogReply>();
    DialogReply::Awaiter answer = reply->answer();
    std::function<QWidget*()> build = [reply, spec, initial]() -> QWidget* {
        return new SelectionModifyDialog(spec, reply, initial);
    };
    reply.reset();
    // From here on only the sheet keeps the box: a context that shows
    // nothing drops it, and the answer is none.
    context.presentSheet(selectionSheetRequest(std::move(build)));
    std::optional<double> result = co_await answer;
    co_return result;
}

} // namespace SelectionModifyDialogs

} // namespace tavrin::selection
