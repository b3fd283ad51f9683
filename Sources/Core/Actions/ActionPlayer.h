#pragma once
// Plays recorded actions on documents. For now: the labels under which
// lists and run reports show steps.
//
// Thread safety: main thread only.
#include "Core/Actions/RecordedAction.h"

#include <optional>
#include <string>

namespace tavrin::core {

class ColorProfile;
class FeatureRegistry;

class ActionPlayer {
public:
    /// The short text that lists and reports show for `step`. A command
    /// step shows its command's title, or the bare identifier when no loaded
    /// package registers the command.
    static std::string label(const ActionStep& step, const FeatureRegistry& registry);

    /// The name under which a new-document label shows a profile.
    static std::string profileName(const ColorProfile& profile);
    /// The localized name of a new document's fill.
    static std::string fillName(RecordedNewDocument::Fill fill);
};

} // namespace tavrin::core
