#pragma once
// A frame's size in the ruler unit the user has chosen: the text of the
// option bar and the frame inspector, and the spoken summary of a frame layer.
//
// Thread safety: pure functions of their arguments and the current locale; any thread.
#include "Core/Model/CanvasInfo.h"
#include "Core/Model/FrameContent.h"
#include "Core/Model/RulerUnit.h"

#include <optional>
#include <string>

namespace tavrin::core::FrameMeasurement {

/// "1,920 × 1,080 px": width and height in `unit` in the current locale with at
/// most the unit's fraction digits and no trailing zeros. Without a canvas the
/// resolution is 72 dpi and percentages are of the frame itself.
std::string sizeText(const FrameContent& content, const std::optional<CanvasInfo>& canvas, RulerUnit unit);

/// "Placeholder frame, <size>, filled with <name>" for a filled frame with a
/// source name, otherwise "Placeholder frame, <size>, empty".
std::string accessibilitySummary(const FrameContent& content, const std::optional<CanvasInfo>& canvas,
                                 RulerUnit unit);

} // namespace tavrin::core::FrameMeasurement
