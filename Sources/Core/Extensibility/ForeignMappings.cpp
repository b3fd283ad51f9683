#include "Core/Extensibility/ForeignMappings.h"

#include <algorithm>

namespace tavrin::core {

std::string ForeignCommandKey::description() const
{
    return targetClass ? event + " [" + *targetClass + "]" : event;
}

const std::vector<std::string>& ForeignAdjustmentTranslation::documentedReasonCodes()
{
    static const std::vector<std::string> codes{"legacyBrightness", "gradientSmoothness", "colorRanges", "labColor",
                                                "other"};
    return codes;
}

ForeignAdjustmentCatalog& ForeignAdjustmentCatalog::shared()
{
    static ForeignAdjustmentCatalog catalog;
    return catalog;
}

void ForeignAdjustmentCatalog::registerTranslator(const std::string& classID, ForeignAdjustmentTranslator translator)
{
    std::lock_guard guard(lock_);
    translators_[classID] = std::move(translator);
}

std::optional<ForeignAdjustmentTranslation> ForeignAdjustmentCatalog::translate(const std::string& classID,
                                                                                const ForeignObject* descriptor) const
{
    ForeignAdjustmentTranslator translator;
    {
        std::lock_guard guard(lock_);
        const auto it = translators_.find(classID);
        if (it == translators_.end()) return std::nullopt;
        translator = it->second;
    }
    // Called outside the lock: a translator may take long or use the catalogue.
    return translator(descriptor);
}

std::vector<std::string> ForeignAdjustmentCatalog::registeredClassIDs() const
{
    std::vector<std::string> ids;
    {
        std::lock_guard guard(lock_);
        ids.reserve(translators_.size());
        for (const auto& entry : translators_) ids.push_back(entry.first);
    }
    // UTF-8 byte order is code point order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace tavrin::core
