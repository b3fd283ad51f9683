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
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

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

} // namespace tavrin::core::ForeignAutomaticLayerNames
