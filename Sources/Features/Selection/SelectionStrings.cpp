#include "Features/Selection/SelectionStrings.h"

namespace tavrin::selection::SelectionStrings {

core::LocalizedString r(std::string_view key, std::string_view englishDefault)
{
    return core::LocalizedString(std::string(table), std::string(key), std::string(englishDefault));
}

std::string s(std::string_view key, std::string_view englishDefault)
{
    return core::localized(table, key, englishDefault);
}

std::string s(std::string_view key, std::string_view englishDefault, std::initializer_list<core::FormatArg> arguments)
{
    return core::formatted(core::localized(table, key, englishDefault), arguments);
}

} // namespace tavrin::selection::SelectionStrings
