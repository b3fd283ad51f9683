#pragma once
// "paint.gradientFill": a gradient drawn over the whole canvas into the
// target layer (or its mask), clipped to the selection. The command exists
// only as a step of recorded actions (an imported Photoshop gradient step
// becomes one): it is never enabled, sits in no menu and its perform does
// nothing; its replay draws the recorded gradient with the stop roles
// resolved against the colours of the moment of replay.
//
// Thread safety: main thread only; the records are plain values.
#include "Core/Color/Color.h"
#include "Core/Model/Layers.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Json.h"
#include "Core/Support/Task.h"
#include "Features/Paint/Engine/GradientRendering.h"
#include "Features/Paint/Model/FillToolOptions.h"
#include "Features/Paint/Model/GradientDefinition.h"

#include <string_view>
#include <vector>

namespace tavrin::core {
class ActionStepContext;
class FeatureRegistry;
} // namespace tavrin::core

namespace tavrin::paint {

/// One colour stop of a recorded gradient.
struct RecordedGradientStop {
    /// Which colour the stop takes: its own, or the player's foreground or
    /// background colour at replay ("fixed", "foreground", "background").
    enum class Role : std::uint8_t { fixed, foreground, background };

    double location = 0;
    double midpoint = 0.5;
    Role role = Role::fixed;
    /// Used only when `role` is fixed.
    core::RGBAColor color = core::RGBAColor::black;

    bool operator==(const RecordedGradientStop&) const = default;
};

/// The parameters of a recorded gradient fill; every key is written and
/// every key is required when reading.
struct RecordedGradientFill {
    /// Document pixels (y down), or fractions of the canvas when `inFractions`.
    core::PointF start;
    core::PointF end;
    bool inFractions = false;
    GradientKind kind = GradientKind::linear;
    /// In any order.
    std::vector<RecordedGradientStop> stops;
    /// In any order; empty: opaque.
    std::vector<GradientAlphaStop> alphaStops;
    bool reverse = false;
    bool dither = false;
    core::LayerBlendMode blendMode = core::LayerBlendMode::normal;
    float opacity = 1;

    bool operator==(const RecordedGradientFill&) const = default;
};

void to_json(core::Json& j, RecordedGradientStop::Role v);
void from_json(const core::Json& j, RecordedGradientStop::Role& v);
void to_json(core::Json& j, const RecordedGradientStop& v);
void from_json(const core::Json& j, RecordedGradientStop& v);
void to_json(core::Json& j, const RecordedGradientFill& v);
void from_json(const core::Json& j, RecordedGradientFill& v);

namespace GradientCommand {

inline constexpr std::string_view commandID = "paint.gradientFill";

/// The command: never enabled, no menu item, no shortcut, a replay.
void registerIn(core::FeatureRegistry& registry);

/// The gradient the record draws on a canvas of `canvas` pixels: fractions
/// scaled to the canvas, stop roles resolved, locations limited to 0 … 1
/// (not finite: 0), midpoints to 0.05 … 0.95 (not finite: 0.5), and the
/// stops sampled into a ramp of 1024 samples with a new identity.
GradientSpec spec(const RecordedGradientFill& record, const core::PixelSize& canvas,
                  const core::RGBAColor& foreground, const core::RGBAColor& background);

/// Replay of one step: draws the gradient into the step's target layer.
core::Task<void> replay(core::ActionStepContext& step);

} // namespace GradientCommand

} // namespace tavrin::paint
