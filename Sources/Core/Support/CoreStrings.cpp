#include "Core/Support/CoreStrings.h"

namespace tavrin::core {

std::string LocalizedString::resolved() const
{
    std::string text = localized(table_, key_, englishDefault_);
    if (arguments_.empty())
        return text;
    return formatted(text, std::span<const FormatArg>(arguments_));
}

namespace CoreStrings {

std::string s(std::string_view key, std::string_view englishDefault)
{
    return localized(table, key, englishDefault);
}

std::string s(std::string_view key, std::string_view englishDefault, std::initializer_list<FormatArg> arguments)
{
    return formatted(localized(table, key, englishDefault), arguments);
}

LocalizedString r(std::string_view key, std::string_view englishDefault)
{
    return LocalizedString(std::string(table), std::string(key), std::string(englishDefault));
}

LocalizedString r(std::string_view key, std::string_view englishDefault, std::initializer_list<FormatArg> arguments)
{
    return LocalizedString(std::string(table), std::string(key), std::string(englishDefault), arguments);
}

} // namespace CoreStrings

} // namespace tavrin::core
