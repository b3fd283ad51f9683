#pragma once
// Photoshop's selection steps carried over into the selection commands: set,
// save, move and shape combinations of the selection, modify, grow and
// similar, inverse, channel combinations, switching the editing target and
// copying with an offset; and the selection steps that are always refused
// (colour range, transforming the selection, refine edge). Each translation
// adopts the step, approximates it with one reason, or refuses it with its
// reason. Nothing here runs while an action plays.
//
// Thread safety: registration on the main thread; the translations capture
// only constants and may run on any thread, also at the same time.
#include "Features/Selection/Model/SelectionOptions.h"

#include <string>

namespace tavrin::core {
class FeatureRegistry;
class ForeignObject;
class ForeignReference;
struct ForeignStep;
struct ForeignStepTranslation;
struct ForeignTranslationContext;
} // namespace tavrin::core

namespace tavrin::selection::SelectionForeignMappings {

void registerSetSelection(core::FeatureRegistry& registry);
void registerChannels(core::FeatureRegistry& registry);
void registerModify(core::FeatureRegistry& registry);
void registerColor(core::FeatureRegistry& registry);
void registerShapes(core::FeatureRegistry& registry);
void registerOffset(core::FeatureRegistry& registry);
void registerRefusals(core::FeatureRegistry& registry);
void registerEditTarget(core::FeatureRegistry& registry);
void registerCombine(core::FeatureRegistry& registry);
void registerCopyOffset(core::FeatureRegistry& registry);
/// The ten above in that order: 23 mappings.
void registerAll(core::FeatureRegistry& registry);

/// "set" of the selection.
core::ForeignStepTranslation translateSet(const core::ForeignStep& step, const core::ForeignTranslationContext& context);
/// "Al  ", "None" or "Prvs".
core::ForeignStepTranslation selectionOrder(const std::string& value, const core::ForeignTranslationContext& context);
/// A selection loaded from a channel, a layer mask, a layer's transparency or a path.
core::ForeignStepTranslation fromReference(const core::ForeignReference& reference,
                                           const core::ForeignTranslationContext& context);
/// A rectangle, ellipse or polygon, or the point of a magic-wand click.
core::ForeignStepTranslation shapeStep(const core::ForeignObject& object, const core::ForeignStep& step,
                                       const core::ForeignTranslationContext& context, SelectionModeOption mode);
/// A named channel combined with the selection.
core::ForeignStepTranslation combineChannel(const core::ForeignStep& step, const core::ForeignTranslationContext& context,
                                            const std::string& selectionKey, SelectionModeOption mode);

/// The step sets a selection from coordinates of a class that is no shape.
std::string reasonGeometry(const std::string& classCode);
/// Both numbers with at most one fraction digit in the user's locale.
std::string reasonClamped(double requested, double limited);

} // namespace tavrin::selection::SelectionForeignMappings
