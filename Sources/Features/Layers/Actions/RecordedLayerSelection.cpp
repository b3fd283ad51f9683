#include "Features/Layers/Actions/RecordedLayerSelection.h"

#include "Core/Support/CodingErrors.h"
#include "Core/Support/Json.h"

#include <string>

namespace tavrin::layers {

std::string_view rawValue(RecordedLayerSelection::Mode mode)
{
    using enum RecordedLayerSelection::Mode;
    switch (mode) {
    case replace: return "replace";
    case add: return "add";
    case addRange: return "addRange";
    case all: return "all";
    case deselect: return "deselect";
    }
    return "replace";
}

std::optional<RecordedLayerSelection::Mode> recordedLayerSelectionModeFromRawValue(std::string_view raw)
{
    for (auto mode : allRecordedLayerSelectionModes)
        if (rawValue(mode) == raw) return mode;
    return std::nullopt;
}

void to_json(core::Json& j, const RecordedLayerSelection& v)
{
    core::Json targets = core::Json::array();
    for (const core::RecordedTarget& target : v.targets) targets.push_back(core::Json(target));
    j = core::Json{{"mode", std::string(rawValue(v.mode))}, {"targets", std::move(targets)}};
}

void from_json(const core::Json& j, RecordedLayerSelection& v)
{
    const std::string text = core::json::string(j, "mode");
    const auto mode = recordedLayerSelectionModeFromRawValue(text);
    if (!mode)
        throw core::DecodingError::dataCorrupted("Cannot initialize Mode from invalid String value " + text + ".")
            .inside("mode");
    const core::Json& list = core::json::require(j, "targets");
    if (!list.is_array()) throw core::DecodingError::typeMismatch("targets", "an array");
    std::vector<core::RecordedTarget> targets;
    targets.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            targets.push_back(list[i].get<core::RecordedTarget>());
        } catch (const core::DecodingError& error) {
            throw error.inside("[" + std::to_string(i) + "]").inside("targets");
        }
    }
    v.mode = *mode;
    v.targets = std::move(targets);
}

} // namespace tavrin::layers
