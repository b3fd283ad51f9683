#pragma once
// What becomes of Photoshop's transform, move, flip, rotate, align, canvas
// size and "Fit Image" steps when an action is imported: each is translated
// into one of the transform library's recorded commands (or a layer-order
// command of the layers library) with its parameter record, or refused with
// a reason the import report shows.
//
// Photoshop codes are compared the way Photoshop writes them: descriptor keys
// and class identifiers exactly (trailing blanks included), enumeration values
// after trimming white space.
//
// Thread safety: the mappings hold no state; their translations are pure and
// run on any thread. Registration runs once on the main thread at start-up.
#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/Extensibility/ForeignMappings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::transform::TransformActionMappings {

/// An angle classified by whole turns.
enum class QuarterTurn : std::uint8_t { zero, clockwise, half, counterClockwise };

/// The turn an angle makes, within 1e-6 degrees; none for any other angle
/// and for one that is not finite. Positive angles turn clockwise.
std::optional<QuarterTurn> quarterTurn(double degrees);

/// Registers the ten mappings in their order: layer flip and rotation, canvas
/// flip and rotation, move, layer transform, transform without a target,
/// align, canvas size and "Fit Image".
void registerIn(core::FeatureRegistry& registry);

/// The translation of a "transform" step of a layer (also used for a
/// transform step that names no layer).
core::ForeignStepTranslation translateLayerTransform(const core::ForeignStep& step,
                                                     const core::ForeignTranslationContext& context);

/// The mapping of Photoshop's "Fit Image".
core::ForeignCommandMapping fitImageMapping();

// Registration of the groups (called by `registerIn`, in this order).
void registerLayerFlipAndRotate(core::FeatureRegistry& registry);
void registerCanvasFlipAndRotate(core::FeatureRegistry& registry);
void registerMove(core::FeatureRegistry& registry);
void registerTransform(core::FeatureRegistry& registry);
void registerAlign(core::FeatureRegistry& registry);
void registerCanvasSize(core::FeatureRegistry& registry);

} // namespace tavrin::transform::TransformActionMappings
