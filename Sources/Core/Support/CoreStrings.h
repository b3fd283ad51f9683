#pragma once
// Texts of the core library (string table "Core").
//
// `CoreStrings::s` resolves a text now; `CoreStrings::r` keeps the key and
// default in a `LocalizedString` so that a menu title or a history entry can
// be resolved when it is shown. Both take optional arguments for the text's
// %@ / %lld placeholders; a text given arguments writes a literal percent as
// %%, a text without arguments is used as it stands.
//
// Thread safety: any thread; LocalizedString is an immutable value.
#include "Core/Support/Localized.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::core {

/// A text to be resolved later: the table, the key, the English default and
/// the arguments of its placeholders.
class LocalizedString {
public:
    LocalizedString() = default;
    LocalizedString(std::string table, std::string key, std::string englishDefault, std::vector<FormatArg> arguments = {})
        : table_(std::move(table)), key_(std::move(key)), englishDefault_(std::move(englishDefault)),
          arguments_(std::move(arguments)) {}

    const std::string& table() const { return table_; }
    const std::string& key() const { return key_; }
    const std::string& englishDefault() const { return englishDefault_; }
    const std::vector<FormatArg>& arguments() const { return arguments_; }
    /// The text in the current language, looked up and filled in now.
    std::string resolved() const;

    bool operator==(const LocalizedString&) const = default;

private:
    std::string table_;
    std::string key_;
    std::string englishDefault_;
    std::vector<FormatArg> arguments_;
};

/// A string table's name as a template argument ("Paint").
template <std::size_t N>
struct StringTableName {
    constexpr StringTableName(const char (&name)[N])
    {
        for (std::size_t i = 0; i < N; ++i) chars[i] = name[i];
    }
    char chars[N]{};
};

/// The texts of the string table `Name`. Each library names its own table
/// once (`struct PaintStrings : core::StringTable<"Paint"> {};`) and reads
/// every text through it: `s` resolves a text now, `r` keeps the key and
/// default for later. A key the table lacks gives its English default.
template <StringTableName Name>
struct StringTable {
    static constexpr std::string_view table{Name.chars, sizeof(Name.chars) - 1};

    /// The text `key`, resolved now.
    static std::string s(std::string_view key, std::string_view englishDefault)
    {
        return localized(table, key, englishDefault);
    }
    /// The text `key` with its placeholders filled from `arguments`, resolved now.
    static std::string s(std::string_view key, std::string_view englishDefault,
                         std::initializer_list<FormatArg> arguments)
    {
        return formatted(localized(table, key, englishDefault), arguments);
    }
    /// The text `key`, to be resolved later.
    static LocalizedString r(std::string_view key, std::string_view englishDefault)
    {
        return LocalizedString(std::string(table), std::string(key), std::string(englishDefault));
    }
    /// The text `key` with arguments for its placeholders, to be resolved later.
    static LocalizedString r(std::string_view key, std::string_view englishDefault,
                             std::initializer_list<FormatArg> arguments)
    {
        return LocalizedString(std::string(table), std::string(key), std::string(englishDefault), arguments);
    }
};

/// The core library's texts (table "Core").
struct CoreStrings : StringTable<"Core"> {};

} // namespace tavrin::core
