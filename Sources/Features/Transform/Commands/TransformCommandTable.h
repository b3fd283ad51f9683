#pragma once
// The transform package's commands: Free Transform and its relatives, the
// layer quarter turns and flips, Transform Again, the align commands, the
// whole-image quarter turns, Crop, Offset and the arbitrary canvas rotation,
// with their menu rows, toolbar items, enabled rules and replays.
//
// Every edit here hands its recorded step to the document together with the
// edit itself, so that no other edit can take it meanwhile and a declined or
// failed edit records nothing.
//
// Thread safety: main thread only.
#include "Core/Actions/RecordedTarget.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Imaging/Interpolation.h"
#include "Core/Support/Task.h"
#include "Features/Transform/Geometry/FreeTransformBox.h"
#include "Features/Transform/Operations/TransformOps.h"
#include "Features/Transform/Operations/TransformTarget.h"

#include <memory>
#include <string>

namespace tavrin::core {
class ActionStepContext;
class FeatureRegistry;
struct RecordedCommand;
}

namespace tavrin::transform::TransformCommands {

/// All commands, their menu rows and the three toolbar items.
void registerIn(core::FeatureRegistry& registry);

bool canStartTransform(core::CommandContext& context);
bool canTransformSelection(core::CommandContext& context);
bool canAlign(core::CommandContext& context);

/// A recorded step without parameters, or none when it cannot be made.
std::shared_ptr<const core::RecordedCommand> parameterless(const std::string& commandID, core::RecordedTarget target);

/// Asks the rasterize question, then applies `matrix` to the target as one
/// entry carrying `recording`; false when there is no document or the user declined.
core::Task<bool> applyWithConfirmation(TransformTarget target, core::AffineTransform matrix,
                                       core::LocalizedString title, core::Interpolation interpolation,
                                       core::CommandContext& context,
                                       std::shared_ptr<const core::RecordedCommand> recording = nullptr);

/// A quarter turn or flip of the active layer (or of the running free
/// transform's box, without an entry).
core::Task<void> orthogonalLayer(OrthogonalTransform turn, core::LocalizedString title, core::CommandContext& context,
                                 std::shared_ptr<const core::RecordedCommand> recording = nullptr);
/// The box angle after a turn, kept in (−180, 180].
double turnedAngle(double angle, OrthogonalTransform turn);
/// Repeats the last transform about the moved pivot (first operand applied first).
core::AffineTransform againMatrix(const core::AffineTransform& last, core::PointF pivot);
core::Task<void> transformAgain(core::CommandContext& context);

core::Task<void> replayOrthogonalLayer(OrthogonalTransform turn, core::ActionStepContext& step);
core::Task<void> replayAlign(TransformOps::AlignEdge edge, core::ActionStepContext& step);
core::Task<void> replayImageTurn(OrthogonalTransform turn, core::ActionStepContext& step);

} // namespace tavrin::transform::TransformCommands
