#include "Core/Support/CoreStrings.h"

namespace tavrin::core {

std::string LocalizedString::resolved() const
{
    std::string text = localized(table_, key_, englishDefault_);
    if (arguments_.empty())
        return text;
    return formatted(text, std::span<const FormatArg>(arguments_));
}

} // namespace tavrin::core
