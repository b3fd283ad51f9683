#pragma once
// Two steps that only exist for playback and act on the document as it was
// before the previous step of the running action: Fade weakens what the
// previous step did to the target layer, and step back returns to the value
// before it. The player keeps the earlier values and hands the newest one to
// the step's context.
//
// Thread safety: main thread only, like every replay.
#include "Core/Actions/ActionStepContext.h"
#include "Core/Model/Layers.h"
#include "Core/Support/JsonFwd.h"
#include "Core/Support/Task.h"

#include <cstddef>
#include <string_view>

namespace tavrin::core {

/// The parameters of a Fade step.
struct RecordedFade {
    static constexpr std::int64_t currentVersion = 1;

    /// How much of the previous step's result stays: 0 none, 1 all; clamped
    /// to 0 … 1 when the step plays.
    double opacity = 1;
    /// How the previous step's result is blended over the value before it.
    LayerBlendMode mode = LayerBlendMode::normal;

    bool operator==(const RecordedFade&) const = default;
};

/// "opacity" (number) and "mode" (the blend mode's name), both required.
void to_json(Json& j, const RecordedFade& v);
void from_json(const Json& j, RecordedFade& v);

namespace PreviousStateActionCommands {

inline constexpr std::string_view fadeID = "core.action.fade";
inline constexpr std::string_view stepBackID = "core.action.selectPreviousState";

/// Blends the target layer's grid with the same grid before the previous
/// step, as the step's `RecordedFade` says. Skips (ActionStepSkipped) when
/// there is nothing to blend with; the working value changes only when the
/// fade succeeds.
Task<void> fade(ActionStepContext& context);
/// Makes the value before the previous step the working value, keeping
/// today's holdpoints, and marks that earlier value as used up.
void stepBack(ActionStepContext& context);

} // namespace PreviousStateActionCommands

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::RecordedFade> {
    std::size_t operator()(const tavrin::core::RecordedFade& v) const noexcept;
};
