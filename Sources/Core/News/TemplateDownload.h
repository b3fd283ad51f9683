#pragma once
// Fetches one single-file template package from the maker's web site and
// hands back its bytes only when they are exactly the announced file: the
// address lies on the maker's allowed hosts, the answer is a plain 200, the
// body is at most 20 MiB and its SHA-256 digest equals the one given. Nothing
// is written anywhere; every outcome is a result value, never an exception.
//
// Thread safety: `fetch` runs on the thread of the session it uses (the main
// thread in the program); `sha256` anywhere.
#include "Core/Support/Task.h"

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

class QUrl;

namespace tavrin::core {

class NewsSession;

namespace TemplateDownload {

/// The largest body accepted (20 MiB).
inline constexpr std::int64_t maxBytes = 20971520;

/// Why a download gave nothing.
class Failure {
public:
    enum class Kind : std::uint8_t { tooLarge, badResponse, hashMismatch, transport, notAllowed };

    static Failure tooLarge(std::int64_t bytes = maxBytes) { return Failure(Kind::tooLarge, bytes, {}, {}); }
    /// `status` is 0 when the answer was not HTTP.
    static Failure badResponse(std::int64_t status) { return Failure(Kind::badResponse, status, {}, {}); }
    static Failure hashMismatch(std::string expected, std::string got)
    {
        return Failure(Kind::hashMismatch, 0, std::move(expected), std::move(got));
    }
    /// `description` is the failure's localized description, or "abgebrochen" for a cancelled download.
    static Failure transport(std::string description) { return Failure(Kind::transport, 0, std::move(description), {}); }
    static Failure notAllowed() { return Failure(Kind::notAllowed, 0, {}, {}); }

    Kind kind() const { return kind_; }
    /// The byte count of tooLarge, the status of badResponse; 0 otherwise.
    std::int64_t number() const { return number_; }
    /// The expected digest of hashMismatch, the description of transport.
    const std::string& text() const { return text_; }
    /// The received digest of hashMismatch.
    const std::string& got() const { return got_; }

    /// The localized sentence to show (table "Core").
    std::string message() const;

    bool operator==(const Failure&) const = default;

private:
    Failure(Kind kind, std::int64_t number, std::string text, std::string got)
        : kind_(kind), number_(number), text_(std::move(text)), got_(std::move(got)) {}
    Kind kind_;
    std::int64_t number_;
    std::string text_;
    std::string got_;
};

/// The package bytes, or why there are none.
using Result = std::variant<std::vector<std::uint8_t>, Failure>;

/// Downloads `url` and checks it against `sha256` (hexadecimal, either case).
/// Uses `session`, or a session of NewsLoader::makeSession() for this one
/// download when none is given. Never throws; cancelling the awaiting task
/// gives transport("abgebrochen").
Task<Result> fetch(QUrl url, std::string sha256, NewsSession* session = nullptr);

/// The SHA-256 digest of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256(std::span<const std::uint8_t> bytes);

} // namespace TemplateDownload

} // namespace tavrin::core
