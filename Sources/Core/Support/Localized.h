#pragma once
// Localised texts and message formatting.
//
// Every user-visible text goes through `localized(table, key, englishDefault)`,
// one table per library ("Core", "UI", …). A table is an optional Qt resource
// ":/Localization/<table>.json" holding an object of key → text; when the table
// or the key is absent the English default written at the call site is the
// text, so English needs no table at all.
//
// `formatted` fills a printf-like template: %@ takes a text, %d / %i / %ld / %lld
// (and their unsigned %u / %lu / %llu) take an integer, %% is a literal
// percent. Arguments are used in order, or by position with %1$@, %2$lld. A
// substituted argument is copied as is, so a % inside it is never read as a
// directive. A directive with no matching argument, or one it does not know,
// is copied literally rather than guessed at.
//
// Thread safety: both functions may be called from any thread; loaded tables
// are cached behind a lock.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace tavrin::core {

std::string localized(std::string_view table, std::string_view key, std::string_view englishDefault);

/// One argument of `formatted`: a text or an integer.
class FormatArg {
public:
    FormatArg(std::string text) : value_(std::move(text)) {}
    FormatArg(const char* text) : value_(std::string(text ? text : "")) {}
    FormatArg(std::string_view text) : value_(std::string(text)) {}
    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
    FormatArg(T number)
    {
        if constexpr (std::is_signed_v<T>)
            value_ = static_cast<long long>(number);
        else
            value_ = static_cast<unsigned long long>(number);
    }

    /// The argument as text (an integer in decimal).
    std::string text() const;

    bool operator==(const FormatArg&) const = default;

private:
    std::variant<std::string, long long, unsigned long long> value_;
};

std::string formatted(std::string_view format, std::initializer_list<FormatArg> args);
/// The same for arguments kept in a container (a text resolved later).
std::string formatted(std::string_view format, std::span<const FormatArg> args);

} // namespace tavrin::core
