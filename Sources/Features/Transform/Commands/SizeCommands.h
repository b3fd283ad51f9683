#pragma once
// The Image Size and Canvas Size commands: their sheets, the edits they run
// as one history step (recorded while an action is being recorded), the
// announcement of the new size, and the replay of recorded steps.
//
// Thread safety: main thread only.
#include "Core/Extensibility/Contexts.h"
#include "Features/Transform/Dialogs/SizeDialogModels.h"

namespace tavrin::core {
class ActionStepContext;
class DocumentEditing;
class FeatureRegistry;
}

namespace tavrin::transform::TransformCommands {

inline constexpr std::string_view imageSizeID = "transform.imageSize";
inline constexpr std::string_view canvasSizeID = "transform.canvasSize";

/// The two commands with their menu rows and shortcuts.
void registerSizeCommands(core::FeatureRegistry& registry);

void presentImageSize(core::CommandContext& context);
void presentCanvasSize(core::CommandContext& context);

TransformLimits::MemoryEstimate memoryEstimate(const core::DocumentEditing& document, core::CommandContext& context);

core::Task<void> applyImageSize(core::DocumentEditing& document, core::PixelSize size, double dpi,
                                core::Interpolation interpolation, core::CommandContext* context);
core::Task<void> applyCanvasSize(core::DocumentEditing& document, core::PixelSize size, core::UnitPoint anchor,
                                 TransformOps::ExtensionFill fill, core::CommandContext* context);

core::Task<void> replayImageSize(core::ActionStepContext& step);
core::Task<void> replayCanvasSize(core::ActionStepContext& step);

} // namespace tavrin::transform::TransformCommands
