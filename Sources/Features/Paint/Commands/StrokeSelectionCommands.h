#pragma once
// Edit ▸ Stroke…: a band along the edge of the selection painted onto the
// active layer (its mask while the mask is edited), inside, centred on or
// outside the edge, in a colour or pattern; its recorded form and replay.
//
// Thread safety: main thread only.
#include "Core/Color/Color.h"
#include "Core/Model/CanvasInfo.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/Json.h"
#include "Core/Support/Task.h"
#include "Features/Paint/Commands/FillCommands.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrin::core {
class ActionStepContext;
class CommandContext;
class EditContext;
class FeatureRegistry;
} // namespace tavrin::core

namespace tavrin::paint {

/// "inside", "center", "outside".
enum class StrokeLocation : std::uint8_t { inside, center, outside };
void to_json(core::Json& j, StrokeLocation v);
void from_json(const core::Json& j, StrokeLocation& v);

/// The parameters of a recorded stroke; "width", "location", "color",
/// "blendMode" and "opacity" required.
struct RecordedStrokeSelection {
    std::int64_t width = 1;
    StrokeLocation location = StrokeLocation::center;
    core::RGBAColor color = core::RGBAColor::black;
    core::LayerBlendMode blendMode = core::LayerBlendMode::normal;
    float opacity = 1;
    std::optional<FillColorSource> source;
    std::optional<RecordedPattern> pattern;
    bool operator==(const RecordedStrokeSelection&) const = default;
};
void to_json(core::Json& j, const RecordedStrokeSelection& v);
void from_json(const core::Json& j, RecordedStrokeSelection& v);

namespace StrokeSelectionCommands {

inline constexpr std::string_view commandID = "paint.strokeSelection";

/// The command and its two menu placements.
void registerIn(core::FeatureRegistry& registry);

/// Records the step and strokes the selection as one history entry; nothing
/// without a document; errors pass on.
core::Task<void> stroke(core::CommandContext& context, std::int64_t width, StrokeLocation location, FillPaint paint,
                        std::optional<RecordedPattern> recorded, core::LayerBlendMode mode, float opacity);

/// The edit shared by `stroke` and the replay; false when the band is empty.
/// Throws EditError::unsupported without a selection.
core::Task<bool> apply(std::int64_t width, StrokeLocation location, FillPaint paint, core::LayerBlendMode mode,
                       float opacity, core::LayerID layer, core::DocumentState& state, core::EditContext& edit);

/// The width a band is grown by: at least 1, and at most 2s + 2 for s the
/// larger side of the canvas joined with the mask's occupied bounds; from
/// there on every grow covers that whole area, so the band is the same.
std::int64_t effectiveWidth(std::int64_t width, const core::CanvasInfo& canvas, const core::TileGrid& mask);

/// A single-channel grid: 1 inside the canvas rectangle, 0 elsewhere.
core::Task<core::TileGrid> canvasFrame(core::CanvasInfo canvas);

core::Task<void> replay(core::ActionStepContext& step);

} // namespace StrokeSelectionCommands

} // namespace tavrin::paint
