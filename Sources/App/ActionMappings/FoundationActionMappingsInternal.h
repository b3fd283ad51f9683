#pragma once
// Helpers shared by the program's replay-only commands and step mappings.
#include "App/ActionMappings/FoundationActionMappings.h"
#include "App/ActionMappings/ImageMenuActionMappings.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Task.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace tavrin::core {
class ActionStepContext;
class FeatureRegistry;
class ForeignObject;
struct ForeignMeasure;
struct ForeignStep;
enum class Interpolation : std::uint8_t;
} // namespace tavrin::core

namespace tavrin::app::FoundationActionMappings {

/// A resolution kept within the document limits: not finite gives 72, 1 or
/// less gives 1, above 1,000,000 gives 1,000,000.
double boundedResolution(double dpi);

/// Registers a command that only replays: never enabled, no menu place, no
/// shortcut, and a perform that does nothing.
void registerReplayOnly(core::FeatureRegistry& registry, const std::string& id, core::LocalizedString title,
                        const std::string& symbol, std::function<core::Task<void>(core::ActionStepContext&)> replay);

void registerFoundationReplayCommands(core::FeatureRegistry& registry);
void registerFoundationStepMappings(core::FeatureRegistry& registry);
void registerImageSizeMapping(core::FeatureRegistry& registry);

/// The property key of the first property link of the step's reference.
std::optional<std::string> documentProperty(const core::ForeignStep& step);
std::string reasonDocumentProperty(const std::string& property);
std::string reasonHistoryStateForm(const core::ForeignStep& step);
std::string reasonMenuCommand(const core::ForeignStep& step);
/// The view command's identifier and title for a menu enumeration value.
std::optional<std::pair<std::string, std::string>> viewMenuCommand(const std::string& value);
/// The panel's title for a menu enumeration value.
std::optional<std::string> panelMenuCommand(const std::string& value);

/// A crop rectangle given in percent as fractions of the canvas.
std::optional<ActionCropParameters::Fraction> fractionOfCanvas(const core::ForeignObject& rect);
std::optional<std::string> noteCropRectangle(const core::ForeignObject& rect);
std::optional<std::string> noteCropTargetSize(const core::ForeignObject& descriptor);
/// The present notes joined with one blank; none when none is present.
std::optional<std::string> joinedNotes(std::initializer_list<std::optional<std::string>> notes);

std::optional<ActionImageResampleParameters::Edge> imageSizeEdge(const std::optional<core::ForeignMeasure>& measure);
/// Nearest and bilinear by their Photoshop names; everything else bicubic.
core::Interpolation imageSizeInterpolation(const std::optional<std::string>& name);

} // namespace tavrin::app::FoundationActionMappings
