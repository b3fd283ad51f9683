#pragma once
// Edit ▸ Define Pattern…: the active layer's pixels inside the selection (or
// over the whole canvas) become a new pattern in the group "My Patterns";
// outside the selection the pattern stays transparent. The document is not
// changed: no history entry, nothing recorded.
//
// Thread safety: main thread only; the masking loop runs off the main thread.
#include "Core/Painting/PatternLibrary.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Task.h"
#include "Features/Paint/Model/PatternSelection.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::core {
class CommandContext;
class FeatureRegistry;
class TileGrid;
} // namespace tavrin::core

namespace tavrin::paint::DefinePatternCommand {

inline constexpr std::string_view commandID = "paint.definePattern";

/// Registers the command and its place in Edit's fill section.
void registerIn(core::FeatureRegistry& registry);
/// A document that is not blocked, with an active layer that has colour pixels.
bool canDefine(core::CommandContext& context);
/// The area the pattern would cover: the selection's bounds on the canvas, or
/// the canvas; none when that is empty.
std::optional<core::PixelRect> area(core::CommandContext& context);
/// Works out the area and presents the sheet; nothing without an area.
void present(core::CommandContext& context);
/// Renders the active layer over `rect`, keeps only what the selection covers
/// and stores it under the cleaned name; none without a document or active layer.
core::Task<std::optional<PatternSelection>> define(core::CommandContext& context, core::PixelRect rect,
                                                   std::string name, PatternCatalog& catalog);
/// The image with every pixel scaled by the selection's coverage at
/// (rect.x + x, rect.y + y); none when the image is not the rect's size.
core::Task<std::optional<core::PatternImage>> masked(core::PatternImage image, core::TileGrid mask, core::PixelRect rect);
/// "Pattern n" for the smallest n no pattern of any group is named.
std::string suggestedName(PatternCatalog& catalog);
/// "Too large: a pattern may be at most 10000 × 10000 px."
std::string tooLargeText();

} // namespace tavrin::paint::DefinePatternCommand
