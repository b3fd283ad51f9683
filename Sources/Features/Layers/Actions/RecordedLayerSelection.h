#pragma once
// The parameters of a select-layers step: how the layers the step names change
// the layer selection, and which layers it names. Replayed by
// `LayerOps::applyRecordedSelection`.
//
// Coded as {"mode": "<raw value>", "targets": [<recorded target>, ...]}; both
// keys are required, and a mode text other than the five raw values fails.
// Steps carry it under the content type "layers.layerSelection", version 1.
//
// Thread safety: plain value; copy and read on any thread.
#include "Core/Actions/RecordedTarget.h"
#include "Core/Support/JsonFwd.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tavrin::layers {

struct RecordedLayerSelection {
    enum class Mode : std::uint8_t {
        replace,   ///< the resolved targets become the selected layers
        add,       ///< the resolved targets join the selected layers
        addRange,  ///< the rows from the active layer to each resolved target join
        all,       ///< every selectable layer; targets ignored
        deselect,  ///< nothing selected, no active layer; targets ignored
    };

    static constexpr std::string_view contentTypeID = "layers.layerSelection";
    static constexpr std::int64_t version = 1;

    Mode mode = Mode::replace;
    /// In recorded order; empty for `all` and `deselect`.
    std::vector<core::RecordedTarget> targets;

    bool operator==(const RecordedLayerSelection&) const = default;
};

inline constexpr std::array allRecordedLayerSelectionModes{
    RecordedLayerSelection::Mode::replace, RecordedLayerSelection::Mode::add, RecordedLayerSelection::Mode::addRange,
    RecordedLayerSelection::Mode::all, RecordedLayerSelection::Mode::deselect};

/// "replace", "add", "addRange", "all", "deselect".
std::string_view rawValue(RecordedLayerSelection::Mode mode);
/// The mode of a raw value; none for any other text (case-sensitive).
std::optional<RecordedLayerSelection::Mode> recordedLayerSelectionModeFromRawValue(std::string_view raw);

void to_json(core::Json& j, const RecordedLayerSelection& v);
/// Throws DecodingError for a missing key, an unknown mode or a target that
/// is not a recorded target.
void from_json(const core::Json& j, RecordedLayerSelection& v);

} // namespace tavrin::layers
