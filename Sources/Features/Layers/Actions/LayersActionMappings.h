#pragma once
// How Photoshop's layer steps become the layers library's recorded commands
// when an action file is imported: each mapping answers a step as adopted,
// approximated with one reason, or unsupported with a reason.
//
// Conventions every translation here follows:
// - it first asks the context whether the command it is about to produce can
//   be played (where the command is fixed, before reading anything else), and
//   answers "cannot be played back" when it cannot;
// - where several reasons apply, they are found in a fixed order and only the
//   first is reported;
// - a Photoshop identifier or key quoted in a reason is trimmed of the blanks
//   around it ("Lnr " shows as "Lnr");
// - a created layer, group or fill layer that the step does not name gets the
//   name the importer inferred, else an empty name (the editor then names it),
//   and is approximated when the action refers to Photoshop's automatic names
//   of that kind somewhere;
// - it reads only its step, its context and fixed tables, and throws only when
//   a parameter record cannot be encoded.
//
// Thread safety: translations are pure and may run on any thread, several at
// once (the importer runs them off the main thread); the key sets they use are
// function-local constants. Registration runs on the main thread.
#include "Features/Layers/Content/GradientFillModel.h"

#include "Core/Color/Color.h"
#include "Core/Extensibility/ForeignMappings.h"
#include "Core/Model/Layers.h"
#include "Core/Model/Selection.h"
#include "Core/Painting/PatternLibrary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::core {
class FeatureRegistry;
class ForeignObject;
class ForeignReference;
class RecordedTarget;
struct ForeignStep;
struct ForeignStepTranslation;
struct ForeignTranslationContext;
} // namespace tavrin::core

namespace tavrin::layers::LayersActionMappings {

// ------------------------------------------------------------ registration

/// Registers the library's mappings in this order: the structure mappings
/// (fill layers among them), "make" without a target class, the transparency
/// combinations, the layer properties, the layer styles, the snapshots, the
/// layer selection, and the refused steps with the deletion of channels,
/// guides and paths; where two groups register a key, the later wins.
/// Called last by the layers package.
void registerIn(core::FeatureRegistry& registry);
/// The fifteen structure mappings, in their fixed order.
void registerStructure(core::FeatureRegistry& registry);
/// The seven layer-selection mappings.
void registerSelection(core::FeatureRegistry& registry);
/// The three mappings that combine a layer's transparency with the selection.
void registerTransparencyCombine(core::FeatureRegistry& registry);
/// "delete" of a channel, of guides and of a path, in that order.
void registerDeleteWithTargetClass(core::FeatureRegistry& registry);
/// The mapping of "make" steps without a target class of their own.
core::ForeignCommandMapping makeWithoutTargetClass();
/// The "set" step of a layer, then "hide" and "show".
void registerProperties(core::FeatureRegistry& registry);
/// Copying, pasting and hiding a layer's effects.
void registerStyles(core::FeatureRegistry& registry);
/// The four snapshot mappings: make, select and delete a snapshot, rename the current one.
void registerHoldpoints(core::FeatureRegistry& registry);
/// Linking and unlinking, a bare "delete" followed by the deletions with a
/// target class, a bare "ungroup", and the ungrouping of a layer's group.
void registerRefused(core::FeatureRegistry& registry);

// ------------------------------------------------------------ make steps without a class

core::ForeignStepTranslation guide(const core::ForeignObject& guide, const core::ForeignTranslationContext& context);
core::ForeignStepTranslation newPixelLayer(const core::ForeignObject& layer,
                                           const core::ForeignTranslationContext& context);
core::ForeignStepTranslation newDocument(const core::ForeignObject& document,
                                         const core::ForeignTranslationContext& context);
/// The long form ("make" on an "AdjL" class reference with the object under "Usng").
core::ForeignStep adjustmentLayerLongForm(const core::ForeignStep& step, const core::ForeignObject& layer);
/// The working space a profile name stands for: sRGB, Display P3 or Adobe RGB (1998); none otherwise.
std::optional<core::ColorProfile> arbeitsraum(const std::string& profileName);
/// A readable name of a Photoshop class ("text layer", "path", …); none for others.
std::optional<std::string> foreignClassName(const std::string& classID);
std::string reasonMakeWithoutMapping(const std::string& classID);
std::string reasonNewDocumentMode(const std::string& classID);

// ------------------------------------------------------------ layer properties and styles

/// The keys that make a "set" step one that sets layer style values.
const std::vector<std::string>& layerStyleKeys();
/// The keys of mask properties the editor does not keep.
const std::vector<std::string>& maskPropertyKeys();
/// A "set" step that names none of name, blend mode and opacities: style
/// values, locks, a label colour, or a property without counterpart.
core::ForeignStepTranslation otherLayerProperty(const core::ForeignObject& properties,
                                                const core::RecordedTarget& target,
                                                const core::ForeignTranslationContext& context);
/// The lock set a "layerLocking" object gives, exactly.
core::ForeignStepTranslation locks(const core::ForeignObject& locking, const core::RecordedTarget& target,
                                   const core::ForeignTranslationContext& context);
std::string reasonLockFlagNotRead(const core::ForeignObject& locking);
std::string reasonUnknownLabelColor(const std::string& identifier);

/// The effect kinds present in `object` or its "Lefx", in their reporting order.
std::vector<std::string> layerStyleKinds(const core::ForeignObject& object);
/// The display name of an effect kind; none outside the table.
std::optional<std::string> layerStyleName(const std::string& kind);
/// Why style values are not imported: the effects they name, with a
/// pattern's library sentence where one is named.
std::string reasonLayerStyleValue(const core::ForeignObject& properties, const core::PatternLibrary::Listing& patterns);
/// The same for values that name no effect: blending options, a scale, or the global light.
std::string reasonLayerStyleWithoutAnyEffect(const core::ForeignObject& object);

// ------------------------------------------------------------ snapshots and refused steps

/// "This snapshot holds something we cannot interpret …", the code trimmed.
std::string reasonSnapshotUsing(const std::string& code);
/// "“delete” on a “Chnl” is not imported yet …": the event as given, the class trimmed.
std::string reasonEventWithoutMapping(const std::string& event, const std::string& targetClass);

// ------------------------------------------------------------ blend modes

struct BlendModeReading {
    core::LayerBlendMode mode = core::LayerBlendMode::normal;
    /// The editor composites the mode by a rule checked against Photoshop.
    bool exact = false;
    /// The identifier is in the table.
    bool known = false;
    bool operator==(const BlendModeReading&) const = default;
};

/// The blend mode of a Photoshop identifier, compared exactly (case and
/// blanks matter); normal, neither exact nor known, for any other text.
BlendModeReading blendMode(const std::string& identifier);
/// "Photoshop names blend mode … here …": the identifier trimmed and the
/// title of the mode used instead.
std::string reasonBlendMode(const std::string& identifier, core::LayerBlendMode usedInstead);
/// The reason for a known mode whose rule has not been checked against Photoshop.
std::string reasonBlendModeUnverified(core::LayerBlendMode mode);

// ------------------------------------------------------------ shared reasons

/// "Tavrin does not rebuild this step for …", the identifier trimmed.
std::string reasonNotRebuilt(const std::string& identifier);
/// "The value … is in a form Tavrin does not read …", the key trimmed.
std::string reasonValueFormNotRead(const std::string& key);

/// A new layer's blend mode and opacity as a step describes them.
struct NewLayerBlending {
    core::LayerBlendMode mode = core::LayerBlendMode::normal;
    float opacity = 1;
    /// The blend-mode reason, when the mode is unknown or not exact.
    std::optional<std::string> reason;
};
/// Reads "Md  " (an enumeration) and "Opct" (a percent measure) of the object
/// that describes a new layer; anything else keeps normal and 1.0.
NewLayerBlending newLayerBlending(const core::ForeignObject* layer);

// ------------------------------------------------------------ fill layers

/// A Photoshop colour: "RGBC" (components 0…255) or "Grsc" (grey in percent,
/// 0 white); clamped into 0…1, opaque. None for another class or a missing
/// or non-numeric component.
std::optional<core::RGBAColor> rgb(const core::ForeignObject& color);

struct GradientReading {
    std::optional<GradientFillModel> model;
    /// With a model: why it is approximated; without: why there is none.
    std::optional<std::string> reason;
};
/// A Photoshop gradient content object as a gradient fill model, with at most
/// one reason (smoothness, then the assumed angle, then dithering).
GradientReading gradient(const core::ForeignObject& content);

std::string reasonGradientKind(const std::string& identifier);
std::string reasonGradientForm(const std::string& identifier);
std::string reasonGradientStopKind(const std::string& identifier);
std::string reasonColorSpace(const std::string& identifier);
std::string reasonGradientSmoothness(std::int64_t percent);
std::string reasonGradientAngleAssumed(std::int64_t degrees);

/// ("make", "contentLayer"): a new solid colour or gradient fill layer.
core::ForeignStepTranslation newFillLayer(const core::ForeignStep& step, const core::ForeignTranslationContext& context);
/// A new gradient fill layer from the "Usng" object and its "Type" content.
core::ForeignStepTranslation newGradientFill(const core::ForeignObject& layer, const core::ForeignObject& content,
                                             const core::ForeignTranslationContext& context);
/// ("set", "contentLayer"): a new colour or gradient for a fill layer.
core::ForeignStepTranslation changeFill(const core::ForeignStep& step, const core::ForeignTranslationContext& context);

// ------------------------------------------------------------ selection

/// A layer's transparency combined with the selection named by the
/// descriptor's `selectionKey` entry.
core::ForeignStepTranslation transparencyCombine(const core::ForeignStep& step,
                                                 const core::ForeignTranslationContext& context,
                                                 const std::string& selectionKey, core::SelectionMode mode);

// ------------------------------------------------------------ channels and masks

/// A "make" of a channel: a new layer mask, a mask copied from another layer,
/// or a channel the editor has no counterpart for.
core::ForeignStepTranslation channelLike(const core::ForeignStep& step, const core::ForeignTranslationContext& context);
/// A mask copied from the layer of the "Usng" reference to the layer of "At  ".
core::ForeignStepTranslation maskFromLayer(const core::ForeignObject& descriptor, const core::ForeignReference& source,
                                           const core::ForeignTranslationContext& context);
/// The mask command of a new layer mask's contents ("RvlA", "HdAl", "RvlS", "HdSl").
std::optional<std::string> maskCommand(const std::string& contents);
/// Whether a reference names the mask channel of a layer.
bool isLayerMask(const core::ForeignReference& reference);

} // namespace tavrin::layers::LayersActionMappings
