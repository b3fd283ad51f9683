#include "Features/FileIO/PSD/PSDAdjustmentSource.h"

#include "Features/FileIO/PSD/PSDKeySets.h"

#include "Core/Model/Layers.h"
#include "Core/Support/Json.h"

#include <QCryptographicHash>

#include <algorithm>

namespace tavrin::fileio {

const std::set<std::string>& PSDAdjustmentSource::excludedKeys()
{
    static const std::set<std::string> keys{"clrL"};
    return keys;
}

std::optional<PSDAdjustmentSource> PSDAdjustmentSource::make(const PSDLayerRecord& record,
                                                             std::span<const std::uint8_t> data,
                                                             const core::OpaqueContent& content)
{
    std::vector<std::pair<std::string, PSDByteRange>> kept;
    for (const auto& [key, range] : record.adjustmentBlocks)
        if (!excludedKeys().contains(key)) kept.emplace_back(key, range);
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second.first < b.second.first; });
    if (kept.empty()) return std::nullopt;
    const auto count = std::int64_t(data.data() ? data.size() : 0);
    PSDAdjustmentSource source;
    for (const auto& [key, range] : kept) {
        if (range.second > count || range.first < 0 || range.first > range.second) return std::nullopt;
        source.blocks[key] = std::vector<std::uint8_t>(data.begin() + range.first, data.begin() + range.second);
        source.order.push_back(key);
    }
    source.contentFingerprint = fingerprint(content);
    source.recordFlags = record.flags;
    return source;
}

std::string PSDAdjustmentSource::fingerprint(const core::OpaqueContent& content)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const char zero = 0;
    hash.addData(QByteArrayView(content.typeID.data(), qsizetype(content.typeID.size())));
    hash.addData(QByteArrayView(&zero, 1));
    const std::string version = std::to_string(content.version);
    hash.addData(QByteArrayView(version.data(), qsizetype(version.size())));
    hash.addData(QByteArrayView(&zero, 1));
    hash.addData(QByteArrayView(content.payload.data(), qsizetype(content.payload.size())));
    return hash.result().toHex().toStdString();
}

std::optional<PSDAdjustmentSource> PSDAdjustmentSource::find(const core::LayerNode& node)
{
    const auto& extensions = *node.extensions;
    const auto found = extensions.find(typeID);
    if (found == extensions.end()) return std::nullopt;
    if (found->second.typeID != typeID || found->second.version >= 2) return std::nullopt;
    try {
        return found->second.decode<PSDAdjustmentSource>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::vector<std::pair<std::string, std::vector<std::uint8_t>>>> PSDAdjustmentSource::orderedBlocks() const
{
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> result;
    for (const std::string& key : order) {
        const auto bytes = blocks.find(key);
        if (!PSDLayerBuilder::adjustmentKeys().contains(key) || excludedKeys().contains(key) || key.size() != 4 ||
            bytes == blocks.end())
            return std::nullopt;
        result.emplace_back(key, bytes->second);
    }
    if (result.empty()) return std::nullopt;
    return result;
}

void to_json(core::Json& j, const PSDAdjustmentSource& source)
{
    core::Json blocks = core::Json::object();
    for (const auto& [key, bytes] : source.blocks) blocks[key] = core::base64Encoded(std::string(bytes.begin(), bytes.end()));
    j = core::Json{{"blocks", std::move(blocks)},
                   {"order", source.order},
                   {"contentFingerprint", source.contentFingerprint},
                   {"recordFlags", source.recordFlags}};
}

void from_json(const core::Json& j, PSDAdjustmentSource& source)
{
    namespace json = core::json;
    PSDAdjustmentSource read;
    const core::Json& blocks = json::require(j, "blocks");
    if (!blocks.is_object()) throw core::DecodingError(core::DecodingError::Kind::typeMismatch, "blocks");
    for (const auto& [key, value] : blocks.items()) {
        const std::string bytes = core::base64Decoded(json::toString(value, key), key);
        read.blocks[key] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
    const core::Json& order = json::require(j, "order");
    if (!order.is_array()) throw core::DecodingError(core::DecodingError::Kind::typeMismatch, "order");
    for (const core::Json& key : order) read.order.push_back(json::toString(key, "order"));
    read.contentFingerprint = json::string(j, "contentFingerprint");
    const std::int64_t flags = json::int64(j, "recordFlags");
    if (flags < 0 || flags > 255) throw core::DecodingError(core::DecodingError::Kind::dataCorrupted, "recordFlags");
    read.recordFlags = std::uint8_t(flags);
    source = std::move(read);
}

} // namespace tavrin::fileio
