#include "Core/Testing/ForeignMappingPlayback.h"

#include "Core/Actions/ActionPlayer.h"
#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/MainThread.h"
#include "Core/Testing/ProbeContexts.h"

#include <QString>

namespace tavrin::core::ForeignMappingPlayback {

namespace {

bool playbackMentions(const std::string& message, const std::string& marker)
{
    return QString::fromStdString(message).contains(QString::fromStdString(marker), Qt::CaseInsensitive);
}

/// The offender a failed or skipped first step makes, if any.
std::optional<std::pair<Offender, bool>> judged(const ActionRunReport& report, const std::string& key,
                                                const std::string& commandID, bool excused)
{
    if (report.steps.empty()) return std::nullopt;
    const auto& outcome = report.steps.front().outcome;
    using OutcomeKind = ActionStepReport::Outcome::Kind;
    if (outcome.kind() != OutcomeKind::skipped && outcome.kind() != OutcomeKind::failed) return std::nullopt;
    const std::string& message = outcome.text();
    for (const std::string& marker : missingParameterMarkers())
        if (playbackMentions(message, marker))
            return std::pair{Offender{key, commandID, message, Kind::missingParameters}, false};
    return std::pair{Offender{key, commandID, message, Kind::otherFailure}, excused};
}

} // namespace

std::string_view rawValue(Kind kind) { return kind == Kind::missingParameters ? "missingParameters" : "otherFailure"; }

std::optional<Kind> kindFromRawValue(std::string_view raw)
{
    if (raw == "missingParameters") return Kind::missingParameters;
    if (raw == "otherFailure") return Kind::otherFailure;
    return std::nullopt;
}

const std::vector<std::string>& missingParameterMarkers()
{
    static const std::vector<std::string> markers{"ohne Parameter", "without parameters"};
    return markers;
}

std::string Offender::description() const
{
    return key + " \u2192 " + commandID + " [" + std::string(rawValue(kind)) + "]: " + reason;
}

std::string Report::summary() const
{
    std::string text = "Probelauf: " + std::to_string(considered) + " Zuordnungen betrachtet \u00b7 " +
                       std::to_string(played.size()) + " abgespielt \u00b7 " + std::to_string(notTranslated.size()) +
                       " ohne Werte nicht \u00fcbersetzbar \u00b7 " + std::to_string(excused.size()) +
                       " entschuldigt \u00b7 " + std::to_string(offenders.size()) + " gescheitert";
    for (const Offender& offender : offenders) text += "\n  " + offender.description();
    return text;
}

Task<Report> probe(std::shared_ptr<DocumentSession> session, std::optional<std::set<std::string>> only,
                   std::map<std::string, ForeignStep> samples, std::set<std::string> excusing)
{
    assertMainThread();
    Report report;
    // The probe context wants a registry it could change; the probe only reads it.
    const auto registry = std::const_pointer_cast<FeatureRegistry>(session->registry());
    if (!registry) co_return report;
    const ForeignTranslationContext context =
        foreignTranslationContext(*registry, ForeignMeasureContext::unknownDocument());
    MockCommandContext commands(session.get(), registry);
    for (const ForeignCommandMapping& mapping : registry->foreignCommandMappings()) {
        const std::string key = mapping.key.description();
        if (only && !only->count(key)) continue;
        ++report.considered;
        ForeignStep step;
        if (const auto sample = samples.find(key); sample != samples.end()) {
            step = sample->second;
        } else {
            step.event = mapping.key.event;
            step.displayName = key;
            if (mapping.key.targetClass)
                step.reference = ForeignReference(*mapping.key.targetClass, ForeignReference::Form::current());
        }
        std::optional<ForeignStepTranslation> translation;
        try {
            if (mapping.translate) translation = mapping.translate(step, context);
        } catch (...) {
            translation.reset();
        }
        const RecordedCommand* command =
            translation && translation->fidelity != ForeignStepFidelity::unsupported && translation->step
                ? translation->step->asCommand()
                : nullptr;
        if (!command) {
            report.notTranslated.push_back(key);
            continue;
        }
        const std::string commandID = command->commandID;
        RecordedAction action(RecordedActionID::make(), key,
                              {ActionStepEntry(ActionStepEntryID::make(), ActionStep::command(*command), true, false)});
        ActionPlayOptions options;
        options.policy = ActionFailurePolicy::skip;
        options.maysOpenDocuments = true;
        std::optional<ActionRunReport> run;
        try {
            Task<ActionRunReport> playing = ActionPlayer::play(std::move(action), session, commands, std::move(options));
            run = co_await std::move(playing);
        } catch (const std::exception& error) {
            // A play that throws never ran the mapping's command: it is an
            // offender, not a quiet success.
            report.offenders.push_back(Offender{key, commandID, error.what(), Kind::otherFailure});
        } catch (...) {
            report.offenders.push_back(Offender{key, commandID, "", Kind::otherFailure});
        }
        report.played.push_back(key);
        if (!run) continue;
        if (auto verdict = judged(*run, key, commandID, excusing.count(key) > 0)) {
            if (verdict->second)
                report.excused.push_back(std::move(verdict->first));
            else
                report.offenders.push_back(std::move(verdict->first));
        }
    }
    co_return report;
}

} // namespace tavrin::core::ForeignMappingPlayback
