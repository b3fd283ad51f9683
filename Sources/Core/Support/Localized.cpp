#include "Core/Support/Localized.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <system_error>
#include <mutex>
#include <optional>

namespace tavrin::core {

// Besides the directives the header names, %.Nf (also %1$.Nf) writes a real
// number given as text or an integer with N fraction digits.
namespace {

using Table = std::map<std::string, std::string, std::less<>>;

// Loads ":/Localization/<table>.json" once. A damaged table is treated as
// absent: the English defaults are always a complete, correct set of texts.
Table loadTable(std::string_view name)
{
    Table table;
    QFile file(QStringLiteral(":/Localization/%1.json").arg(QString::fromUtf8(name.data(), qsizetype(name.size()))));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return table;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.value().isString())
            table.emplace(it.key().toStdString(), it.value().toString().toStdString());
    return table;
}

const Table& tableNamed(std::string_view name)
{
    // Guards the table cache: texts are looked up from worker threads too
    // (error messages are built where the error happens). Tables are never
    // removed, so references handed out stay valid.
    static std::mutex lock;
    static std::map<std::string, Table, std::less<>> tables;
    std::lock_guard guard(lock);
    auto it = tables.find(name);
    if (it == tables.end())
        it = tables.emplace(std::string(name), loadTable(name)).first;
    return it->second;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::string localized(std::string_view table, std::string_view key, std::string_view englishDefault)
{
    const Table& texts = tableNamed(table);
    if (auto it = texts.find(key); it != texts.end())
        return it->second;
    return std::string(englishDefault);
}

std::string FormatArg::text() const
{
    if (const auto* s = std::get_if<std::string>(&value_))
        return *s;
    if (const auto* n = std::get_if<long long>(&value_))
        return std::to_string(*n);
    return std::to_string(std::get<unsigned long long>(value_));
}

std::string formatted(std::string_view format, std::initializer_list<FormatArg> args)
{
    return formatted(format, std::span<const FormatArg>(args.begin(), args.size()));
}

namespace {
/// A number given as text (an integer or a real number written by
/// std::to_string) with `digits` fraction digits, halves away from zero; text
/// that is no number stays as it is.
std::string fixedDigits(const std::string& number, int digits)
{
    double value = 0;
    const char* first = number.data();
    const char* last = number.data() + number.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || !std::isfinite(value))
        return number;
    const double scale = std::pow(10.0, digits);
    double rounded = std::round(value * scale) / scale;
    if (rounded == 0)
        rounded = 0; // no "-0"
    char buffer[64];
    const int written = std::snprintf(buffer, sizeof buffer, "%.*f", digits, rounded);
    return written > 0 ? std::string(buffer, std::size_t(std::min(written, int(sizeof buffer) - 1))) : number;
}
} // namespace

std::string formatted(std::string_view format, std::span<const FormatArg> list)
{
    std::string out;
    out.reserve(format.size() + 16 * list.size());
    std::size_t next = 0; // the argument the next unnumbered directive takes
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out.push_back('%');
            i += 2;
            continue;
        }
        // %[n$](@|d|ld|lld|u|lu|llu)
        std::size_t j = i + 1;
        std::optional<std::size_t> position;
        {
            std::size_t k = j;
            std::size_t n = 0;
            while (k < format.size() && isDigit(format[k]) && k - j < 4)
                n = n * 10 + std::size_t(format[k++] - '0');
            if (k > j && k < format.size() && format[k] == '$' && n >= 1) {
                position = n - 1;
                j = k + 1;
            }
        }
        std::size_t end = 0;
        std::optional<int> precision; // a real-number directive %.Nf
        if (j < format.size() && format[j] == '@') {
            end = j + 1;
        } else if (j + 2 < format.size() && format[j] == '.' && isDigit(format[j + 1])) {
            std::size_t k = j + 1;
            int digits = 0;
            while (k < format.size() && isDigit(format[k]) && k - j <= 2)
                digits = digits * 10 + (format[k++] - '0');
            if (k < format.size() && format[k] == 'f') {
                precision = digits;
                end = k + 1;
            }
        } else {
            std::size_t k = j;
            while (k < format.size() && format[k] == 'l' && k - j < 2)
                ++k;
            if (k < format.size() && (format[k] == 'd' || format[k] == 'u' || format[k] == 'i'))
                end = k + 1;
        }
        if (end == 0) {
            // Not a directive this program writes: keep it as text.
            out.push_back('%');
            ++i;
            continue;
        }
        const std::size_t index = position ? *position : next;
        if (!position)
            ++next;
        if (index < list.size() && precision)
            out += fixedDigits(list[index].text(), *precision);
        else if (index < list.size())
            out += list[index].text();
        else
            out.append(format.substr(i, end - i));
        i = end;
    }
    return out;
}

} // namespace tavrin::core
