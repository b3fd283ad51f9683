#pragma once
// The rules of numeric entry: how typed text is read, how values are limited
// to a range, stepped, scrubbed and shown. The number field follows them, and
// feature packages call them directly.
//
// Thread safety: pure functions of their arguments (formatting reads the
// current default locale); callable from any thread.
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace tavrin::ui {

/// A closed range of reals, lower ≤ upper once sanitized.
struct DoubleRange {
    double lower = 0;
    double upper = 0;
    bool operator==(const DoubleRange&) const = default;
};

/// A closed range of whole numbers.
struct IntRange {
    std::int64_t lower = 0;
    std::int64_t upper = 0;
};

/// How a number is shown: between `minimumFractionDigits` and
/// `maximumFractionDigits` fraction digits, never with thousands separators,
/// in the locale current when it is used.
struct NumberFormat {
    int maximumFractionDigits = 0;
    int minimumFractionDigits = 0;

    QString string(double value) const;
    /// Reads `text` strictly in the current locale (group separators allowed).
    std::optional<double> read(const QString& text) const;
};

namespace NumberFieldLogic {

/// Bounds that are not finite become ∓2147483647; then the two are ordered.
DoubleRange sanitized(DoubleRange range);
/// A value that is not NaN, limited to the range; NaN gives the fallback
/// limited to the range, or the lower bound without a usable fallback.
double clamp(double value, DoubleRange range, std::optional<double> fallback = std::nullopt);
/// NaN gives the lower bound; otherwise the value limited to the range and
/// rounded half away from zero.
std::int64_t toInt(double value, IntRange range);
/// The field's number format with at most max(fractionDigits, 0) digits.
NumberFormat format(int fractionDigits, int minimumFractionDigits);
/// Lenient reading: the locale's form first, then a plain number with commas
/// read as points; a plain infinity gives the largest finite value of its sign.
std::optional<double> parse(const QString& text, const NumberFormat& format);
/// Dragging sideways: one step per 2 points (ten with Shift), truncated.
double scrubbed(double start, double translation, double step, bool shift, DoubleRange range);
/// One arrow-key step (ten with Shift), limited to the range.
double stepped(double value, bool up, bool shift, double step, DoubleRange range);
/// "Range 0–100 px", the field's tooltip.
QString rangeText(DoubleRange range, int fractionDigits, int minimumFractionDigits,
                  const std::optional<QString>& unit);
/// The value a text confirms: read, or the current value when unreadable, then limited.
double commit(const QString& text, double current, DoubleRange range, int fractionDigits);

} // namespace NumberFieldLogic

} // namespace tavrin::ui
