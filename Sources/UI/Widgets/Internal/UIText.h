#pragma once
// Texts of the UI library: looked up in its string table "UI", with the
// English default written at the call site.
//
// Thread safety: any thread.
#include "Core/Support/Localized.h"

#include <QString>

#include <initializer_list>
#include <string_view>

namespace tavrin::ui::internal {

inline QString uiText(std::string_view key, std::string_view englishDefault)
{
    return QString::fromStdString(core::localized("UI", key, englishDefault));
}

/// A key without an English default in the code: its wording lives in the
/// table, and the key itself shows where the table lacks it.
inline QString uiText(std::string_view key)
{
    return uiText(key, key);
}

inline QString uiFormat(std::string_view key, std::string_view englishDefault,
                        std::initializer_list<core::FormatArg> args)
{
    return QString::fromStdString(core::formatted(core::localized("UI", key, englishDefault), args));
}

} // namespace tavrin::ui::internal
