#pragma once
// Two decisions of the Photoshop layer import about content the editor does
// not read as such: what becomes of an adjustment layer (translated through
// the adjustment catalogue, unreadable, or not translated and kept as its
// stored pixels), and which warnings the user gets for a layer (text, smart
// objects, fill layers, adjustments kept as pixels, layer styles, vector masks).
//
// Thread safety: any thread; the layer import decides for several layers at once.
#include "Core/Model/OpaqueContent.h"
#include "Features/FileIO/PSD/PSDRecords.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavrin::core {
class ForeignAdjustmentCatalog;
}

namespace tavrin::fileio::PSDLayerBuilder {

struct AdjustmentOutcome {
    enum class Kind { translated, unreadable, notTranslated };
    Kind kind = Kind::notTranslated;
    /// The editor's adjustment of a translated layer.
    core::OpaqueContent content;
    /// The approximation warning of a translated layer (none when exact), or
    /// the warning of an unreadable one.
    std::optional<std::string> warning;

    bool operator==(const AdjustmentOutcome&) const = default;
};

/// The layer's name in the texts: the Unicode name, else the Pascal name.
std::string layerName(const PSDLayerRecord& record);
/// Never throws: a refusal is only logged, any other failure is logged and warned about.
AdjustmentOutcome adjustmentOutcome(const PSDLayerRecord& record, std::span<const std::uint8_t> data,
                                    const core::ForeignAdjustmentCatalog& catalog);
/// The localized text of a translator's reason code.
std::string reasonText(const std::string& code);
/// The layer's content warnings in their fixed order.
std::vector<std::string> typeWarnings(const PSDLayerRecord& record, bool adjustmentAsStoredPixels);

} // namespace tavrin::fileio::PSDLayerBuilder
