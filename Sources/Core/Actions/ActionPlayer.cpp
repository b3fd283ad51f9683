#include "Core/Actions/ActionPlayer.h"

#include "Core/Color/Color.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/CoreStrings.h"

#include <cmath>

namespace tavrin::core {

namespace {

/// The resolution as a whole number, halves away from zero; "–" for a value
/// that is not finite or does not fit an integer.
FormatArg resolutionText(double dpi)
{
    if (!std::isfinite(dpi)) return FormatArg("–");
    const double rounded = std::round(dpi);
    if (rounded < -9.2233720368547e18 || rounded > 9.2233720368547e18) return FormatArg("–");
    return FormatArg(static_cast<long long>(rounded));
}

std::string newDocumentLabel(const RecordedNewDocument& document)
{
    const FormatArg width(static_cast<long long>(document.size.width));
    const FormatArg height(static_cast<long long>(document.size.height));
    const std::string fill = ActionPlayer::fillName(document.fill);
    if (document.profile && document.profile->kind() != ColorProfile::Kind::sRGB) {
        const FormatArg args[] = {width, height, resolutionText(document.dpi), FormatArg(fill),
                                  FormatArg(ActionPlayer::profileName(*document.profile))};
        return formatted(CoreStrings::s("action.step.newDocument.profile", "New document %lld × %lld, %lld ppi, %@, %@"),
                         std::span<const FormatArg>(args));
    }
    const FormatArg args[] = {width, height, resolutionText(document.dpi), FormatArg(fill)};
    return formatted(CoreStrings::s("action.step.newDocument", "New document %lld × %lld, %lld ppi, %@"),
                     std::span<const FormatArg>(args));
}

} // namespace

std::string ActionPlayer::label(const ActionStep& step, const FeatureRegistry& registry)
{
    switch (step.kind()) {
    case ActionStep::Kind::command: {
        const std::string& id = step.asCommand()->commandID;
        const auto& commands = registry.commands();
        if (auto it = commands.find(id); it != commands.end()) return it->second.title.resolved();
        return id;
    }
    case ActionStep::Kind::stroke: return CoreStrings::s("action.step.stroke", "Brush stroke");
    case ActionStep::Kind::selectLayer: return CoreStrings::s("action.step.selectLayer", "Select layer");
    case ActionStep::Kind::notRecordable:
        return CoreStrings::s("action.step.notRecordable", "Not recordable: %@", {step.asNotRecordable()->title});
    case ActionStep::Kind::playAction:
        return CoreStrings::s("action.step.playAction", "Play action “%@”", {step.asPlayAction()->name});
    case ActionStep::Kind::newDocument: return newDocumentLabel(*step.asNewDocument());
    }
    return {};
}

std::string ActionPlayer::profileName(const ColorProfile& profile)
{
    switch (profile.kind()) {
    case ColorProfile::Kind::displayP3: return "Display P3";
    case ColorProfile::Kind::sRGB: return "sRGB IEC61966-2.1";
    case ColorProfile::Kind::icc: break;
    }
    if (auto adobe = ColorProfile::adobeRGB1998(); adobe && adobe->iccData() == profile.iccData())
        return "Adobe RGB (1998)";
    return profile.displayName();
}

std::string ActionPlayer::fillName(RecordedNewDocument::Fill fill)
{
    switch (fill) {
    case RecordedNewDocument::Fill::white: return CoreStrings::s("action.step.newDocument.white", "white");
    case RecordedNewDocument::Fill::backgroundColor:
        return CoreStrings::s("action.step.newDocument.backgroundColor", "background colour");
    case RecordedNewDocument::Fill::transparent:
        return CoreStrings::s("action.step.newDocument.transparent", "transparent");
    }
    return {};
}

} // namespace tavrin::core
