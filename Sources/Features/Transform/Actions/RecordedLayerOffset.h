#pragma once
// The recorded move of the active layer (a drag of the move tool, a nudge or
// the Offset sheet): how far, and in which unit.
//
// Thread safety: values and pure functions on any thread.
#include "Core/Support/Json.h"

#include <string>
#include <string_view>

namespace tavrin::transform {

struct RecordedLayerOffset {
    double dx = 0;
    double dy = 0;
    /// "pixels" or "percent" (of the canvas width and height).
    std::string unit = "pixels";

    bool operator==(const RecordedLayerOffset&) const = default;
};
void to_json(core::Json& j, const RecordedLayerOffset& v);
/// Every field is required; a missing "unit" is a decoding failure.
void from_json(const core::Json& j, RecordedLayerOffset& v);

namespace TransformCommands {
inline constexpr std::string_view offsetLayerID = "transform.offsetLayer";
}

} // namespace tavrin::transform
