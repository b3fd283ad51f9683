#include "Core/Actions/ForeignActionImporter.h"

#include "Core/Actions/ForeignCopyNames.h"
#include "Core/Actions/ForeignNestedActions.h"
#include "Core/Actions/ForeignRuntimeLayerNames.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/MainThread.h"

#include <algorithm>
#include <exception>

namespace tavrin::core {

namespace Names = ForeignAutomaticLayerNames;

namespace {

std::int64_t countPlans(const std::vector<ImportedStepPlan>& steps, std::optional<ForeignStepFidelity> fidelity)
{
    return std::count_if(steps.begin(), steps.end(), [&](const ImportedStepPlan& step) {
        return step.isEnabled && (!fidelity || step.fidelity == *fidelity);
    });
}

/// The class of the reference's last link, else the class the descriptor names.
std::optional<std::string> importerTargetClass(const ForeignStep& step)
{
    if (step.reference && !step.reference->links.empty()) return step.reference->targetClass();
    if (step.descriptor) return step.descriptor->targetClassOfValue();
    return std::nullopt;
}

const ForeignReference* referenceOf(const ForeignStep& step) { return step.reference ? &*step.reference : nullptr; }

/// A "select" of a layer: a reference whose last link names a layer class.
bool selectsALayer(const ForeignStep& step)
{
    if (step.event != "select" || !step.reference || step.reference->links.empty()) return false;
    return RecordedTarget::foreignLayerClasses().count(step.reference->links.back().classID) > 0;
}

/// The step's "selectionModifier" when present and other than "none".
bool selectsSeveralLayers(const ForeignStep& step)
{
    if (!step.descriptor) return false;
    const auto modifier = step.descriptor->text("selectionModifier");
    return modifier && *modifier != "none";
}

std::optional<ForeignStepTranslation> foundationTranslation(const ForeignStep& step)
{
    if (step.event == "play") return ForeignStepTranslation::unsupported(ForeignNestedActions::Reasons::nestedNeedsTheSet());
    if (!selectsALayer(step) || selectsSeveralLayers(step)) return std::nullopt;
    if (auto target = RecordedTarget::fromForeign(referenceOf(step)))
        return ForeignStepTranslation::adopted(ActionStep::selectLayer(std::move(*target)));
    return ForeignStepTranslation::unsupported(
        ForeignMappingReasons::unsupportedReference(RecordedTarget::foreignDescription(referenceOf(step))));
}

ForeignStepTranslation verified(ForeignStepTranslation translation, const ForeignTranslationContext& context)
{
    if (translation.step)
        if (const RecordedCommand* command = translation.step->asCommand();
            command && !context.isPlayable(command->commandID))
            return ForeignStepTranslation::unsupported(ForeignMappingReasons::notPlayable(command->commandID));
    return translation;
}

std::optional<ForeignStepTranslation> layerSelectionFallback(const ForeignStep& step)
{
    if (!selectsALayer(step) || !selectsSeveralLayers(step)) return std::nullopt;
    auto target = RecordedTarget::fromForeign(referenceOf(step));
    if (!target) return std::nullopt;
    return ForeignStepTranslation::approximated(ActionStep::selectLayer(std::move(*target)),
                                                ForeignMappingReasons::multipleLayerSelection());
}

ForeignStepTranslation translationPass(const ForeignStep& step, const FeatureRegistry& registry,
                                       const ForeignTranslationContext& context)
{
    if (auto foundation = foundationTranslation(step)) return verified(std::move(*foundation), context);
    if (const auto mapping = registry.foreignMapping(step)) {
        if (!mapping->translate) return ForeignStepTranslation::unsupported(ForeignMappingReasons::unknownCommand(step.event));
        try {
            return verified(mapping->translate(step, context), context);
        } catch (const std::exception& error) {
            return ForeignStepTranslation::unsupported(error.what());
        } catch (...) {
            // Whatever a mapping throws stays with its own step.
            return ForeignStepTranslation::unsupported(ForeignMappingReasons::unknownCommand(step.event));
        }
    }
    if (auto fallback = layerSelectionFallback(step)) return std::move(*fallback);
    return ForeignStepTranslation::unsupported(ForeignMappingReasons::unknownCommand(step.event));
}

/// A name that is empty or only white space counts as none; any other stays as found.
std::optional<std::string> usableInferredName(const std::optional<std::string>& name)
{
    if (!name || Names::isBlankName(*name)) return std::nullopt;
    return name;
}

template <typename Map>
std::optional<std::string> nameAt(const Map& map, int index)
{
    if (const auto it = map.find(index); it != map.end()) return it->second;
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------- plan records

std::vector<ImportedStepPlan> ImportedActionPlan::countedSteps() const
{
    std::vector<ImportedStepPlan> counted;
    std::copy_if(steps.begin(), steps.end(), std::back_inserter(counted),
                 [](const ImportedStepPlan& step) { return step.isEnabled; });
    return counted;
}

std::int64_t ImportedActionPlan::countedCount() const { return countPlans(steps, std::nullopt); }
std::int64_t ImportedActionPlan::disabledCount() const
{
    return static_cast<std::int64_t>(steps.size()) - countedCount();
}
std::int64_t ImportedActionPlan::adoptedCount() const { return countPlans(steps, ForeignStepFidelity::adopted); }
std::int64_t ImportedActionPlan::approximatedCount() const
{
    return countPlans(steps, ForeignStepFidelity::approximated);
}
std::int64_t ImportedActionPlan::unsupportedCount() const
{
    return countPlans(steps, ForeignStepFidelity::unsupported);
}

std::string ImportedActionPlan::headline() const
{
    const std::int64_t approximated = approximatedCount();
    const std::int64_t unsupported = unsupportedCount();
    std::string text;
    if (approximated == 0 && unsupported == 0) {
        text = CoreStrings::s("foreign.plan.complete", "All %lld steps run unchanged.", {countedCount()});
    } else {
        text = CoreStrings::s("foreign.plan.counts",
                              "%lld of %lld steps run unchanged. %lld are approximated, %lld are skipped.",
                              {adoptedCount(), countedCount(), approximated, unsupported});
        text += ' ';
        text += CoreStrings::s("foreign.plan.differs", "The result will differ from Photoshop.");
    }
    if (adjustmentLayerLabelsDiffer) {
        text += ' ';
        text += ForeignActionHints::adjustmentLayerLabel();
    }
    return text;
}

std::int64_t ImportedActionSetPlan::completeCount() const
{
    return std::count_if(actions.begin(), actions.end(), [](const ImportedActionPlan& a) { return a.isComplete(); });
}

std::string ImportedActionSetPlan::headline() const
{
    return CoreStrings::s("foreign.plan.set", "%lld of %lld actions run completely.",
                          {completeCount(), static_cast<std::int64_t>(actions.size())});
}

std::string ForeignActionHints::adjustmentLayerLabel()
{
    return CoreStrings::s("foreign.hint.adjustmentLayerLabel",
                          "One note: a new adjustment layer is labelled after its adjustment in the Layers panel, "
                          "where Photoshop would number it (“Curves 1”). This action never calls the layer by that "
                          "name, so only the label differs.");
}

// ---------------------------------------------------------------- background layer

namespace ForeignBackgroundLayer {

bool isConversion(const ForeignStep& step)
{
    if (step.event != "set" || !step.reference || step.reference->links.empty()) return false;
    const auto& last = step.reference->links.back();
    return last.classID == "Lyr " && last.form.kind() == ForeignReference::Form::Kind::property &&
           last.form.text() == "Bckg";
}

bool mayRestoreABackground(const ForeignStep& step)
{
    static const std::set<std::string> always{"flattenImage", "open", "close", "revert", "play", "conditional",
                                              "convertMode"};
    if (always.count(step.event)) return true;
    const auto cls = importerTargetClass(step);
    if (!cls) return false;
    if (step.event == "make") return *cls == "BckL" || *cls == "Dcmn";
    if (step.event == "select") return *cls == "HstS" || *cls == "SnpS" || *cls == "Dcmn";
    if (step.event == "duplicate") return *cls == "Dcmn";
    return false;
}

std::vector<bool> convertedBefore(const ForeignAction& action)
{
    std::vector<bool> flags;
    flags.reserve(action.steps.size());
    bool converted = false;
    for (const ForeignStep& step : action.steps) {
        flags.push_back(converted);
        if (!step.isEnabled) continue;
        if (isConversion(step))
            converted = true;
        else if (mayRestoreABackground(step))
            converted = false;
    }
    return flags;
}

} // namespace ForeignBackgroundLayer

// ---------------------------------------------------------------- importer

namespace ForeignActionImporter {

ForeignStepTranslation translate(const ForeignStep& step, const FeatureRegistry& registry,
                                 const ForeignTranslationContext& context)
{
    ForeignStepTranslation first = translationPass(step, registry, context);
    if (first.rewrittenStep) {
        ForeignStepTranslation second = translationPass(*first.rewrittenStep, registry, context);
        if (!second.rewrittenStep && second.fidelity != ForeignStepFidelity::unsupported) first = std::move(second);
    }
    first.rewrittenStep.reset();
    return first;
}

ImportedActionPlan plan(const ForeignAction& action, const FeatureRegistry& registry,
                        const ForeignTranslationContext& context, const Names::Reading& reading,
                        const std::map<int, std::string>& copyNames, const std::set<std::string>& resolvedAtRuntime)
{
    assertMainThread();
    std::set<std::string> knownCopyNames;
    for (const auto& pair : reading.copyNames) knownCopyNames.insert(pair.second);
    for (const auto& pair : copyNames) knownCopyNames.insert(pair.second);
    for (const std::string& name : resolvedAtRuntime)
        if (Names::isAutomaticCopyName(name)) knownCopyNames.insert(name);

    std::set<std::string> openNames;
    std::set_difference(reading.openAutomaticNames.begin(), reading.openAutomaticNames.end(),
                        resolvedAtRuntime.begin(), resolvedAtRuntime.end(),
                        std::inserter(openNames, openNames.end()));
    const bool namesOpenLayers = !openNames.empty();
    const ForeignTranslationContext base = context.inAnActionNaming(namesOpenLayers, openNames);

    const auto firstEnabled = std::find_if(action.steps.begin(), action.steps.end(),
                                           [](const ForeignStep& step) { return step.isEnabled; });
    const std::size_t startIndex = static_cast<std::size_t>(firstEnabled - action.steps.begin());
    const std::vector<bool> converted = ForeignBackgroundLayer::convertedBefore(action);

    ImportedActionPlan result;
    result.name = action.name;
    result.sourceFunctionKey = action.functionKey;
    result.steps.reserve(action.steps.size());
    std::vector<ActionStepEntry> entries;
    entries.reserve(action.steps.size());
    ForeignTranslationContext stepContext = base;
    for (std::size_t index = 0; index < action.steps.size(); ++index) {
        const ForeignStep& step = action.steps[index];
        const int i = static_cast<int>(index);
        std::optional<std::string> inferred = nameAt(reading.names, i);
        if (!inferred) inferred = nameAt(reading.copyNames, i);
        if (!inferred) inferred = nameAt(copyNames, i);
        // One context serves every step: only these three fields differ, and
        // copying the playable commands per step would dominate the planning.
        stepContext.inferredObjectName = usableInferredName(inferred);
        stepContext.startsTheAction = index == startIndex;
        stepContext.backgroundLayerConvertedBefore = converted[index];
        ForeignStepTranslation translation = translate(step, registry, stepContext);

        if (!namesOpenLayers && reading.unnamedAdjustmentSteps.count(i) && step.isEnabled &&
            translation.fidelity != ForeignStepFidelity::unsupported)
            result.adjustmentLayerLabelsDiffer = true;

        const std::string label = step.displayName.empty() ? step.event : step.displayName;
        ActionStep recorded = translation.step
                                  ? *translation.step
                                  : ActionStep::notRecordable(label + " \u2013 " +
                                                              translation.reason.value_or(
                                                                  ForeignMappingReasons::unknownCommand(step.event)));
        ImportedStepPlan stepPlan;
        stepPlan.id = Uuid::random();
        stepPlan.number = static_cast<std::int64_t>(index) + 1;
        stepPlan.sourceName = label;
        stepPlan.event = step.event;
        stepPlan.targetClass = importerTargetClass(step);
        stepPlan.reference = RecordedTarget::foreignDescription(referenceOf(step));
        stepPlan.fidelity = translation.fidelity;
        stepPlan.reason = translation.reason;
        stepPlan.commandID = recorded.commandID();
        stepPlan.isEnabled = step.isEnabled;
        stepPlan.pausesForDialog = step.showsDialog;
        stepPlan.note = translation.note;
        result.steps.push_back(std::move(stepPlan));
        entries.emplace_back(ActionStepEntryID::make(), std::move(recorded), step.isEnabled, step.showsDialog,
                             translation.note);
    }

    // A later step that calls a copy by the name Photoshop gives it finds
    // nothing unless that name is known to be given here.
    bool copyProduced = false;
    for (std::size_t index = 0; index < action.steps.size(); ++index) {
        const ForeignStep& step = action.steps[index];
        if (Names::copyProducingEvents().count(step.event)) {
            copyProduced = true;
            continue;
        }
        ImportedStepPlan& stepPlan = result.steps[index];
        if (!copyProduced || stepPlan.fidelity != ForeignStepFidelity::adopted) continue;
        const auto name = Names::namedLayer(referenceOf(step));
        if (!name || !Names::isAutomaticCopyName(*name) || knownCopyNames.count(*name)) continue;
        stepPlan.fidelity = ForeignStepFidelity::approximated;
        stepPlan.reason = ForeignMappingReasons::automaticCopyName(*name);
    }

    result.action = RecordedAction(RecordedActionID::make(), action.name, std::move(entries));
    return result;
}

ImportedActionPlan plan(const ForeignAction& action, const FeatureRegistry& registry,
                        const ForeignTranslationContext& context)
{
    assertMainThread();
    const Names::Reading reading = Names::read(action);
    const std::map<int, std::string> copyNames = ForeignCopyNames::bindings(action);
    ImportedActionPlan first = plan(action, registry, context, reading, copyNames, {});

    std::map<int, std::string> merged = reading.copyNames;
    merged.insert(copyNames.begin(), copyNames.end());
    std::set<std::string> bound;
    for (const auto& pair : merged) bound.insert(pair.second);
    const std::set<std::string> resolvable =
        Names::runtimeResolvableNames(action, first.action.steps, reading.openAutomaticNames, bound, merged);
    if (resolvable.empty()) return first;
    return plan(action, registry, context, reading, copyNames, resolvable);
}

ImportedActionSetPlan plan(const ForeignActionSet& set, const FeatureRegistry& registry,
                           const ForeignMeasureContext& measures, const PatternLibrary::Listing& patterns)
{
    assertMainThread();
    const ForeignTranslationContext context = foreignTranslationContext(registry, measures).withPatterns(patterns);
    std::vector<ImportedActionPlan> plans;
    plans.reserve(set.actions.size());
    for (const ForeignAction& action : set.actions) plans.push_back(plan(action, registry, context));
    return ImportedActionSetPlan{set.name, ForeignNestedActions::resolve(std::move(plans), set)};
}

} // namespace ForeignActionImporter
} // namespace tavrin::core
