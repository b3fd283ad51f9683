#pragma once
// A recorded action and its parts: the action (`RecordedAction`), its step
// entries with their switches (`ActionStepEntry`), the kinds of step
// (`ActionStep`), a recorded command with its encoded parameters
// (`RecordedCommand`) and an envelope that gives content a name
// (`NamedContent`).
//
// All of them are plain values compared over every field (texts by Unicode
// canonical equivalence, case-sensitively), hashed over the same fields and
// coded as JSON. Nothing about their content is checked when they are made
// or read. Union objects ("step", and the targets inside) hold exactly one
// case key; optional keys are left out when absent and read as absent when
// missing or null.
//
// Thread safety: plain values; copy and read on any thread.
#include "Core/Actions/RecordedNewDocument.h"
#include "Core/Actions/RecordedTarget.h"
#include "Core/Model/OpaqueContent.h"
#include "Core/Support/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tavrin::core {

struct RecordedStroke;

struct RecordedActionTag;
struct ActionStepEntryTag;
/// Identity of a recorded action.
using RecordedActionID = Identifier<RecordedActionTag>;
/// Identity of a step entry within its action.
using ActionStepEntryID = Identifier<ActionStepEntryTag>;

// ------------------------------------------------------------ recorded command

/// One command step: the command's identifier, its encoded parameter record
/// (none for commands without parameters) and the target it acts on.
struct RecordedCommand {
    std::string commandID;
    std::optional<OpaqueContent> parameters;
    RecordedTarget target;

    RecordedCommand() = default;
    RecordedCommand(std::string commandID, std::optional<OpaqueContent> parameters, RecordedTarget target)
        : commandID(std::move(commandID)), parameters(std::move(parameters)), target(std::move(target)) {}
    RecordedCommand(std::string commandID, RecordedTarget target)
        : commandID(std::move(commandID)), target(std::move(target)) {}

    /// Encodes `record` (through its `to_json`) as the parameters, under the
    /// command identifier as type identifier and the given record version.
    /// Throws EncodingError when the record cannot be encoded.
    template <typename T>
    static RecordedCommand encoding(std::string commandID, std::int64_t version, const T& record, RecordedTarget target)
    {
        OpaqueContent parameters = OpaqueContent::encoding(commandID, version, record);
        return RecordedCommand(std::move(commandID), std::move(parameters), std::move(target));
    }

    /// The parameter record decoded as T, or none when the command has no
    /// parameters. Type identifier and version are not looked at; a payload
    /// of another shape throws DecodingError.
    template <typename T>
    std::optional<T> decode() const
    {
        if (!parameters) return std::nullopt;
        return parameters->decode<T>();
    }

    /// Payloads compare by their bytes: records encoded differently are different.
    bool operator==(const RecordedCommand& other) const;
};

// ------------------------------------------------------------ named content

/// Content with the name to give the thing it creates (for example a named
/// adjustment layer). Packed as an OpaqueContent of type "core.namedContent".
struct NamedContent {
    static constexpr std::string_view typeID = "core.namedContent";
    static constexpr std::int64_t currentVersion = 1;

    std::string name;
    OpaqueContent content;

    NamedContent() = default;
    NamedContent(std::string name, OpaqueContent content) : name(std::move(name)), content(std::move(content)) {}

    /// The envelope packed as content of type "core.namedContent", version 1.
    OpaqueContent payload() const;
    /// The name unless it is absent or only white space (returned untrimmed).
    static std::optional<std::string> usable(const std::optional<std::string>& name);
    /// Unpacks an envelope: (none, none) for none; (none, the content) for
    /// content of another type; otherwise the usable name and the inner
    /// content. A newer envelope throws ContentError::unsupportedVersion; a
    /// damaged one throws DecodingError.
    static std::pair<std::optional<std::string>, std::optional<OpaqueContent>> unwrap(const std::optional<OpaqueContent>& content);

    bool operator==(const NamedContent& other) const;
};

// ------------------------------------------------------------ step

/// What one step does.
class ActionStep {
public:
    /// The cases in their fixed order (the case index used for hashing).
    enum class Kind : std::uint8_t { command, stroke, selectLayer, notRecordable, playAction, newDocument };

    struct NotRecordable {
        /// The title of the edit that could not be recorded.
        std::string title;
    };
    struct PlayAction {
        std::string name;
        /// The name of the action set that holds the action; none: any set.
        std::optional<std::string> inSet;
    };

    /// A not-recordable step with an empty title.
    ActionStep() : value_(NotRecordable{}) {}

    static ActionStep command(RecordedCommand command) { return ActionStep(std::move(command)); }
    static ActionStep stroke(RecordedStroke stroke);
    static ActionStep selectLayer(RecordedTarget target) { return ActionStep(std::move(target)); }
    static ActionStep notRecordable(std::string title) { return ActionStep(NotRecordable{std::move(title)}); }
    static ActionStep playAction(std::string name, std::optional<std::string> inSet = std::nullopt)
    {
        return ActionStep(PlayAction{std::move(name), std::move(inSet)});
    }
    static ActionStep newDocument(RecordedNewDocument document) { return ActionStep(std::move(document)); }

    Kind kind() const { return Kind(value_.index()); }

    /// The payload of each case; nullptr for the other cases.
    const RecordedCommand* asCommand() const { return std::get_if<RecordedCommand>(&value_); }
    const RecordedStroke* asStroke() const;
    const RecordedTarget* asSelectLayer() const { return std::get_if<RecordedTarget>(&value_); }
    const NotRecordable* asNotRecordable() const { return std::get_if<NotRecordable>(&value_); }
    const PlayAction* asPlayAction() const { return std::get_if<PlayAction>(&value_); }
    const RecordedNewDocument* asNewDocument() const { return std::get_if<RecordedNewDocument>(&value_); }

    /// The command identifier of a command step; none for the other cases.
    std::optional<std::string> commandID() const;

    bool operator==(const ActionStep& other) const;
    std::size_t hash() const;

private:
    // A stroke can hold thousands of samples; it is shared, never changed.
    using Value = std::variant<RecordedCommand, std::shared_ptr<const RecordedStroke>, RecordedTarget, NotRecordable,
                               PlayAction, RecordedNewDocument>;
    template <typename T>
    explicit ActionStep(T value) : value_(std::move(value)) {}

    Value value_;
};

// ------------------------------------------------------------ entry and action

/// One step of an action with its switches.
struct ActionStepEntry {
    ActionStepEntryID id;
    ActionStep step;
    /// False: playback passes over the step.
    bool isEnabled = true;
    /// True: playback halts here for the user's decision.
    bool pausesForDialog = false;
    std::optional<std::string> note;

    ActionStepEntry() = default;
    ActionStepEntry(ActionStepEntryID id, ActionStep step, bool isEnabled, bool pausesForDialog,
                    std::optional<std::string> note = std::nullopt)
        : id(id), step(std::move(step)), isEnabled(isEnabled), pausesForDialog(pausesForDialog), note(std::move(note)) {}

    bool operator==(const ActionStepEntry& other) const;
};

class RecordedAction {
public:
    RecordedActionID id;
    /// The name the user sees; nested play steps look actions up by it.
    std::string name;
    /// In playing order.
    std::vector<ActionStepEntry> steps;

    RecordedAction() = default;
    RecordedAction(RecordedActionID id, std::string name, std::vector<ActionStepEntry> steps)
        : id(id), name(std::move(name)), steps(std::move(steps)) {}

    bool operator==(const RecordedAction& other) const;
};

// ------------------------------------------------------------ coded forms
// Reading throws DecodingError, located along its coding path
// ("steps[2].step.command._0.target"), and produces nothing partial.

void to_json(nlohmann::json& j, const RecordedCommand& v);
void from_json(const nlohmann::json& j, RecordedCommand& v);
void to_json(nlohmann::json& j, const NamedContent& v);
void from_json(const nlohmann::json& j, NamedContent& v);
void to_json(nlohmann::json& j, const ActionStep& v);
void from_json(const nlohmann::json& j, ActionStep& v);
void to_json(nlohmann::json& j, const ActionStepEntry& v);
void from_json(const nlohmann::json& j, ActionStepEntry& v);
void to_json(nlohmann::json& j, const RecordedAction& v);
void from_json(const nlohmann::json& j, RecordedAction& v);

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::RecordedCommand> {
    std::size_t operator()(const tavrin::core::RecordedCommand& v) const noexcept;
};
template <>
struct std::hash<tavrin::core::NamedContent> {
    std::size_t operator()(const tavrin::core::NamedContent& v) const noexcept;
};
template <>
struct std::hash<tavrin::core::ActionStep> {
    std::size_t operator()(const tavrin::core::ActionStep& v) const noexcept { return v.hash(); }
};
template <>
struct std::hash<tavrin::core::ActionStepEntry> {
    std::size_t operator()(const tavrin::core::ActionStepEntry& v) const noexcept;
};
template <>
struct std::hash<tavrin::core::RecordedAction> {
    std::size_t operator()(const tavrin::core::RecordedAction& v) const noexcept;
};
