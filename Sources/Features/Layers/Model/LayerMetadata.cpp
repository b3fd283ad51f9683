#include "Features/Layers/Model/LayerMetadata.h"

#include "Features/Layers/LayersStrings.h"

#include "Core/Support/CodingErrors.h"
#include "Core/Support/Json.h"

#include <QCryptographicHash>

#include <cstring>

namespace tavrin::layers {

namespace {

struct LabelColorInfo {
    std::string_view raw;
    std::string_view titleKey;
    std::string_view english;
    std::string_view foreign;
};

constexpr std::array<LabelColorInfo, allLayerLabelColors.size()> labelColorTable{{
    {"none", "layers.label.none", "No colour", "None"},
    {"red", "layers.label.red", "Red", "Rd"},
    {"orange", "layers.label.orange", "Orange", "Orng"},
    {"yellow", "layers.label.yellow", "Yellow", "Ylw"},
    {"green", "layers.label.green", "Green", "Grn"},
    {"blue", "layers.label.blue", "Blue", "Bl"},
    {"violet", "layers.label.violet", "Violet", "Vlt"},
    {"gray", "layers.label.gray", "Gray", "Gry"},
}};

const LabelColorInfo& labelColorInfo(LayerLabelColor color) { return labelColorTable[std::size_t(color)]; }

/// The text without spaces and tabs at either end (line breaks stay).
std::string_view trimmedOfBlanks(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

/// Mixes `value` into `seed` in order (a 64-bit combine; the stamp is only
/// compared within one run, so no cryptographic digest is needed per revision).
void labelStampMix(std::uint64_t& seed, std::uint64_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 12) + (seed >> 4);
}

void labelStampWalk(const std::vector<core::LayerNode>& list, std::uint64_t& seed, bool& found)
{
    // Made once: the stamp runs on every revision of the document and walks every layer.
    static const std::string key(LayerMetadata::labelColorKey);
    for (const core::LayerNode& node : list) {
        const auto& extensions = *node.extensions;
        if (const auto it = extensions.find(key); it != extensions.end()) {
            found = true;
            labelStampMix(seed, core::UuidHash{}(node.id.raw));
            // The length first, so that neighbouring payloads cannot run into each other.
            const std::string_view payload(it->second.payload.data(), it->second.payload.size());
            labelStampMix(seed, payload.size());
            labelStampMix(seed, std::hash<std::string_view>{}(payload));
        }
        if (node.kind.isGroup()) labelStampWalk(node.children(), seed, found);
    }
}

} // namespace

std::string_view rawValue(LayerLabelColor color) { return labelColorInfo(color).raw; }

std::optional<LayerLabelColor> layerLabelColorFromRawValue(std::string_view raw)
{
    for (auto color : allLayerLabelColors)
        if (labelColorInfo(color).raw == raw) return color;
    return std::nullopt;
}

std::string title(LayerLabelColor color)
{
    const LabelColorInfo& info = labelColorInfo(color);
    return LayersStrings::s(info.titleKey, info.english);
}

std::optional<LayerLabelColor> layerLabelColorFromForeign(std::string_view text)
{
    const std::string_view name = trimmedOfBlanks(text);
    for (auto color : allLayerLabelColors)
        if (labelColorInfo(color).foreign == name) return color;
    return std::nullopt;
}

void to_json(core::Json& j, LayerLabelColor v) { j = std::string(rawValue(v)); }

void from_json(const core::Json& j, LayerLabelColor& v)
{
    const std::string text = core::json::toString(j);
    const auto color = layerLabelColorFromRawValue(text);
    if (!color)
        throw core::DecodingError::dataCorrupted("Cannot initialize LayerLabelColor from invalid String value " + text +
                                                 ".");
    v = *color;
}

namespace LayerMetadata {

void to_json(core::Json& j, const StoredLabelColor& v) { j = core::Json{{"color", v.color}}; }

void from_json(const core::Json& j, StoredLabelColor& v) { v.color = core::json::string(j, "color"); }

void setLabelColor(LayerLabelColor color, const std::vector<core::LayerID>& ids, core::DocumentState& state)
{
    const std::string key(labelColorKey);
    for (const core::LayerID& id : ids) {
        state.update(id, [&](core::LayerNode& node) {
            if (color == LayerLabelColor::none) {
                if (node.extensions->contains(key)) node.extensions.mutate().erase(key);
                return;
            }
            try {
                node.extensions.mutate()[key] =
                    core::OpaqueContent::encoding(key, 1, StoredLabelColor{std::string(rawValue(color))});
            } catch (const std::exception&) {
                node.extensions.mutate().erase(key);
            }
        });
    }
}

LayerLabelColor labelColor(const core::LayerNode* node)
{
    if (!node) return LayerLabelColor::none;
    const auto& extensions = *node->extensions;
    const auto it = extensions.find(std::string(labelColorKey));
    if (it == extensions.end()) return LayerLabelColor::none;
    try {
        const StoredLabelColor stored = it->second.decode<StoredLabelColor>();
        return layerLabelColorFromRawValue(stored.color).value_or(LayerLabelColor::none);
    } catch (const std::exception&) {
        return LayerLabelColor::none;
    }
}

std::uint64_t labelStamp(const core::DocumentState& state)
{
    std::uint64_t value = 0;
    bool found = false;
    labelStampWalk(state.layers, value, found);
    if (!found) return 0;
    // 0 means "no labels"; a mix that happens to come to zero must not say so.
    return value == 0 ? 1 : value;
}

} // namespace LayerMetadata

} // namespace tavrin::layers
