#pragma once
// The adjustment blocks of an imported Photoshop adjustment layer, kept
// byte for byte with a fingerprint of the adjustment they were translated
// into: as long as the layer's adjustment still has that fingerprint (the user
// has not changed it), saving as Photoshop writes Photoshop's own settings
// back instead of the translation. Stored in the layer's extensions under
// "fileio.psd.adjustmentSource" (JSON, version 1).
//
// Thread safety: plain value; pure functions; any thread.
#include "Core/Model/OpaqueContent.h"
#include "Core/Support/JsonFwd.h"
#include "Features/FileIO/PSD/PSDRecords.h"

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::core {
struct LayerNode;
}

namespace tavrin::fileio {

struct PSDAdjustmentSource {
    static constexpr const char* typeID = "fileio.psd.adjustmentSource";
    static constexpr std::int64_t version = 1;

    std::map<std::string, std::vector<std::uint8_t>> blocks;
    std::vector<std::string> order;  ///< the keys by their position in the file
    std::string contentFingerprint;  ///< 64 lowercase hexadecimal digits
    std::uint8_t recordFlags = 0;

    /// Blocks never kept: {"clrL"}.
    static const std::set<std::string>& excludedKeys();
    /// None when there is nothing to keep or a block lies outside `data`.
    static std::optional<PSDAdjustmentSource> make(const PSDLayerRecord& record, std::span<const std::uint8_t> data,
                                                   const core::OpaqueContent& content);
    /// SHA-256 of the type, a zero byte, the version in decimal, a zero byte and the payload.
    static std::string fingerprint(const core::OpaqueContent& content);
    /// The record a layer keeps; none when missing, foreign, newer or undecodable.
    static std::optional<PSDAdjustmentSource> find(const core::LayerNode& node);
    /// The blocks to write back in file order; none when any kept key is not a
    /// known four-character adjustment key with bytes, or nothing is kept.
    std::optional<std::vector<std::pair<std::string, std::vector<std::uint8_t>>>> orderedBlocks() const;

    bool operator==(const PSDAdjustmentSource&) const = default;
};

/// {"blocks": {key: Base64}, "order": [...], "contentFingerprint": "...", "recordFlags": 0…255}.
void to_json(core::Json& j, const PSDAdjustmentSource& source);
void from_json(const core::Json& j, PSDAdjustmentSource& source);

} // namespace tavrin::fileio
