#include "Features/FileIO/Metadata/SourceMetadata.h"

#include <algorithm>

namespace tavrin::fileio {

namespace {

void stripNodeSourceMetadata(core::LayerNode& node)
{
    if (node.extensions->count(SourceMetadata::key)) node.extensions.mutate().erase(SourceMetadata::key);
    if (!node.kind.isGroup()) return;
    bool touched = false;
    for (const auto& child : node.children()) touched = touched || child.extensions->count(SourceMetadata::key) || child.kind.isGroup();
    if (!touched) return;
    // Copying the children first keeps their order and the group's expanded flag.
    for (auto& child : node.kind.mutableChildren()) stripNodeSourceMetadata(child);
}

const PlistDictionary* dictionaryIn(const PlistDictionary& d, const std::string& name)
{
    const auto it = d.find(name);
    return it == d.end() ? nullptr : it->second.get<PlistDictionary>();
}

} // namespace

const std::vector<std::string>& SourceMetadata::capturedDictionaries()
{
    static const std::vector<std::string> names{"{Exif}", "{ExifAux}", "{GPS}", "{IPTC}", "{TIFF}"};
    return names;
}

const std::vector<std::string>& SourceMetadata::iptcLocationKeys()
{
    static const std::vector<std::string> keys{"City",
                                               "SubLocation",
                                               "Province/State",
                                               "Country/PrimaryLocationName",
                                               "Country/PrimaryLocationCode",
                                               "ContentLocationName",
                                               "ContentLocationCode"};
    return keys;
}

std::optional<std::string> SourceMetadata::capture(const PlistDictionary& properties)
{
    PlistDictionary kept;
    for (const auto& name : capturedDictionaries()) {
        const auto* d = dictionaryIn(properties, name);
        if (!d || d->empty()) continue;
        // Only what the binary form can hold is kept (finite numbers, UTF-8 text).
        try {
            (void)BinaryPropertyList::write(*d);
        } catch (const PropertyListError&) {
            continue;
        }
        kept[name] = *d;
    }
    if (kept.empty()) return std::nullopt;
    try {
        return BinaryPropertyList::write(kept);
    } catch (const PropertyListError&) {
        return std::nullopt;
    }
}

void SourceMetadata::strip(core::ImportedDocument& document)
{
    document.metadata.erase(key);
    for (auto& layer : document.layers) stripNodeSourceMetadata(layer.node);
}

std::optional<std::string> SourceMetadata::find(const core::DocumentState& state)
{
    const auto it = state.metadata.find(key);
    if (it == state.metadata.end() || it->second.typeID != typeID || it->second.version > version) return std::nullopt;
    return it->second.payload;
}

PlistDictionary SourceMetadata::exportProperties(const std::optional<std::string>& payload, bool removeLocation)
{
    PlistDictionary result;
    if (!payload) return result;
    PlistValue stored;
    try {
        stored = BinaryPropertyList::read(*payload);
    } catch (const PropertyListError&) {
        return result;
    }
    const auto* all = stored.get<PlistDictionary>();
    if (!all) return result;
    for (const auto& name : capturedDictionaries()) {
        const auto* d = dictionaryIn(*all, name);
        if (!d) continue;
        PlistDictionary kept = *d;
        if (name == "{GPS}" && removeLocation) continue;
        if (name == "{Exif}") {
            kept.erase("PixelXDimension");
            kept.erase("PixelYDimension");
            kept.erase("SubjectArea");
        } else if (name == "{TIFF}") {
            kept.erase("Orientation");
        } else if (name == "{IPTC}" && removeLocation) {
            for (const auto& k : iptcLocationKeys()) kept.erase(k);
        }
        if (!kept.empty()) result[name] = std::move(kept);
    }
    return result;
}

} // namespace tavrin::fileio
