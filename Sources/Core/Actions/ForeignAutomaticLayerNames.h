#pragma once
// The names Photoshop gives layers by itself: a word for the kind of layer
// and a running number ("Layer 1", "Curves 2", "Gruppe 1"), and the name of a
// copy after its source with " copy" or " Kopie" appended, from the second
// copy on followed by a number. Everything that reads such names reads them
// with these word tables and splitting functions, so the import and the run
// log agree on what an automatic name is and which kind of layer it names.
//
// Thread safety: pure functions over tables built once on first use; any
// thread, concurrently.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::core {
struct ForeignAction;
struct ForeignStep;
class ForeignReference;
} // namespace tavrin::core

namespace tavrin::core::ForeignAutomaticLayerNames {

/// Events after which a new layer may carry an automatic name.
const std::set<std::string>& nameProducingEvents();
/// Events that make a copy of a layer.
const std::set<std::string>& copyProducingEvents();
/// Classes of layers whose automatic names can be bound to their creating step.
const std::set<std::string>& nameBindableClasses();
/// Name word of a fill layer → Photoshop fill type.
const std::map<std::string, std::string>& fillNameWords();
const std::set<std::string>& groupNameWords();
const std::set<std::string>& pixelLayerNameWords();
/// Name word of an adjustment layer → its Photoshop class.
const std::map<std::string, std::string>& adjustmentNameKinds();
/// Photoshop adjustment class → the editor's content type of that adjustment.
const std::map<std::string, std::string>& adjustmentContentTypeIDs();
/// Photoshop fill type → the editor's content type of that fill.
const std::map<std::string, std::string>& fillContentTypeIDs();

struct AutomaticName {
    std::string word;
    std::int64_t number = 0;
    bool operator==(const AutomaticName&) const = default;
};

struct CopyName {
    std::string base;
    std::int64_t number = 0;
    bool operator==(const CopyName&) const = default;
};

/// A word, one space and ASCII digits at the end ("Layer 12" → Layer, 12);
/// none for "Layer1", a tab before the digits, or digits alone.
std::optional<AutomaticName> splitAutomaticName(const std::string& name);
bool looksLikeAnAutomaticName(const std::string& name);
/// Ends with " copy"/" Kopie", or with one of them, a space and number characters.
bool isAutomaticCopyName(const std::string& name);
/// "Layer 1 copy" → (Layer 1, 1); "Layer 1 copy 3" → (Layer 1, 3); a number
/// below 2 after the suffix gives none.
std::optional<CopyName> splitCopyName(const std::string& name);
/// The base of an un-numbered copy name.
std::optional<std::string> copyBaseName(const std::string& name);
/// "layerSection" for group words, "Lyr " for pixel-layer words,
/// "contentLayer" for fill words, "AdjL" for every other word.
std::string bindableClass(const std::string& word);

// ---------------------------------------------------------------- reading an action
// Which step of an action creates each layer that later steps call by its
// automatic name, read from the steps alone. Step indices are 0-based
// positions in the action's steps, disabled steps counted; only enabled
// steps contribute. Every map and set is ordered, so no result depends on
// hash order.

/// Why an automatic name stayed open (or `bound` when it did not).
enum class BindingObstacle : std::uint8_t {
    bound,
    copyName,
    pixelWord,
    groupNamesNotConclusive,
    wordGroupSizeNotUnique,
    noKindWithThatCount,
    kindNotUnique,
    wrongClass,
    numbersNotFromOne,
    creationAfterFirstUse,
    stepNotBindable,
};
inline constexpr std::array<BindingObstacle, 11> allBindingObstacles{
    BindingObstacle::bound,          BindingObstacle::copyName,
    BindingObstacle::pixelWord,      BindingObstacle::groupNamesNotConclusive,
    BindingObstacle::wordGroupSizeNotUnique, BindingObstacle::noKindWithThatCount,
    BindingObstacle::kindNotUnique,  BindingObstacle::wrongClass,
    BindingObstacle::numbersNotFromOne, BindingObstacle::creationAfterFirstUse,
    BindingObstacle::stepNotBindable};
/// The case's name.
std::string_view rawValue(BindingObstacle obstacle);
/// The case of exactly that name; none for any other text.
std::optional<BindingObstacle> bindingObstacleFromRawValue(std::string_view raw);

struct Reading {
    /// Producing step → the automatic name its layer carries.
    std::map<int, std::string> names;
    /// `openAutomaticNames` is not empty.
    bool namesAnAutomaticLayer = false;
    /// Automatic names referred to, not assigned, and bound to no step.
    std::set<std::string> openAutomaticNames;
    /// Steps that make an adjustment layer which no name was bound to.
    std::set<int> unnamedAdjustmentSteps;
    /// Copying step → the un-numbered copy name its copy carries.
    std::map<int, std::string> copyNames;
    bool operator==(const Reading&) const = default;
};

struct Diagnosis {
    /// One entry for every open automatic name, bound ones included.
    std::map<std::string, BindingObstacle> obstacles;
    /// Un-numbered copy names referred to and not assigned.
    std::set<std::string> openCopyNames;
    bool operator==(const Diagnosis&) const = default;
};

/// "make/Lyr /—": the kind of a step that makes a plain pixel layer.
const std::string& pixelNameKind();

Reading read(const ForeignAction& action);
Diagnosis diagnose(const ForeignAction& action);
/// The `names` of `read`.
std::map<int, std::string> inferredNames(const ForeignAction& action);

/// Whether a layer made by a step of `kind` may carry an automatic name of `word`.
bool canCarry(const std::string& word, const std::string& kind);
/// The one kind of step that makes a layer named with `word`: adjustment and
/// pixel-layer words have one, group and fill words none.
std::optional<std::string> provenKind(const std::string& word);
/// The event, or for "make" "make/<class>/<type>" ("—" for what is missing).
std::string kind(const ForeignStep& step);
/// The names the step gives explicitly, non-blank, in a fixed order.
std::vector<std::string> assignedNames(const ForeignStep& step);
/// Layer names the reference and the descriptor's values call by name, in
/// order, repeats kept, blank names left out.
std::vector<std::string> orderedReferencedLayerNames(const ForeignStep& step);
std::set<std::string> referencedLayerNames(const ForeignStep& step);
/// The name of the first named layer link, blank names included.
std::optional<std::string> namedLayer(const ForeignReference* reference);
/// Steps after which layers may no longer be where earlier steps left them.
bool changesLayerOrder(const ForeignStep& step);
/// Appends the non-blank layer names a reference calls by name.
void collectLayerNames(const ForeignReference* reference, std::vector<std::string>& into);
/// Whether a name is empty or only white space and line breaks.
bool isBlankName(std::string_view name);

} // namespace tavrin::core::ForeignAutomaticLayerNames
