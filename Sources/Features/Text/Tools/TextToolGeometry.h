#pragma once
// Geometry and snapping shared by the text library's canvas tools: the
// rectangle a drag spans under Shift and Alt, the snap targets those tools
// use, and the magenta lines that show what a drag snapped to.
//
// Thread safety: main thread only (the overlay reads the viewport).
#include "Core/Extensibility/InputEvents.h"
#include "Core/Extensibility/Overlay.h"
#include "Core/Model/SnapEngine.h"
#include "Core/Support/Geometry.h"
#include "Features/Text/Model/TextLayerModel.h"

#include "Core/Model/DocumentState.h"

#include <optional>
#include <utility>
#include <vector>

namespace tavrin::core {
class ToolContext;
}

namespace tavrin::text {

namespace TextToolGeometry {
/// With Shift both offsets take the larger absolute offset, each keeping its
/// sign; then with Alt the rectangle is centred on `from` and twice the
/// absolute offsets in size; otherwise the standardized rectangle between the points.
core::RectF constrainedRect(core::PointF from, core::PointF to, core::ModifierFlags modifiers);
/// The topmost effectively visible text layer whose laid-out box, grown by 4
/// document pixels, holds the document point, with its model; none.
std::optional<std::pair<core::LayerID, TextLayerModel>> textLayer(core::PointF point, const core::DocumentState& state);
/// The layer and every group above it exist and are visible.
bool isEffectivelyVisible(const core::LayerID& layer, const core::DocumentState& state);
} // namespace TextToolGeometry

namespace TextSnapping {
/// Guides, grid and document bounds; never layer edges.
core::SnapTargets supportedTargets();
/// One magenta line per distinct line, across the union of the visible
/// document area and the canvas; none for no lines.
std::vector<core::OverlayItem> overlayItems(const std::vector<core::SnapLine>& lines, core::ToolContext& context);
} // namespace TextSnapping

} // namespace tavrin::text
