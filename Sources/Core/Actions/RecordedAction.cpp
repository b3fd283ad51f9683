#include "Core/Actions/RecordedAction.h"

#include "Core/Actions/Internal/RecordedCoding.h"
#include "Core/Actions/RecordedStroke.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/UnicodeText.h"

#include <QString>

namespace tavrin::core {

namespace {

bool equalOptionalTexts(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    return a.has_value() == b.has_value() && (!a || canonicallyEqual(*a, *b));
}

std::size_t hashOptionalText(const std::optional<std::string>& text)
{
    return text ? 1u + canonicalHash(*text) * 31u : 0u;
}

inline std::size_t combine(std::size_t h, std::size_t v) { return h * 1000003u ^ v; }

} // namespace

// ------------------------------------------------------------ recorded command

bool RecordedCommand::operator==(const RecordedCommand& o) const
{
    return canonicallyEqual(commandID, o.commandID) && parameters == o.parameters && target == o.target;
}

void to_json(Json& j, const RecordedCommand& v)
{
    j = Json{{"commandID", v.commandID}, {"target", Json(v.target)}};
    if (v.parameters) j["parameters"] = Json(*v.parameters);
}

void from_json(const Json& j, RecordedCommand& v)
{
    using recorded::inside;
    RecordedCommand out;
    out.commandID = json::string(j, "commandID");
    if (const Json* parameters = json::optional(j, "parameters"))
        out.parameters = inside("parameters", [&] { return parameters->get<OpaqueContent>(); });
    out.target = inside("target", [&] { return json::require(j, "target").get<RecordedTarget>(); });
    v = std::move(out);
}

// ------------------------------------------------------------ named content

OpaqueContent NamedContent::payload() const
{
    return OpaqueContent::encoding(std::string(typeID), currentVersion, *this);
}

std::optional<std::string> NamedContent::usable(const std::optional<std::string>& name)
{
    if (!name) return std::nullopt;
    // White space and line breaks, ASCII and Unicode alike.
    const QString text = QString::fromUtf8(name->data(), qsizetype(name->size()));
    if (text.trimmed().isEmpty()) return std::nullopt;
    return name;
}

std::pair<std::optional<std::string>, std::optional<OpaqueContent>>
NamedContent::unwrap(const std::optional<OpaqueContent>& content)
{
    if (!content) return {std::nullopt, std::nullopt};
    if (content->typeID != typeID) return {std::nullopt, content};
    if (content->version > currentVersion) throw ContentError::unsupportedVersion(content->version);
    NamedContent envelope = content->decode<NamedContent>();
    return {usable(envelope.name), std::move(envelope.content)};
}

bool NamedContent::operator==(const NamedContent& o) const
{
    return canonicallyEqual(name, o.name) && content == o.content;
}

void to_json(Json& j, const NamedContent& v) { j = Json{{"name", v.name}, {"content", Json(v.content)}}; }

void from_json(const Json& j, NamedContent& v)
{
    NamedContent out;
    out.name = json::string(j, "name");
    out.content = recorded::inside("content", [&] { return json::require(j, "content").get<OpaqueContent>(); });
    v = std::move(out);
}

// ------------------------------------------------------------ step

ActionStep ActionStep::stroke(RecordedStroke stroke)
{
    return ActionStep(std::make_shared<const RecordedStroke>(std::move(stroke)));
}

const RecordedStroke* ActionStep::asStroke() const
{
    if (const auto* s = std::get_if<std::shared_ptr<const RecordedStroke>>(&value_)) return s->get();
    return nullptr;
}

std::optional<std::string> ActionStep::commandID() const
{
    if (const RecordedCommand* c = asCommand()) return c->commandID;
    return std::nullopt;
}

bool ActionStep::operator==(const ActionStep& o) const
{
    if (kind() != o.kind()) return false;
    switch (kind()) {
    case Kind::command: return *asCommand() == *o.asCommand();
    case Kind::stroke: return asStroke() == o.asStroke() || *asStroke() == *o.asStroke();
    case Kind::selectLayer: return *asSelectLayer() == *o.asSelectLayer();
    case Kind::notRecordable: return canonicallyEqual(asNotRecordable()->title, o.asNotRecordable()->title);
    case Kind::playAction:
        return canonicallyEqual(asPlayAction()->name, o.asPlayAction()->name) &&
               equalOptionalTexts(asPlayAction()->inSet, o.asPlayAction()->inSet);
    case Kind::newDocument: return *asNewDocument() == *o.asNewDocument();
    }
    return false;
}

std::size_t ActionStep::hash() const
{
    std::size_t h = std::size_t(kind());
    switch (kind()) {
    case Kind::command: return combine(h, std::hash<RecordedCommand>{}(*asCommand()));
    case Kind::stroke: return combine(h, std::hash<RecordedStroke>{}(*asStroke()));
    case Kind::selectLayer: return combine(h, asSelectLayer()->hash());
    case Kind::notRecordable: return combine(h, canonicalHash(asNotRecordable()->title));
    case Kind::playAction:
        return combine(combine(h, canonicalHash(asPlayAction()->name)), hashOptionalText(asPlayAction()->inSet));
    case Kind::newDocument: return combine(h, std::hash<RecordedNewDocument>{}(*asNewDocument()));
    }
    return h;
}

void to_json(Json& j, const ActionStep& v)
{
    switch (v.kind()) {
    case ActionStep::Kind::command: j = Json{{"command", Json{{"_0", Json(*v.asCommand())}}}}; return;
    case ActionStep::Kind::stroke: j = Json{{"stroke", Json{{"_0", Json(*v.asStroke())}}}}; return;
    case ActionStep::Kind::selectLayer: j = Json{{"selectLayer", Json{{"_0", Json(*v.asSelectLayer())}}}}; return;
    case ActionStep::Kind::notRecordable: j = Json{{"notRecordable", Json{{"title", v.asNotRecordable()->title}}}}; return;
    case ActionStep::Kind::playAction: {
        Json payload{{"name", v.asPlayAction()->name}};
        if (v.asPlayAction()->inSet) payload["inSet"] = *v.asPlayAction()->inSet;
        j = Json{{"playAction", std::move(payload)}};
        return;
    }
    case ActionStep::Kind::newDocument: j = Json{{"newDocument", Json{{"_0", Json(*v.asNewDocument())}}}}; return;
    }
}

void from_json(const Json& j, ActionStep& v)
{
    using recorded::inside;
    const std::string key =
        recorded::unionCase(j, {"command", "stroke", "selectLayer", "notRecordable", "playAction", "newDocument"});
    const Json& payload = recorded::unionPayload(j, key);
    v = inside(key, [&]() -> ActionStep {
        if (key == "notRecordable") return ActionStep::notRecordable(json::string(payload, "title"));
        if (key == "playAction")
            return ActionStep::playAction(json::string(payload, "name"), recorded::optionalString(payload, "inSet"));
        const Json& value = json::require(payload, "_0");
        return inside("_0", [&]() -> ActionStep {
            if (key == "command") return ActionStep::command(value.get<RecordedCommand>());
            if (key == "stroke") return ActionStep::stroke(value.get<RecordedStroke>());
            if (key == "selectLayer") return ActionStep::selectLayer(value.get<RecordedTarget>());
            return ActionStep::newDocument(value.get<RecordedNewDocument>());
        });
    });
}

// ------------------------------------------------------------ entry and action

bool ActionStepEntry::operator==(const ActionStepEntry& o) const
{
    return id == o.id && step == o.step && isEnabled == o.isEnabled && pausesForDialog == o.pausesForDialog &&
           equalOptionalTexts(note, o.note);
}

void to_json(Json& j, const ActionStepEntry& v)
{
    j = Json{{"id", recorded::uuidText(v.id)},
             {"step", Json(v.step)},
             {"isEnabled", v.isEnabled},
             {"pausesForDialog", v.pausesForDialog}};
    if (v.note) j["note"] = *v.note;
}

void from_json(const Json& j, ActionStepEntry& v)
{
    ActionStepEntry out;
    out.id = recorded::identifier<ActionStepEntryTag>(j, "id");
    out.step = recorded::inside("step", [&] { return json::require(j, "step").get<ActionStep>(); });
    out.isEnabled = json::boolean(j, "isEnabled");
    out.pausesForDialog = json::boolean(j, "pausesForDialog");
    out.note = recorded::optionalString(j, "note");
    v = std::move(out);
}

bool RecordedAction::operator==(const RecordedAction& o) const
{
    return id == o.id && canonicallyEqual(name, o.name) && steps == o.steps;
}

void to_json(Json& j, const RecordedAction& v)
{
    Json steps = Json::array();
    for (const ActionStepEntry& entry : v.steps) steps.push_back(Json(entry));
    j = Json{{"id", recorded::uuidText(v.id)}, {"name", v.name}, {"steps", std::move(steps)}};
}

void from_json(const Json& j, RecordedAction& v)
{
    RecordedAction out;
    out.id = recorded::identifier<RecordedActionTag>(j, "id");
    out.name = json::string(j, "name");
    const Json& steps = json::require(j, "steps");
    if (!steps.is_array()) throw DecodingError::typeMismatch("steps", "an array");
    out.steps.reserve(steps.size());
    recorded::inside("steps", [&] {
        for (std::size_t i = 0; i < steps.size(); ++i)
            out.steps.push_back(recorded::inside(recorded::indexComponent(i), [&] { return steps[i].get<ActionStepEntry>(); }));
        return 0;
    });
    v = std::move(out);
}

} // namespace tavrin::core

std::size_t std::hash<tavrin::core::RecordedCommand>::operator()(const tavrin::core::RecordedCommand& v) const noexcept
{
    using namespace tavrin::core;
    std::size_t h = canonicalHash(v.commandID);
    h = combine(h, v.parameters ? 1u + std::hash<OpaqueContent>{}(*v.parameters) : 0u);
    return combine(h, v.target.hash());
}

std::size_t std::hash<tavrin::core::NamedContent>::operator()(const tavrin::core::NamedContent& v) const noexcept
{
    using namespace tavrin::core;
    return combine(canonicalHash(v.name), std::hash<OpaqueContent>{}(v.content));
}

std::size_t std::hash<tavrin::core::ActionStepEntry>::operator()(const tavrin::core::ActionStepEntry& v) const noexcept
{
    using namespace tavrin::core;
    std::size_t h = std::hash<ActionStepEntryID>{}(v.id);
    h = combine(h, v.step.hash());
    h = combine(h, v.isEnabled ? 1u : 0u);
    h = combine(h, v.pausesForDialog ? 1u : 0u);
    return combine(h, hashOptionalText(v.note));
}

std::size_t std::hash<tavrin::core::RecordedAction>::operator()(const tavrin::core::RecordedAction& v) const noexcept
{
    using namespace tavrin::core;
    std::size_t h = combine(std::hash<RecordedActionID>{}(v.id), canonicalHash(v.name));
    for (const ActionStepEntry& entry : v.steps) h = combine(h, std::hash<ActionStepEntry>{}(entry));
    return h;
}
