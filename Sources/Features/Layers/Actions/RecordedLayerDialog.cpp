#include "Features/Layers/Actions/RecordedLayerDialog.h"

#include "Features/Layers/Model/LayerOps.h"

#include "Core/Actions/RecordedAction.h"
#include "Core/Support/CodingErrors.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

#include <array>
#include <utility>

namespace tavrin::layers {

namespace {

using Field = RecordedLayerDialog::Field;

constexpr std::array<std::pair<Field, std::string_view>, 4> recordedDialogFieldNames{{
    {Field::name, "name"},
    {Field::blendMode, "blendMode"},
    {Field::opacity, "opacity"},
    {Field::fillOpacity, "fillOpacity"},
}};

bool recordedDialogChanges(const std::optional<std::set<Field>>& fields, Field field)
{
    return !fields || fields->contains(field);
}

core::LayerID recordedDialogTarget(const std::optional<core::LayerID>& layer, const core::DocumentState& state)
{
    if (layer) return *layer;
    if (state.activeLayerID && state.findNode(*state.activeLayerID)) return *state.activeLayerID;
    throw core::EditError::noActiveLayer();
}

} // namespace

std::string_view rawValue(Field field)
{
    for (const auto& [value, raw] : recordedDialogFieldNames)
        if (value == field) return raw;
    return {};
}

std::optional<Field> recordedLayerDialogField(std::string_view raw)
{
    for (const auto& [value, text] : recordedDialogFieldNames)
        if (text == raw) return value;
    return std::nullopt;
}

void RecordedLayerDialog::replay(std::string_view commandID, core::DocumentState& state,
                                 const std::optional<core::LayerID>& layer) const
{
    // Each branch throws before it changes anything, so a failed step leaves
    // the working value as it was.
    if (commandID == "layers.new") {
        // An empty name is what a step records when the editor is to name
        // the layer itself, as the fill layer step does.
        LayerOps::addPixelLayer(core::NamedContent::usable(name), blendMode, opacity, clipped, state);
    } else if (commandID == "layers.newGroup") {
        LayerOps::addGroup(name, blendMode, opacity, state);
    } else if (commandID == "layers.newFillSolid") {
        LayerOps::addSolidFillLayer(color, name.empty() ? std::nullopt : std::optional<std::string>(name), blendMode,
                                    opacity, state);
    } else if (commandID == "layers.duplicate") {
        LayerOps::duplicate(layer ? std::vector<core::LayerID>{*layer} : LayerOps::topLevelTargets(state), name,
                            state);
    } else if (commandID == "layers.properties.dialog") {
        const core::LayerID target = recordedDialogTarget(layer, state);
        if (recordedDialogChanges(fields, Field::name)) LayerOps::rename(target, name, state);
        if (recordedDialogChanges(fields, Field::blendMode)) LayerOps::setBlendMode(blendMode, {target}, state);
        if (recordedDialogChanges(fields, Field::opacity)) LayerOps::setOpacity(opacity, {target}, state);
        if (recordedDialogChanges(fields, Field::fillOpacity) && fillOpacity)
            LayerOps::setFillOpacity(*fillOpacity, {target}, state);
    } else if (commandID == "layers.rename") {
        LayerOps::rename(recordedDialogTarget(layer, state), name, state);
    } else {
        throw core::EditError::unsupported(std::string(commandID));
    }
}

void to_json(core::Json& j, const RecordedLayerDialog& v)
{
    core::Json out = core::Json::object();
    out["name"] = v.name;
    core::Json mode;
    core::to_json(mode, v.blendMode);
    out["blendMode"] = std::move(mode);
    out["opacity"] = core::json::number(v.opacity);
    out["clipped"] = v.clipped;
    out["color"] = core::Json(v.color);
    if (v.fields) {
        core::Json list = core::Json::array();
        for (Field field : *v.fields) list.push_back(std::string(rawValue(field)));
        out["fields"] = std::move(list);
    }
    if (v.fillOpacity) out["fillOpacity"] = core::json::number(*v.fillOpacity);
    j = std::move(out);
}

void from_json(const core::Json& j, RecordedLayerDialog& v)
{
    if (!j.is_object()) throw core::DecodingError::typeMismatch("", "an object");
    RecordedLayerDialog result;
    result.name = core::json::string(j, "name");
    try {
        core::from_json(core::json::require(j, "blendMode"), result.blendMode);
    } catch (const core::DecodingError& error) {
        throw error.inside("blendMode");
    }
    result.opacity = core::json::flt(j, "opacity");
    result.clipped = core::json::boolean(j, "clipped");
    try {
        result.color = core::json::require(j, "color").get<core::RGBAColor>();
    } catch (const core::DecodingError& error) {
        throw error.inside("color");
    }
    if (const core::Json* list = core::json::optional(j, "fields")) {
        if (!list->is_array()) throw core::DecodingError::typeMismatch("fields", "an array");
        std::set<Field> fields;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const std::string raw = core::json::toString((*list)[i], "fields");
            const std::optional<Field> field = recordedLayerDialogField(raw);
            if (!field)
                throw core::DecodingError::dataCorrupted("unknown field \"" + raw + "\"")
                    .inside("[" + std::to_string(i) + "]")
                    .inside("fields");
            fields.insert(*field);
        }
        result.fields = std::move(fields);
    }
    if (const core::Json* fill = core::json::optional(j, "fillOpacity"))
        result.fillOpacity = core::json::toFloat(*fill, "fillOpacity");
    v = std::move(result);
}

} // namespace tavrin::layers
