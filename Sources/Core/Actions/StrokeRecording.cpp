#include "Core/Actions/StrokeRecording.h"

#include "Core/Actions/ActionPlayer.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditContext.h"
#include "Core/Painting/BrushStrokeSession.h"
#include "Core/Support/CoreStrings.h"

namespace tavrin::core {

void StrokeRecording::installStrokeEngine()
{
    DocumentSession::strokeFactory = &BrushStrokeSession::make;
    BrushStrokeSession::stepMaker = [](const StrokeStepRecord& record, const DocumentState& state) {
        return std::make_shared<const ActionStep>(step(record, state));
    };
    // Played actions paint their recorded strokes with the same engine.
    ActionPlayer::strokePainter() = [](const RecordedStroke& stroke, const BrushStrokeStyle& style,
                                       const StrokeTarget& target, DocumentState& state, EditContext& edit) {
        replay(stroke, style, target, state, edit.resolver(), edit.effects());
    };
}

ActionStep StrokeRecording::step(const StrokeStepRecord& record, const DocumentState& state)
{
    switch (record.outcome) {
    case StrokeStepRecord::Outcome::cloneSource:
        return ActionStep::notRecordable(
            LocalizedString("Core", "action.stroke.cloneSource", "Stroke with a source from the image").resolved());
    case StrokeStepRecord::Outcome::tooLong:
        return ActionStep::notRecordable(
            LocalizedString("Core", "action.stroke.tooLong", "Stroke too long to record").resolved());
    case StrokeStepRecord::Outcome::stroke: break;
    }
    std::optional<BrushStyleRef> style = BrushStyleRef::make(record.style);
    if (!style)
        return ActionStep::notRecordable(
            LocalizedString("Core", "action.stroke.cloneSource", "Stroke with a source from the image").resolved());
    RecordedTarget target = RecordedTarget::selection();
    if (record.target.kind != StrokeTarget::Kind::selection) {
        target = RecordedTarget::reference(record.target.layer, state, false);
        if (record.target.kind == StrokeTarget::Kind::layerMask) target = RecordedTarget::maskOf(target);
    }
    return ActionStep::stroke(RecordedStroke(std::move(*style), std::move(target), record.seed,
                                             StrokeCoordinateSpace::relativeToCanvas, record.canvasSize,
                                             record.wasClippedBySelection, record.samples));
}

void StrokeRecording::replay(const RecordedStroke& stroke, const BrushStrokeStyle& style, const StrokeTarget& target,
                             DocumentState& state, const AdjustmentResolver& resolver,
                             const LayerEffectResolver& effects)
{
    BrushStrokeSession::replay(stroke.documentSamples(state.canvas), stroke.seed, style, target, state, resolver,
                               effects);
}

} // namespace tavrin::core
