#include "Features/Layers/Actions/RecordedLayerSteps.h"

#include "Features/Layers/LayersStrings.h"

#include "Core/Support/CodingErrors.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

namespace tavrin::layers {

namespace {

std::vector<core::RecordedTarget> recordedStepsTargets(const core::Json& list, const std::string& key)
{
    if (!list.is_array()) throw core::DecodingError::typeMismatch(key, "an array");
    std::vector<core::RecordedTarget> targets;
    targets.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            targets.push_back(list[i].get<core::RecordedTarget>());
        } catch (const core::DecodingError& error) {
            throw error.inside("[" + std::to_string(i) + "]").inside(key);
        }
    }
    return targets;
}

core::Json recordedStepsTargetsJson(const std::vector<core::RecordedTarget>& targets)
{
    core::Json list = core::Json::array();
    for (const core::RecordedTarget& target : targets) list.push_back(core::Json(target));
    return list;
}

} // namespace

void to_json(core::Json& j, const RecordedCopyName& v) { j = core::Json{{"name", v.name}}; }
void from_json(const core::Json& j, RecordedCopyName& v) { v.name = core::json::string(j, "name"); }

void to_json(core::Json& j, const RecordedGradientFill& v)
{
    core::Json out = core::Json::object();
    out["gradient"] = core::Json(v.gradient);
    out["name"] = v.name;
    core::Json mode;
    core::to_json(mode, v.blendMode);
    out["blendMode"] = std::move(mode);
    out["opacity"] = core::json::number(v.opacity);
    j = std::move(out);
}

void from_json(const core::Json& j, RecordedGradientFill& v)
{
    RecordedGradientFill result;
    result.gradient = core::json::require(j, "gradient").get<GradientFillModel>();
    result.name = core::json::string(j, "name");
    core::from_json(core::json::require(j, "blendMode"), result.blendMode);
    result.opacity = core::json::flt(j, "opacity");
    v = std::move(result);
}

void to_json(core::Json& j, const RecordedFillChange& v)
{
    core::Json out = core::Json::object();
    if (v.color) out["color"] = core::Json(*v.color);
    if (v.gradient) out["gradient"] = core::Json(*v.gradient);
    j = std::move(out);
}

void from_json(const core::Json& j, RecordedFillChange& v)
{
    if (!j.is_object()) throw core::DecodingError::typeMismatch("", "an object");
    RecordedFillChange result;
    if (const core::Json* color = core::json::optional(j, "color")) result.color = color->get<core::RGBAColor>();
    if (const core::Json* gradient = core::json::optional(j, "gradient"))
        result.gradient = gradient->get<GradientFillModel>();
    v = std::move(result);
}

void to_json(core::Json& j, const RecordedGroupName& v)
{
    core::Json out{{"name", v.name}};
    if (v.from) out["from"] = recordedStepsTargetsJson(*v.from);
    j = std::move(out);
}

void from_json(const core::Json& j, RecordedGroupName& v)
{
    RecordedGroupName result;
    result.name = core::json::string(j, "name");
    if (const core::Json* from = core::json::optional(j, "from")) result.from = recordedStepsTargets(*from, "from");
    v = std::move(result);
}

void to_json(core::Json& j, const RecordedLayerIndex& v) { j = core::Json{{"index", v.index}}; }
void from_json(const core::Json& j, RecordedLayerIndex& v) { v.index = core::json::int64(j, "index"); }

void to_json(core::Json& j, const RecordedMaskTransfer& v) { j = core::Json{{"source", core::Json(v.source)}}; }
void from_json(const core::Json& j, RecordedMaskTransfer& v)
{
    v.source = core::json::require(j, "source").get<core::RecordedTarget>();
}

void to_json(core::Json& j, const RecordedRasterizeDemand& v)
{
    j = core::Json{{"requiredContentType", v.requiredContentType}};
}
void from_json(const core::Json& j, RecordedRasterizeDemand& v)
{
    v.requiredContentType = core::json::string(j, "requiredContentType");
}

void to_json(core::Json& j, const RecordedTransparencySelection& v) { j = core::Json{{"mode", v.mode}}; }
void from_json(const core::Json& j, RecordedTransparencySelection& v) { v.mode = core::json::string(j, "mode"); }

std::optional<std::vector<core::RecordedTarget>>
RecordedGroupName::membersIn(const std::optional<core::OpaqueContent>& parameters)
{
    if (!parameters) return std::nullopt;
    const RecordedGroupName record = parameters->decode<RecordedGroupName>();
    if (!record.from || record.from->empty()) return std::nullopt;
    return record.from;
}

std::int64_t RecordedLayerIndex::indexIn(const std::optional<core::OpaqueContent>& parameters)
{
    if (!parameters)
        throw core::EditError::unsupported(LayersStrings::s(
            "layers.error.moveToIndexMissing", "this step does not say which position the layer should go to"));
    if (parameters->version > 1) throw core::ContentError::unsupportedVersion(parameters->version);
    return parameters->decode<RecordedLayerIndex>().index;
}

std::optional<std::string>
RecordedRasterizeDemand::requiredContentTypeIn(const std::optional<core::OpaqueContent>& parameters)
{
    if (!parameters) return std::nullopt;
    std::string text = parameters->decode<RecordedRasterizeDemand>().requiredContentType;
    if (text.find_first_not_of(" \t\n\r\f\v") == std::string::npos) return std::nullopt;
    return text;
}

std::optional<core::SelectionMode> RecordedTransparencySelection::selectionMode() const
{
    if (mode == "replace") return core::SelectionMode::replace;
    if (mode == "add") return core::SelectionMode::add;
    if (mode == "subtract") return core::SelectionMode::subtract;
    if (mode == "intersect") return core::SelectionMode::intersect;
    return std::nullopt;
}

core::SelectionMode RecordedTransparencySelection::modeIn(const std::optional<core::OpaqueContent>& parameters)
{
    if (!parameters) return core::SelectionMode::replace;
    const RecordedTransparencySelection record = parameters->decode<RecordedTransparencySelection>();
    if (const std::optional<core::SelectionMode> mode = record.selectionMode()) return *mode;
    throw core::EditError::unsupported(LayersStrings::s(
        "layers.error.unknownSelectionMode", "this step uses a selection mode this version does not know (%@)",
        {record.mode}));
}

} // namespace tavrin::layers
