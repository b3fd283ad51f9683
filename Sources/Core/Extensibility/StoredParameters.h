#pragma once
// How the parameters of adjustments and layer effects are kept in a
// document: as OpaqueContent (type identifier = the descriptor's id, the
// implementation's current version, JSON bytes with sorted keys). Reading
// migrates an older version and refuses a newer one.
//
// Thread safety: pure functions; any thread.
#include "Core/Model/OpaqueContent.h"
#include "Core/Support/CoreErrors.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace tavrin::core::StoredParameters {

/// The parameters stored in `content` for an implementation at
/// `currentVersion`:
/// - the same version: the payload decoded as P (DecodingError when it does
///   not have P's shape);
/// - an older version: `migrate(payload, storedVersion)`, whose error is passed on;
/// - a newer version: ContentError::unsupportedVersion with the stored version.
/// The content's type identifier is not looked at: the caller picked the
/// implementation by it.
template <class P, class Migrate>
P decode(const OpaqueContent& content, std::int64_t currentVersion, Migrate&& migrate)
{
    if (content.version == currentVersion) return content.decode<P>();
    if (content.version < currentVersion) return std::forward<Migrate>(migrate)(content.payload, content.version);
    throw ContentError::unsupportedVersion(content.version);
}

/// `decode`, with any failure answered by nullopt: for the measuring and
/// blending operations, which fall back silently.
template <class P, class Migrate>
std::optional<P> decodeIfPossible(const OpaqueContent& content, std::int64_t currentVersion, Migrate&& migrate) noexcept
{
    try {
        return decode<P>(content, currentVersion, std::forward<Migrate>(migrate));
    } catch (...) {
        return std::nullopt;
    }
}

/// `parameters` as stored content of `typeID` at `version`: canonical JSON
/// with sorted keys. EncodingError for a NaN or an infinity in the record.
template <class P>
OpaqueContent encode(std::string typeID, std::int64_t version, const P& parameters)
{
    return OpaqueContent::encoding(std::move(typeID), version, parameters);
}

} // namespace tavrin::core::StoredParameters
