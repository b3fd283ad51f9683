#include "Core/Actions/ForeignStepTranslation.h"

#include "Core/Actions/ForeignAutomaticLayerNames.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/CodingErrors.h"

#include <QLocale>
#include <QString>

#include <nlohmann/json.hpp>

namespace tavrin::core {

// ---------------------------------------------------------------- fidelity

std::string_view rawValue(ForeignStepFidelity fidelity)
{
    switch (fidelity) {
    case ForeignStepFidelity::adopted: return "adopted";
    case ForeignStepFidelity::approximated: return "approximated";
    case ForeignStepFidelity::unsupported: return "unsupported";
    }
    return "unsupported";
}

std::optional<ForeignStepFidelity> foreignStepFidelityFromRawValue(std::string_view raw)
{
    for (ForeignStepFidelity fidelity : allForeignStepFidelities)
        if (rawValue(fidelity) == raw) return fidelity;
    return std::nullopt;
}

LocalizedString title(ForeignStepFidelity fidelity)
{
    switch (fidelity) {
    case ForeignStepFidelity::adopted: return CoreStrings::r("foreign.fidelity.adopted", "adopted");
    case ForeignStepFidelity::approximated: return CoreStrings::r("foreign.fidelity.approximated", "approximated");
    case ForeignStepFidelity::unsupported: return CoreStrings::r("foreign.fidelity.unsupported", "not supported");
    }
    return {};
}

std::string_view symbol(ForeignStepFidelity fidelity)
{
    switch (fidelity) {
    case ForeignStepFidelity::adopted: return "checkmark.circle";
    case ForeignStepFidelity::approximated: return "exclamationmark.triangle";
    case ForeignStepFidelity::unsupported: return "xmark.circle";
    }
    return "xmark.circle";
}

bool runs(ForeignStepFidelity fidelity) { return fidelity != ForeignStepFidelity::unsupported; }

void to_json(nlohmann::json& j, ForeignStepFidelity v) { j = std::string(rawValue(v)); }

void from_json(const nlohmann::json& j, ForeignStepFidelity& v)
{
    if (!j.is_string()) throw DecodingError::typeMismatch("", "String");
    const auto fidelity = foreignStepFidelityFromRawValue(j.get_ref<const std::string&>());
    if (!fidelity)
        throw DecodingError::dataCorrupted("Cannot initialize ForeignStepFidelity from invalid String value " +
                                           j.get<std::string>());
    v = *fidelity;
}

// ---------------------------------------------------------------- translations

ForeignStepTranslation::ForeignStepTranslation(ForeignStepFidelity fidelity, std::optional<ActionStep> step,
                                               std::optional<std::string> reason, std::optional<std::string> note)
    : fidelity(fidelity), step(fidelity == ForeignStepFidelity::unsupported ? std::nullopt : std::move(step)),
      reason(std::move(reason)), note(std::move(note))
{
}

ForeignStepTranslation ForeignStepTranslation::adopted(RecordedCommand command)
{
    return adopted(ActionStep::command(std::move(command)));
}

ForeignStepTranslation ForeignStepTranslation::adopted(ActionStep step)
{
    return ForeignStepTranslation(ForeignStepFidelity::adopted, std::move(step), std::nullopt, std::nullopt);
}

ForeignStepTranslation ForeignStepTranslation::approximated(RecordedCommand command, std::string because)
{
    return approximated(ActionStep::command(std::move(command)), std::move(because));
}

ForeignStepTranslation ForeignStepTranslation::approximated(ActionStep step, std::string because)
{
    return ForeignStepTranslation(ForeignStepFidelity::approximated, std::move(step), std::move(because),
                                  std::nullopt);
}

ForeignStepTranslation ForeignStepTranslation::unsupported(std::string because)
{
    return ForeignStepTranslation(ForeignStepFidelity::unsupported, std::nullopt, std::move(because), std::nullopt);
}

ForeignStepTranslation ForeignStepTranslation::rewritten(ForeignStep step, ForeignStepTranslation otherwise)
{
    otherwise.rewrittenStep = std::move(step);
    return otherwise;
}

ForeignStepTranslation ForeignStepTranslation::withNote(std::optional<std::string> newNote) const
{
    ForeignStepTranslation copy = *this;
    copy.note = std::move(newNote);
    return copy;
}

// ---------------------------------------------------------------- context

ForeignTranslationContext::ForeignTranslationContext(ForeignMeasureContext measures,
                                                     std::set<std::string> playableCommandIDs,
                                                     std::optional<std::string> inferredObjectName,
                                                     bool actionNamesAnAutomaticLayer,
                                                     std::set<std::string> openAutomaticLayerNames,
                                                     bool startsTheAction, PatternLibrary::Listing patterns,
                                                     bool backgroundLayerConvertedBefore)
    : measures(measures), playableCommandIDs(std::move(playableCommandIDs)),
      inferredObjectName(std::move(inferredObjectName)), actionNamesAnAutomaticLayer(actionNamesAnAutomaticLayer),
      openAutomaticLayerNames(std::move(openAutomaticLayerNames)), startsTheAction(startsTheAction),
      patterns(std::move(patterns)), backgroundLayerConvertedBefore(backgroundLayerConvertedBefore)
{
}

bool ForeignTranslationContext::namesAnAutomaticLayer(const std::string& ofClass) const
{
    for (const std::string& name : openAutomaticLayerNames) {
        const auto split = ForeignAutomaticLayerNames::splitAutomaticName(name);
        if (!split) continue;
        if (ForeignAutomaticLayerNames::bindableClass(split->word) == ofClass) return true;
    }
    return false;
}

ForeignTranslationContext ForeignTranslationContext::withPatterns(PatternLibrary::Listing newPatterns) const
{
    ForeignTranslationContext copy = *this;
    copy.patterns = std::move(newPatterns);
    return copy;
}

ForeignTranslationContext ForeignTranslationContext::inAnActionNaming(bool anAutomaticLayer,
                                                                      std::optional<std::set<std::string>> openNames) const
{
    ForeignTranslationContext copy = *this;
    copy.actionNamesAnAutomaticLayer = anAutomaticLayer;
    if (openNames) copy.openAutomaticLayerNames = std::move(*openNames);
    return copy;
}

ForeignTranslationContext ForeignTranslationContext::starting(bool starts) const
{
    ForeignTranslationContext copy = *this;
    copy.startsTheAction = starts;
    return copy;
}

ForeignTranslationContext ForeignTranslationContext::afterBackgroundConversion(bool converted) const
{
    ForeignTranslationContext copy = *this;
    copy.backgroundLayerConvertedBefore = converted;
    return copy;
}

ForeignTranslationContext ForeignTranslationContext::naming(const std::optional<std::string>& name) const
{
    ForeignTranslationContext copy = *this;
    if (name && !QString::fromStdString(*name).trimmed().isEmpty())
        copy.inferredObjectName = *name;
    else
        copy.inferredObjectName.reset();
    return copy;
}

ForeignTranslationContext foreignTranslationContext(const FeatureRegistry& registry, ForeignMeasureContext measures)
{
    const std::vector<std::string> recordable = registry.recordableCommandIDs();
    return ForeignTranslationContext(measures, std::set<std::string>(recordable.begin(), recordable.end()),
                                     std::nullopt, false, {}, false, PatternLibrary::Listing{}, false);
}

// ---------------------------------------------------------------- reasons

namespace ForeignMappingReasons {

std::string unknownCommand(const std::string& event)
{
    return CoreStrings::s("foreign.reason.unknownCommand", "Photoshop step “%@” has no counterpart in Tavrin.",
                          {event});
}

std::string automaticCopyName(const std::string& layerName)
{
    return CoreStrings::s("foreign.reason.automaticCopyName",
                          "This step looks for the layer “%@” – the name Photoshop gives a copy automatically. Tavrin "
                          "names the copy differently, so the reference may find nothing.",
                          {layerName});
}

std::string multipleLayerSelection()
{
    return CoreStrings::s("foreign.reason.multipleLayerSelection",
                          "Photoshop selects several layers here; Tavrin switches to this one only – the next step "
                          "affects fewer layers.");
}

std::string notPlayable(const std::string& commandID)
{
    return CoreStrings::s("foreign.reason.notPlayable",
                          "“%@” cannot be played back in this version – the step is skipped.", {commandID});
}

std::string unsupportedReference(const std::string& description)
{
    return CoreStrings::s("foreign.reason.unsupportedReference",
                          "Layer reference “%@” has no counterpart – the step would hit the wrong layer.",
                          {description});
}

std::string missingValue(const std::string& key)
{
    return CoreStrings::s("foreign.reason.missingValue", "The step does not carry the value “%@”.", {key});
}

std::string unknownUnit(const ForeignUnit& unit)
{
    return CoreStrings::s("foreign.reason.unknownUnit", "Unit “%@” cannot be converted – no number is invented for it.",
                          {unit.code()});
}

std::string assumedResolution(double dpi)
{
    const std::string number = QLocale().toString(dpi, 'f', 0).toStdString();
    return CoreStrings::s("foreign.reason.assumedResolution",
                          "Converted assuming %@ ppi – on a document with a different resolution the step is bigger "
                          "or smaller.",
                          {number});
}

} // namespace ForeignMappingReasons

// ---------------------------------------------------------------- mapping constructors

ForeignCommandMapping ForeignCommandMapping::plain(std::string event, std::optional<std::string> targetClass,
                                                   std::string to, TargetFunction target)
{
    Translate translate = [commandID = to, target = std::move(target)](
                              const ForeignStep& step, const ForeignTranslationContext& context) {
        if (!context.isPlayable(commandID))
            return ForeignStepTranslation::unsupported(ForeignMappingReasons::notPlayable(commandID));
        RecordedTarget recorded;
        if (target) {
            recorded = target(step);
        } else {
            const ForeignReference* reference = step.reference ? &*step.reference : nullptr;
            recorded = RecordedTarget::fromForeign(reference).value_or(RecordedTarget::activeLayer());
        }
        return ForeignStepTranslation::adopted(RecordedCommand(commandID, std::move(recorded)));
    };
    return ForeignCommandMapping(std::move(event), std::move(targetClass), std::move(to), std::nullopt, false,
                                 std::move(translate));
}

ForeignCommandMapping ForeignCommandMapping::refused(std::string event, std::optional<std::string> targetClass,
                                                     LocalizedString reason)
{
    ForeignCommandMapping mapping(std::move(event), std::move(targetClass), std::nullopt, std::nullopt, false,
                                  [reason](const ForeignStep&, const ForeignTranslationContext&) {
                                      return ForeignStepTranslation::unsupported(reason.resolved());
                                  });
    mapping.isRefusal = true;
    return mapping;
}

ForeignCommandMapping ForeignCommandMapping::openGap(std::string event, std::optional<std::string> targetClass,
                                                     LocalizedString reason)
{
    return ForeignCommandMapping(std::move(event), std::move(targetClass), std::nullopt, std::nullopt, true,
                                 [reason](const ForeignStep&, const ForeignTranslationContext&) {
                                     return ForeignStepTranslation::unsupported(reason.resolved());
                                 });
}

} // namespace tavrin::core
