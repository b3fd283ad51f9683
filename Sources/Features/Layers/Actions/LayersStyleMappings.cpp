// Layer style steps: copying, pasting and hiding a layer's effects, and the
// reasons for steps that set individual effect values, which are not imported.
#include "Features/Layers/Actions/LayersActionMappings.h"

#include "Features/Layers/Actions/ForeignPatternReference.h"
#include "Features/Layers/Actions/LayersMappingSupport.h"
#include "Features/Layers/Commands/LayerCommands.h"
#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Styles/LayerStyleClipboard.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/Json.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>

namespace tavrin::layers::LayersActionMappings {
namespace {

using core::ForeignObject;
using core::ForeignStep;
using core::ForeignStepTranslation;
using core::ForeignTranslationContext;
using core::RecordedCommand;
namespace support = LayersActionMappings::support;

struct StyleKind {
    const char* kind;
    const char* nameKey;
    const char* english;
};

// The effect kinds in the order they are reported.
constexpr std::array<StyleKind, 10> styleKinds{{
    {"ebbl", "layers.foreign.style.bevelEmboss", "Bevel & Emboss"},
    {"ChFX", "layers.foreign.style.satin", "Satin"},
    {"SoFi", "layers.foreign.style.colorOverlay", "Color Overlay"},
    {"GrFl", "layers.foreign.style.gradientOverlay", "Gradient Overlay"},
    {"patternFill", "layers.foreign.style.patternOverlay", "Pattern Overlay"},
    {"DrSh", "layers.foreign.style.dropShadow", "Drop Shadow"},
    {"IrSh", "layers.foreign.style.innerShadow", "Inner Shadow"},
    {"OrGl", "layers.foreign.style.outerGlow", "Outer Glow"},
    {"IrGl", "layers.foreign.style.innerGlow", "Inner Glow"},
    {"FrFX", "layers.foreign.style.stroke", "Stroke"},
}};

bool styleHasKey(const ForeignObject& object, std::string_view key)
{
    for (const ForeignObject::Entry& entry : object.entries)
        if (entry.key == key) return true;
    return false;
}

ForeignStepTranslation pasteEffects(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const std::string commandID(LayerCommands::stylePasteID);
    if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
    RecordedLayerStyles record;
    record.usesClipboard = true;
    return ForeignStepTranslation::adopted(
        RecordedCommand::encoding(commandID, 1, record, support::referenceOrActiveLayer(step)));
}

ForeignStepTranslation disableLayerStyle(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const std::string commandID(LayerCommands::styleDisableAllID);
    if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
    return ForeignStepTranslation::adopted(
        RecordedCommand::encoding(commandID, 1, RecordedVisibility{false}, support::referenceOrActiveLayer(step)));
}

core::RecordedTarget styleActiveLayer(const ForeignStep&) { return core::RecordedTarget::activeLayer(); }

} // namespace

std::vector<std::string> layerStyleKinds(const ForeignObject& object)
{
    const ForeignObject* effects = object.object("Lefx");
    std::vector<std::string> kinds;
    for (const StyleKind& kind : styleKinds)
        if (styleHasKey(object, kind.kind) || (effects && styleHasKey(*effects, kind.kind))) kinds.emplace_back(kind.kind);
    return kinds;
}

std::optional<std::string> layerStyleName(const std::string& kind)
{
    for (const StyleKind& row : styleKinds)
        if (kind == row.kind) return LayersStrings::s(row.nameKey, row.english);
    return std::nullopt;
}

std::string reasonLayerStyleWithoutAnyEffect(const ForeignObject& object)
{
    if (styleHasKey(object, "Blnd") || styleHasKey(object, "channelRestrictions"))
        return LayersStrings::s("layers.foreign.reason.layerBlendingOptions",
                                "This step sets the advanced blending options of the layer (blend-if sliders, channel "
                                "restrictions). Tavrin does not have that setting, so nothing is applied here.");
    const bool globalLight = styleHasKey(object, "gagl") || styleHasKey(object, "globalAltitude");
    if (const auto scale = object.measure("Scl "); scale && !globalLight) {
        // A scale that is not finite or has no 64-bit whole number is not shown as a scale.
        const double rounded = std::round(scale->value);
        constexpr double limit = 9223372036854775808.0;  // 2^63
        if (std::isfinite(rounded) && rounded >= -limit && rounded < limit)
            return LayersStrings::s("layers.foreign.reason.layerStyleScale",
                                    "This step scales the layer effects of the layer to %lld %%. Tavrin does not "
                                    "import layer effects from Photoshop actions, so there are none here to scale.",
                                    {std::int64_t(rounded)});
    }
    return LayersStrings::s("layers.foreign.reason.layerStyleGlobalLight",
                            "This step sets the global light (angle and altitude) that the layer effects follow. Tavrin "
                            "does not import layer effects from Photoshop actions, so there are none here that it "
                            "would change.");
}

std::string reasonLayerStyleValue(const ForeignObject& properties, const core::PatternLibrary::Listing& patterns)
{
    const std::vector<std::string> kinds = layerStyleKinds(properties);
    if (kinds.empty()) return reasonLayerStyleWithoutAnyEffect(properties);
    QStringList names;
    for (const std::string& kind : kinds) names << QString::fromStdString(layerStyleName(kind).value_or(kind));
    const std::string list = QLocale().createSeparatedList(names).toStdString();
    if (std::find(kinds.begin(), kinds.end(), "patternFill") != kinds.end()) {
        if (const auto pattern = ForeignPatternReference::inPatternOverlay(properties))
            return LayersStrings::s("layers.foreign.reason.layerStylePattern",
                                    "This step sets the layer effects %1$@. Tavrin does not import layer effects from "
                                    "Photoshop actions yet – the pattern overlay has no counterpart here at all. %2$@",
                                    {list, ForeignPatternReference::sentence(*pattern, patterns)});
        return LayersStrings::s("layers.foreign.reason.layerStylePatternUnnamed",
                                "This step sets the layer effects %@. Tavrin does not import layer effects from "
                                "Photoshop actions yet, and the pattern overlay names no pattern that could be looked up.",
                                {list});
    }
    std::string reason = LayersStrings::s("layers.foreign.reason.layerStyleKinds",
                                          "This step sets the layer effects %@. Tavrin does not import layer effects "
                                          "from Photoshop actions yet, so they are left out instead of being half "
                                          "applied.",
                                          {list});
    if (const auto texture = ForeignPatternReference::inStyleTexture(properties))
        reason += " " + ForeignPatternReference::sentence(*texture, patterns);
    return reason;
}

void registerStyles(core::FeatureRegistry& registry)
{
    registry.registerForeignCommand(core::ForeignCommandMapping::plain(
        "copyEffects", std::nullopt, std::string(LayerCommands::styleCopyID), styleActiveLayer));
    registry.registerForeignCommand(core::ForeignCommandMapping(core::ForeignCommandKey("pasteEffects"),
                                                                std::string(LayerCommands::stylePasteID), std::nullopt,
                                                                pasteEffects));
    registry.registerForeignCommand(core::ForeignCommandMapping(core::ForeignCommandKey("disableLayerStyle"),
                                                                std::string(LayerCommands::styleDisableAllID),
                                                                std::nullopt, disableLayerStyle));
}

} // namespace tavrin::layers::LayersActionMappings
