#include "Features/Effects/Import/Internal/ForeignText.h"

#include "Core/Extensibility/ForeignDescriptor.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tavrin::effects::foreigntext {

namespace {

std::string foreignTextFixed(double value, int precision)
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[512];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, precision);
    if (ec != std::errc()) return std::to_string(value);
    return std::string(buffer, end);
}

std::string foreignTextAsText(const Arg& arg)
{
    if (const auto* text = std::get_if<std::string>(&arg)) return *text;
    if (const auto* integer = std::get_if<long long>(&arg)) return std::to_string(*integer);
    return foreignTextFixed(std::get<double>(arg), 6);
}

std::string foreignTextAsInteger(const Arg& arg)
{
    if (const auto* integer = std::get_if<long long>(&arg)) return std::to_string(*integer);
    if (const auto* real = std::get_if<double>(&arg)) {
        if (std::isfinite(*real) && std::abs(*real) < 9.2e18) return std::to_string(static_cast<long long>(*real));
        return foreignTextFixed(*real, 0);
    }
    return std::get<std::string>(arg);
}

std::string foreignTextAsReal(const Arg& arg, int precision)
{
    if (const auto* real = std::get_if<double>(&arg)) return foreignTextFixed(*real, precision);
    if (const auto* integer = std::get_if<long long>(&arg)) return foreignTextFixed(double(*integer), precision);
    return std::get<std::string>(arg);
}

} // namespace

std::string format(std::string_view format, std::initializer_list<Arg> args)
{
    if (args.size() == 0) return std::string(format);
    const std::vector<Arg> values(args);
    std::string out;
    out.reserve(format.size() + 32);
    std::size_t next = 0;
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
        std::size_t j = i + 1;
        // An optional position "N$".
        std::optional<std::size_t> position;
        std::size_t k = j;
        std::size_t number = 0;
        while (k < format.size() && format[k] >= '0' && format[k] <= '9' && k - j < 3)
            number = number * 10 + std::size_t(format[k++] - '0');
        if (k > j && k < format.size() && format[k] == '$' && number >= 1) {
            position = number - 1;
            j = k + 1;
        }
        // An optional precision ".N".
        std::optional<int> precision;
        if (j < format.size() && format[j] == '.') {
            std::size_t p = j + 1;
            int digits = 0;
            while (p < format.size() && format[p] >= '0' && format[p] <= '9' && p - j <= 2)
                digits = digits * 10 + (format[p++] - '0');
            precision = digits;
            j = p;
        }
        // Length modifiers.
        while (j < format.size() && (format[j] == 'l' || format[j] == 'h' || format[j] == 'q' || format[j] == 'z'))
            ++j;
        if (j >= format.size()) {
            out.append(format.substr(i));
            break;
        }
        const char conversion = format[j];
        const bool known = conversion == '@' || conversion == 'd' || conversion == 'i' || conversion == 'u' ||
                           conversion == 'f';
        const std::size_t index = position.value_or(next);
        if (!known || index >= values.size()) {
            out.append(format.substr(i, j + 1 - i));
            i = j + 1;
            continue;
        }
        if (!position) ++next;
        const Arg& arg = values[index];
        if (conversion == '@')
            out += foreignTextAsText(arg);
        else if (conversion == 'f')
            out += foreignTextAsReal(arg, precision.value_or(6));
        else
            out += foreignTextAsInteger(arg);
        i = j + 1;
    }
    return out;
}

std::string text(std::string_view key, std::string_view englishDefault, std::initializer_list<Arg> args)
{
    return format(EffectsStrings::s(key, englishDefault), args);
}

void addReason(std::vector<std::string>& reasons, std::string reason)
{
    if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end()) reasons.push_back(std::move(reason));
}

std::optional<double> number(const core::ForeignObject& object, const std::string& key)
{
    const core::ForeignValue* value = object[key];
    return value ? value->doubleValue() : std::nullopt;
}

std::optional<bool> flag(const core::ForeignObject& object, const std::string& key)
{
    const core::ForeignValue* value = object[key];
    if (!value) return std::nullopt;
    if (value->kind() == core::ForeignValue::Kind::boolean || value->kind() == core::ForeignValue::Kind::integer)
        return value->boolValue();
    return std::nullopt;
}

} // namespace tavrin::effects::foreigntext
