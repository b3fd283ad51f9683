#pragma once
// The crop tool's options bar: twelve controls, each a group of its own so
// the bar's host can drop the least important ones when room runs short.
// They keep nothing of their own: they show the crop session and change it
// through its operations or the tool's, so bar and canvas show the same crop.
//
// Thread safety: main thread only.
#include "Core/Extensibility/ToolProtocols.h"

#include <array>
#include <optional>
#include <string_view>

class QWidget;

namespace tavrin::transform {

class CropTool;
class CropSession;

namespace CropOptionsBar {

enum class Group : std::uint8_t {
    aspect,
    ratioWidth,
    ratioSwap,
    ratioHeight,
    ratioClear,
    straighten,
    angle,
    autoStraighten,
    rect,
    overlay,
    deleteCropped,
    commit
};
inline constexpr std::size_t groupCount = 12;
/// "transform.crop." followed by the group's name.
std::string_view rawValue(Group group);
std::optional<Group> groupFromRawValue(std::string_view raw);
/// Higher is more important: commit 30, delete cropped 29, … overlay 0.
std::int64_t priority(Group group);

/// One group's control, bound to the tool's session.
QWidget* groupView(Group group, CropTool& tool, core::ToolContext& context);
/// The twelve groups in bar order; each call builds new views.
std::vector<core::ToolOptionsGroup> groups(CropTool& tool, core::ToolContext& context);
/// All twelve controls in one row.
core::ViewRequest view(CropTool& tool, core::ToolContext& context);

/// The rounded values the rectangle popover starts with: minimum x, minimum
/// y, width and height of the box, halves away from zero.
std::array<double, 4> rectFieldValues(const CropSession& session);

} // namespace CropOptionsBar

} // namespace tavrin::transform
