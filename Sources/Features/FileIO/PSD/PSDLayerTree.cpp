#include "Features/FileIO/PSD/PSDLayerBuilder.h"

#include "Features/FileIO/FileIOStrings.h"

#include <algorithm>

namespace tavrin::fileio::PSDLayerBuilder {
namespace {

using core::LayerBlendMode;

/// The modes every layer keeps; the others become Normal with a warning.
bool takenOverEverywhere(LayerBlendMode mode)
{
    switch (mode) {
    case LayerBlendMode::normal:
    case LayerBlendMode::darken:
    case LayerBlendMode::multiply:
    case LayerBlendMode::colorBurn:
    case LayerBlendMode::lighten:
    case LayerBlendMode::screen:
    case LayerBlendMode::colorDodge:
    case LayerBlendMode::overlay:
    case LayerBlendMode::softLight:
    case LayerBlendMode::hardLight:
    case LayerBlendMode::difference:
    case LayerBlendMode::hue:
    case LayerBlendMode::saturation:
    case LayerBlendMode::color:
    case LayerBlendMode::luminosity: return true;
    default: return false;
    }
}

std::optional<LayerBlendMode> lookUp(const std::string& key)
{
    for (const auto& [k, mode] : blendModes())
        if (k == key) return mode;
    return std::nullopt;
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

const std::vector<std::pair<std::string, core::LayerBlendMode>>& blendModes()
{
    static const std::vector<std::pair<std::string, LayerBlendMode>> table{
        {"pass", LayerBlendMode::passThrough}, {"norm", LayerBlendMode::normal},
        {"diss", LayerBlendMode::dissolve},    {"dark", LayerBlendMode::darken},
        {"mul ", LayerBlendMode::multiply},    {"idiv", LayerBlendMode::colorBurn},
        {"lbrn", LayerBlendMode::linearBurn},  {"dkCl", LayerBlendMode::darkerColor},
        {"lite", LayerBlendMode::lighten},     {"scrn", LayerBlendMode::screen},
        {"div ", LayerBlendMode::colorDodge},  {"lddg", LayerBlendMode::linearDodge},
        {"lgCl", LayerBlendMode::lighterColor}, {"over", LayerBlendMode::overlay},
        {"sLit", LayerBlendMode::softLight},   {"hLit", LayerBlendMode::hardLight},
        {"vLit", LayerBlendMode::vividLight},  {"lLit", LayerBlendMode::linearLight},
        {"pLit", LayerBlendMode::pinLight},    {"hMix", LayerBlendMode::hardMix},
        {"diff", LayerBlendMode::difference},  {"smud", LayerBlendMode::exclusion},
        {"fsub", LayerBlendMode::subtract},    {"fdiv", LayerBlendMode::divide},
        {"hue ", LayerBlendMode::hue},         {"sat ", LayerBlendMode::saturation},
        {"colr", LayerBlendMode::color},       {"lum ", LayerBlendMode::luminosity},
    };
    return table;
}

std::string normalizedBlendKey(const std::string& key)
{
    if (lookUp(key)) return key;
    const std::string reversed(key.rbegin(), key.rend());
    if (lookUp(reversed)) return reversed;
    return key;
}

std::pair<core::LayerBlendMode, std::optional<std::string>> blendMode(const PSDLayerRecord& record, bool isGroup)
{
    const std::string key = normalizedBlendKey(isGroup && record.sectionBlendKey ? *record.sectionBlendKey : record.blendKey);
    const std::optional<LayerBlendMode> mode = lookUp(key);
    if (mode && (takenOverEverywhere(*mode) || (isGroup && *mode == LayerBlendMode::passThrough)))
        return {*mode, std::nullopt};
    const std::string modeName = mode ? core::title(*mode).resolved() : trimmed(key);
    return {LayerBlendMode::normal,
            FileIOStrings::s("fileio.psd.warn.blendMode",
                             "Layer \u201C%1$@\u201D: blend mode \u201C%2$@\u201D isn\u2019t supported and was set to Normal.",
                             {core::FormatArg(layerName(record)), core::FormatArg(modeName)})};
}

core::ImportedDocument assemble(const std::vector<PSDLayerRecord>& records, std::vector<std::optional<Built>> built,
                                const core::CanvasInfo& canvas)
{
    std::vector<std::vector<core::LayerNode>> stack(1);
    std::unordered_map<core::LayerID, core::LayerPixels> pixels;
    std::vector<std::string> warnings;
    bool orphanFolder = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const PSDLayerRecord& record = records[i];
        if (record.sectionType == PSDSectionType::boundingDivider) {
            stack.emplace_back();
            continue;
        }
        if (i >= built.size() || !built[i]) continue;
        Built& item = *built[i];
        warnings.insert(warnings.end(), item.warnings.begin(), item.warnings.end());
        pixels.insert_or_assign(item.node.id, std::move(item.pixels));
        if (record.sectionType == PSDSectionType::openFolder || record.sectionType == PSDSectionType::closedFolder) {
            std::vector<core::LayerNode> children;
            if (stack.size() == 1) {
                orphanFolder = true;
            } else {
                children = std::move(stack.back());
                stack.pop_back();
            }
            item.node.kind = core::LayerKind::group(std::move(children), record.sectionType == PSDSectionType::openFolder);
        }
        stack.back().push_back(std::move(item.node));
    }
    const bool merged = stack.size() > 1;
    while (stack.size() > 1) {
        std::vector<core::LayerNode> top = std::move(stack.back());
        stack.pop_back();
        for (core::LayerNode& node : top) stack.back().push_back(std::move(node));
    }
    if (merged || orphanFolder)
        warnings.push_back(FileIOStrings::s("fileio.psd.warn.groups",
                                            "The group structure is incomplete; affected layers were placed at the top level."));
    std::vector<core::ImportedLayer> layers;
    layers.reserve(stack.front().size());
    for (core::LayerNode& node : stack.front()) {
        core::LayerPixels own;
        if (auto found = pixels.find(node.id); found != pixels.end()) {
            own = std::move(found->second);
            pixels.erase(found);
        }
        layers.emplace_back(std::move(node), std::move(own));
    }
    return core::ImportedDocument(canvas, std::move(layers), std::move(warnings), std::move(pixels), {}, {}, false);
}

} // namespace tavrin::fileio::PSDLayerBuilder
