#pragma once
// The move tool's options bar and the free transform bar it turns into while
// a free transform runs. The move bar: Auto-Select with its Layer or Group
// choice (both settings) and the six align buttons. The free transform bar:
// the reference point picker and X/Y, W/H with their link, the angle, the
// interpolation (not for the selection outline) and cancel and apply. They
// keep nothing of their own beyond the link; values come from the settings
// and the running session.
//
// Thread safety: main thread only.
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/Imaging/Interpolation.h"
#include "Features/Transform/Operations/TransformOps.h"

#include <array>
#include <functional>
#include <memory>

class QWidget;

namespace tavrin::core {
class SettingsStore;
}

namespace tavrin::transform {

class FreeTransformSession;
class MoveTool;

namespace MoveOptionsBar {

/// The align buttons, left to right.
inline constexpr std::array<TransformOps::AlignEdge, 6> alignButtonOrder{
    TransformOps::AlignEdge::left,   TransformOps::AlignEdge::horizontalCenter,
    TransformOps::AlignEdge::right,  TransformOps::AlignEdge::top,
    TransformOps::AlignEdge::verticalCenter, TransformOps::AlignEdge::bottom};
/// "Align Left Edges" … "Align Bottom Edges".
core::LocalizedString alignTitle(TransformOps::AlignEdge edge);

/// The move bar proper: auto-select, its target and the align buttons.
QWidget* moveOptions(MoveTool& tool, core::ToolContext& context);
/// The bar of the move tool: the free transform bar while a transform runs,
/// else the move bar; it swaps by itself as the tool's model changes.
QWidget* make(MoveTool& tool, core::ToolContext& context);
core::ViewRequest view(MoveTool& tool, core::ToolContext& context);

} // namespace MoveOptionsBar

namespace FreeTransformOptionsBar {

/// Puts the reference point on one of the nine points of the box as drawn
/// now: index 0 … 8, row by row from the top left.
void movePivot(FreeTransformSession& session, int index);
/// The session's interpolation, remembered for the next free transform.
void chooseInterpolation(FreeTransformSession& session, core::SettingsStore& settings,
                         core::Interpolation interpolation);
/// "Top Left" … "Bottom Right".
core::LocalizedString pivotTitle(int index);

QWidget* make(std::shared_ptr<FreeTransformSession> session, core::SettingsStore& settings,
              std::function<void()> apply, std::function<void()> cancel);

} // namespace FreeTransformOptionsBar

} // namespace tavrin::transform
