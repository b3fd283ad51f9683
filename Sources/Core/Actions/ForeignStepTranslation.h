#pragma once
// What becomes of one Photoshop step: the editor's recorded step that
// replaces it, how faithful that is and why; what a step mapping may consult
// while it translates; the reason texts every mapping quotes; and the
// registry-side base context of an import.
//
// Contract of a mapping's translate function: it uses only the step, the
// context and constants captured at registration; it returns adopted when the
// editor replays the step with the same effect, approximated with a reason
// when the effect differs noticeably, unsupported with a reason otherwise; it
// asks `isPlayable` before it produces a command step; it may throw when it
// cannot build its result.
//
// Thread safety: plain values; any thread. `foreignTranslationContext`
// reads the registry and runs on the main thread.
#include "Core/Actions/RecordedAction.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/Extensibility/ForeignMappings.h"
#include "Core/Painting/PatternLibrary.h"
#include "Core/Support/CoreStrings.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tavrin::core {

class FeatureRegistry;

/// How faithfully a Photoshop step is carried over.
enum class ForeignStepFidelity : std::uint8_t { adopted, approximated, unsupported };

inline constexpr std::array<ForeignStepFidelity, 3> allForeignStepFidelities{
    ForeignStepFidelity::adopted, ForeignStepFidelity::approximated, ForeignStepFidelity::unsupported};
/// "adopted", "approximated", "unsupported".
std::string_view rawValue(ForeignStepFidelity fidelity);
/// Exactly one of the three raw values, letter case and all; none otherwise.
std::optional<ForeignStepFidelity> foreignStepFidelityFromRawValue(std::string_view raw);
/// The localized title ("adopted", "approximated", "not supported").
LocalizedString title(ForeignStepFidelity fidelity);
/// The symbol name the fidelity is shown with.
std::string_view symbol(ForeignStepFidelity fidelity);
/// Whether a step of this fidelity is played at all.
bool runs(ForeignStepFidelity fidelity);
void to_json(nlohmann::json& j, ForeignStepFidelity v);
/// Throws DecodingError for anything but the three raw values.
void from_json(const nlohmann::json& j, ForeignStepFidelity& v);

/// The result of translating one Photoshop step.
struct ForeignStepTranslation {
    ForeignStepFidelity fidelity = ForeignStepFidelity::unsupported;
    /// The recorded step; never present when unsupported.
    std::optional<ActionStep> step;
    /// Why the step is approximated or unsupported, a finished sentence.
    std::optional<std::string> reason;
    /// A remark that does not change the fidelity.
    std::optional<std::string> note;
    /// Another Photoshop step to translate in place of this one.
    std::optional<ForeignStep> rewrittenStep;

    ForeignStepTranslation() = default;
    /// As given, except that an unsupported fidelity drops any step.
    ForeignStepTranslation(ForeignStepFidelity fidelity, std::optional<ActionStep> step,
                           std::optional<std::string> reason, std::optional<std::string> note);

    static ForeignStepTranslation adopted(RecordedCommand command);
    static ForeignStepTranslation adopted(ActionStep step);
    static ForeignStepTranslation approximated(RecordedCommand command, std::string because);
    static ForeignStepTranslation approximated(ActionStep step, std::string because);
    static ForeignStepTranslation unsupported(std::string because);
    /// `otherwise`, asking for `step` to be translated in its place.
    static ForeignStepTranslation rewritten(ForeignStep step, ForeignStepTranslation otherwise);
    /// A copy with the note replaced (none clears it).
    ForeignStepTranslation withNote(std::optional<std::string> note) const;

    bool operator==(const ForeignStepTranslation&) const = default;
};

/// What a mapping may consult while it translates one step.
struct ForeignTranslationContext {
    ForeignMeasureContext measures = ForeignMeasureContext::unknownDocument();
    std::set<std::string> playableCommandIDs;
    /// The name the importer inferred for the object the step makes or
    /// addresses; never blank when set through `naming`.
    std::optional<std::string> inferredObjectName;
    bool actionNamesAnAutomaticLayer = false;
    /// Automatic layer names the action refers to that stay unbound.
    std::set<std::string> openAutomaticLayerNames;
    /// The step is the first enabled step of its action.
    bool startsTheAction = false;
    PatternLibrary::Listing patterns;
    /// An earlier step turned the background layer into a normal layer.
    bool backgroundLayerConvertedBefore = false;

    ForeignTranslationContext(ForeignMeasureContext measures, std::set<std::string> playableCommandIDs,
                              std::optional<std::string> inferredObjectName, bool actionNamesAnAutomaticLayer,
                              std::set<std::string> openAutomaticLayerNames, bool startsTheAction,
                              PatternLibrary::Listing patterns, bool backgroundLayerConvertedBefore);

    bool isPlayable(const std::string& commandID) const { return playableCommandIDs.count(commandID) > 0; }
    /// Whether any open automatic name names a layer of that Photoshop class.
    bool namesAnAutomaticLayer(const std::string& ofClass) const;

    ForeignTranslationContext withPatterns(PatternLibrary::Listing patterns) const;
    /// Sets the flag; replaces the open names only when given.
    ForeignTranslationContext inAnActionNaming(bool anAutomaticLayer,
                                               std::optional<std::set<std::string>> openNames = std::nullopt) const;
    ForeignTranslationContext starting(bool startsTheAction) const;
    ForeignTranslationContext afterBackgroundConversion(bool converted) const;
    /// Keeps `name` unchanged unless it is blank; a blank or absent name clears it.
    ForeignTranslationContext naming(const std::optional<std::string>& name) const;
};

/// The reason texts every mapping and the importer quote (table "Core").
namespace ForeignMappingReasons {
std::string unknownCommand(const std::string& event);
std::string automaticCopyName(const std::string& layerName);
std::string multipleLayerSelection();
std::string notPlayable(const std::string& commandID);
std::string unsupportedReference(const std::string& description);
std::string missingValue(const std::string& key);
std::string unknownUnit(const ForeignUnit& unit);
/// The resolution as a whole number in the user's locale.
std::string assumedResolution(double dpi);
} // namespace ForeignMappingReasons

/// The base context of an import: the given measures, the registry's
/// recordable commands as playable, and everything else empty or false.
ForeignTranslationContext foreignTranslationContext(const FeatureRegistry& registry, ForeignMeasureContext measures);

} // namespace tavrin::core
