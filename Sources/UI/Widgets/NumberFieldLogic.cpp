#include "UI/Widgets/NumberFieldLogic.h"

#include "UI/Widgets/Internal/UIText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin::ui {

namespace {

constexpr double boundMagnitude = 2147483647.0;

QString trimmedBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString NumberFormat::string(double value) const
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', maximumFractionDigits);
    if (maximumFractionDigits > minimumFractionDigits) {
        const QString point = locale.decimalPoint();
        const qsizetype pointAt = text.indexOf(point);
        if (pointAt >= 0) {
            qsizetype keep = text.size();
            const qsizetype minimumEnd = pointAt + point.size() + minimumFractionDigits;
            while (keep > minimumEnd && text[keep - 1] == locale.zeroDigit()[0]) --keep;
            if (keep == pointAt + point.size()) keep = pointAt;
            text.truncate(keep);
        }
    }
    // A value that rounds to zero shows without a minus sign.
    if (text.startsWith(locale.negativeSign())) {
        bool ok = false;
        const double shown = locale.toDouble(text, &ok);
        if (ok && shown == 0) text.remove(0, locale.negativeSign().size());
    }
    return text;
}

std::optional<double> NumberFormat::read(const QString& text) const
{
    bool ok = false;
    const double value = QLocale().toDouble(text, &ok);
    if (!ok) return std::nullopt;
    return value;
}

namespace NumberFieldLogic {

DoubleRange sanitized(DoubleRange range)
{
    const double lower = std::isfinite(range.lower) ? range.lower : -boundMagnitude;
    const double upper = std::isfinite(range.upper) ? range.upper : boundMagnitude;
    return {std::min(lower, upper), std::max(lower, upper)};
}

double clamp(double value, DoubleRange range, std::optional<double> fallback)
{
    if (!std::isnan(value)) return std::clamp(value, range.lower, range.upper);
    if (fallback && !std::isnan(*fallback)) return std::clamp(*fallback, range.lower, range.upper);
    return range.lower;
}

std::int64_t toInt(double value, IntRange range)
{
    if (std::isnan(value)) return range.lower;
    const double limited =
        std::clamp(value, static_cast<double>(range.lower), static_cast<double>(range.upper));
    const double rounded = std::round(limited);
    if (rounded >= static_cast<double>(range.upper)) return range.upper;
    if (rounded <= static_cast<double>(range.lower)) return range.lower;
    return static_cast<std::int64_t>(rounded);
}

NumberFormat format(int fractionDigits, int minimumFractionDigits)
{
    const int maximum = std::max(fractionDigits, 0);
    return {maximum, std::clamp(minimumFractionDigits, 0, maximum)};
}

std::optional<double> parse(const QString& text, const NumberFormat& format)
{
    const QString trimmed = trimmedBlanks(text);
    if (trimmed.isEmpty()) return std::nullopt;
    if (const auto read = format.read(trimmed); read && std::isfinite(*read)) return read;
    QString plain = trimmed;
    plain.replace(u',', u'.');
    bool ok = false;
    const double value = plain.toDouble(&ok); // the locale-independent form
    if (std::isinf(value))
        return std::copysign(std::numeric_limits<double>::max(), value);
    if (ok && std::isfinite(value)) return value;
    return std::nullopt;
}

double scrubbed(double start, double translation, double step, bool shift, DoubleRange range)
{
    const double steps = std::trunc(translation / 2.0);
    return clamp(start + step * steps * (shift ? 10.0 : 1.0), range, start);
}

double stepped(double value, bool up, bool shift, double step, DoubleRange range)
{
    const double result = value + (shift ? 10.0 : 1.0) * (up ? step : -step);
    if (std::isnan(result)) return range.lower;
    return std::clamp(result, range.lower, range.upper);
}

QString rangeText(DoubleRange range, int fractionDigits, int minimumFractionDigits,
                  const std::optional<QString>& unit)
{
    const NumberFormat shown = format(fractionDigits, minimumFractionDigits);
    const std::string lower = shown.string(range.lower).toStdString();
    const std::string upper = shown.string(range.upper).toStdString();
    if (unit && !unit->isEmpty())
        return internal::uiFormat("ui.number.rangeUnit", "Range %1$@\u2013%2$@ %3$@",
                                  {lower, upper, unit->toStdString()});
    return internal::uiFormat("ui.number.range", "Range %1$@\u2013%2$@", {lower, upper});
}

double commit(const QString& text, double current, DoubleRange range, int fractionDigits)
{
    const double read = parse(text, format(fractionDigits, 0)).value_or(current);
    return clamp(read, range, current);
}

} // namespace NumberFieldLogic

} // namespace tavrin::ui
