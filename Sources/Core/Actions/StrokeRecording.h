#pragma once
// Brush strokes as steps of a recorded action: the step a committed stroke
// records, and the replay of a recorded stroke onto a document value with
// the stroke's own seed, so the same dabs fall.
//
// Thread safety: main thread only (a replay runs the stroke engine).
#include "Core/Actions/RecordedAction.h"
#include "Core/Actions/RecordedStroke.h"
#include "Core/Painting/StrokeHost.h"

namespace tavrin::core {

struct AdjustmentResolver;
struct LayerEffectResolver;

namespace StrokeRecording {

/// Connects the stroke engine to the document sessions (their stroke
/// factory) and to action recordings (the steps of strokes). Called once at
/// start-up, before the first document opens.
void installStrokeEngine();

/// The action step of a stroke committed into `state`: the recorded stroke,
/// or a step that cannot be recorded with its reason as the title.
ActionStep step(const StrokeStepRecord& record, const DocumentState& state);

/// Paints `stroke` into `state` with `style` and `target` (resolved from the
/// recording by the caller), its samples mapped onto the value's canvas.
/// Throws the stroke engine's creation errors.
void replay(const RecordedStroke& stroke, const BrushStrokeStyle& style, const StrokeTarget& target,
            DocumentState& state, const AdjustmentResolver& resolver, const LayerEffectResolver& effects);

} // namespace StrokeRecording

} // namespace tavrin::core
