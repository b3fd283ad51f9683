#pragma once
// Photoshop's text steps carried into the editor's own: a "make" step that
// creates a text layer becomes "text.newTextLayer", a "set" step aimed at a
// text layer, its character or paragraph style becomes "text.setTextLayer",
// each with a `RecordedTextLayer`. A value the step does not give in a usable
// unit is never invented: such a step is refused with its reason. Lengths stay
// in the step's unit; the replay turns points into pixels.
//
// Thread safety: pure functions apart from the font catalogue's look-ups
// (safe on any thread); translations run wherever the action import runs them.
#include "Features/Text/Commands/TextLayerCommands.h"

#include "Core/Extensibility/ForeignMappings.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::core {
class FeatureRegistry;
class ForeignObject;
} // namespace tavrin::core

namespace tavrin::text::TextActionMappings {

/// Either go on, or refuse the whole step with a reason.
struct ReadResult {
    std::optional<std::string> refusal;
    static ReadResult proceed() { return {}; }
    static ReadResult refuse(std::string reason) { return {std::move(reason)}; }
    bool refused() const { return refusal.has_value(); }
};

using Deviations = std::vector<std::string>;

/// Registers the "make" and the "set" mapping of text layers, in that order.
void registerIn(core::FeatureRegistry& registry);
core::ForeignCommandMapping newTextLayer();
core::ForeignCommandMapping changeTextLayer();

/// A paragraph box's width and height; none unless all four edges share a
/// point, distance or pixel unit and the extent is positive.
std::optional<std::pair<RecordedTextLayer::Length, RecordedTextLayer::Length>> readBox(const core::ForeignObject* bounds);
/// A text layer object: its first character style, first paragraph style and smoothing.
ReadResult readStyle(const core::ForeignObject& layer, RecordedTextLayer& record, Deviations& deviations,
                     bool requiringSizeAndColor);
/// A paragraph style's alignment; never refuses.
void readParagraphStyle(const core::ForeignObject& style, RecordedTextLayer& record, Deviations& deviations);
/// A character style: size, colour, font, tracking, line spacing, and what a text layer cannot show.
ReadResult readCharacterStyle(const core::ForeignObject& style, RecordedTextLayer& record, Deviations& deviations,
                              bool requiringSizeAndColor, const core::ForeignObject* paragraph);

} // namespace tavrin::text::TextActionMappings
