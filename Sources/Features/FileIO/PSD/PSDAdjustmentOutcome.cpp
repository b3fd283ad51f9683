#include "Features/FileIO/PSD/PSDAdjustmentOutcome.h"

#include "Features/FileIO/FileIOStrings.h"
#include "Features/FileIO/PSD/PSDAdjustmentDecoder.h"
#include "Features/FileIO/PSD/PSDKeySets.h"

#include "Core/Extensibility/ForeignMappings.h"
#include "Core/Support/Diagnostics.h"

#include <algorithm>

namespace tavrin::fileio::PSDLayerBuilder {
namespace {

using S = FileIOStrings;

void psdImportLog(const std::string& line)
{
    core::CoreDiagnostics::log(core::CoreDiagnostics::category("fileio"), core::LogLevel::notice, line);
}

bool sharesAKey(const std::set<std::string>& keys, const KeySet& set)
{
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) { return set.contains(key); });
}

} // namespace

std::string layerName(const PSDLayerRecord& record) { return record.unicodeName.value_or(record.pascalName); }

std::string reasonText(const std::string& code)
{
    if (code == "legacyBrightness")
        return S::s("fileio.psd.reason.legacyBrightness",
                    "Photoshop\u2019s legacy brightness/contrast clips highlights and shadows; Tavrin rolls them off");
    if (code == "gradientSmoothness")
        return S::s("fileio.psd.reason.gradientSmoothness", "The gradient\u2019s smoothness isn\u2019t reproduced");
    if (code == "colorRanges")
        return S::s("fileio.psd.reason.colorRanges", "A color range couldn\u2019t be reproduced exactly");
    if (code == "labColor")
        return S::s("fileio.psd.reason.labColor", "The filter color is stored in Lab and was converted");
    return S::s("fileio.psd.reason.adjustmentOther", "A value couldn\u2019t be reproduced exactly");
}

AdjustmentOutcome adjustmentOutcome(const PSDLayerRecord& record, std::span<const std::uint8_t> data,
                                    const core::ForeignAdjustmentCatalog& catalog)
{
    if (record.adjustmentBlocks.empty()) return {};
    std::set<std::string> keys;
    for (const auto& [key, range] : record.adjustmentBlocks) keys.insert(key);
    const std::optional<std::string> classID = PSDAdjustmentDecoder::classID(keys);
    if (!classID) return {};
    const std::vector<std::string> registered = catalog.registeredClassIDs();
    if (std::find(registered.begin(), registered.end(), *classID) == registered.end()) return {};

    const std::string name = layerName(record);
    try {
        const PSDAdjustmentDecoder::Decoded decoded = PSDAdjustmentDecoder::decode(record.adjustmentBlocks, data);
        const std::optional<core::ForeignAdjustmentTranslation> translation =
            catalog.translate(decoded.classID, &decoded.descriptor);
        if (!translation) return {};
        AdjustmentOutcome outcome{AdjustmentOutcome::Kind::translated, translation->content, std::nullopt};
        if (!translation->reasonCodes.empty()) {
            std::vector<std::string> texts;
            for (const std::string& code : translation->reasonCodes)
                if (std::string text = reasonText(code); std::find(texts.begin(), texts.end(), text) == texts.end())
                    texts.push_back(std::move(text));
            std::string joined;
            for (const std::string& text : texts) joined += (joined.empty() ? "" : "; ") + text;
            outcome.warning = S::s("fileio.psd.warn.adjustmentApproximated",
                                   "Layer \u201C%1$@\u201D: adjustment layer imported approximately (%2$@).",
                                   {core::FormatArg(name), core::FormatArg(joined)});
        }
        return outcome;
    } catch (const core::ForeignAdjustmentError& error) {
        if (error.kind() == core::ForeignAdjustmentError::Kind::refused) {
            psdImportLog("PSD-Einstellungsebene " + name + ": abgelehnt \u2013 " + error.what());
            return {};
        }
        psdImportLog("PSD-Einstellungsebene " + name + ": unlesbar \u2013 " + error.what());
    } catch (const std::exception& error) {
        psdImportLog("PSD-Einstellungsebene " + name + ": unlesbar \u2013 " + error.what());
    }
    return {AdjustmentOutcome::Kind::unreadable, {},
            S::s("fileio.psd.warn.adjustmentUnreadable",
                 "Layer \u201C%@\u201D: the adjustment layer\u2019s settings couldn\u2019t be read; it was imported "
                 "without its effect.",
                 {core::FormatArg(name)})};
}

std::vector<std::string> typeWarnings(const PSDLayerRecord& record, bool adjustmentAsStoredPixels)
{
    struct Row {
        const KeySet& (*keys)();
        const char* key;
        const char* english;
        bool onlyAsStoredPixels;
    };
    static const Row rows[] = {
        {textKeys, "fileio.psd.warn.text",
         "Layer \u201C%@\u201D: text layer was imported as pixels and can\u2019t be edited as text.", false},
        {smartObjectKeys, "fileio.psd.warn.smartObject", "Layer \u201C%@\u201D: smart object was imported as pixels.", false},
        {fillKeys, "fileio.psd.warn.fill", "Layer \u201C%@\u201D: fill layer was imported as its stored pixels.", false},
        {adjustmentKeys, "fileio.psd.warn.adjustment",
         "Layer \u201C%@\u201D: adjustment layer was imported as its stored pixels; its effect is missing.", true},
        {effectKeys, "fileio.psd.warn.effects", "Layer \u201C%@\u201D: layer styles aren\u2019t imported.", false},
        {vectorMaskKeys, "fileio.psd.warn.vectorMask", "Layer \u201C%@\u201D: vector mask isn\u2019t imported.", false},
    };
    std::vector<std::string> warnings;
    const std::string name = layerName(record);
    for (const Row& row : rows)
        if (sharesAKey(record.blockKeys, row.keys()) && (!row.onlyAsStoredPixels || adjustmentAsStoredPixels))
            warnings.push_back(S::s(row.key, row.english, {core::FormatArg(name)}));
    return warnings;
}

} // namespace tavrin::fileio::PSDLayerBuilder
