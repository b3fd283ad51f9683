#include "Features/Layers/Commands/AdjustmentLayerCommands.h"

#include "Features/Layers/Actions/CommandRecording.h"
#include "Features/Layers/Actions/LayerActions.h"
#include "Features/Layers/Commands/LayerCommands.h"
#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Model/LayerMetadata.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

#include <cmath>

namespace tavrin::layers
{

namespace
{

using core::DocumentState;
using core::LayerID;

core::EditError adjustmentCommandsError(std::string_view key, std::string_view text)
{
    return core::EditError::unsupported(LayersStrings::s(key, text));
}

core::Task<void> adjustmentCommandsMake(AdjustmentLayerCommands::AdjustmentStep step, std::optional<LayerID> anchor,
                                        DocumentState& state)
{
    if (anchor) state.setActiveLayer(*anchor);
    core::LayerNode node(LayerID::make(), step.name ? *step.name : step.type->descriptor().title.resolved(),
                         core::LayerKind::adjustment(step.content));
    node.mask = core::LayerMaskInfo{true, true, 1};
    const LayerOps::AdjustmentLayerProperties& p = step.properties;
    if (p.blendMode)
        node.blendMode = *p.blendMode == core::LayerBlendMode::passThrough ? core::LayerBlendMode::normal : *p.blendMode;
    if (p.opacity) node.opacity = LayerOps::sanitizedOpacity(*p.opacity);
    if (p.isClipped) node.isClipped = *p.isClipped;
    state.insert(node, core::LayerPixels{std::nullopt, core::TileGrid::mask(1)}, LayerOps::insertionPosition(state));
    state.setActiveLayer(node.id);
    if (p.labelColor) LayerMetadata::setLabelColor(*p.labelColor, {node.id}, state);
    co_return;
}

core::Task<void> adjustmentCommandsSet(AdjustmentLayerCommands::AdjustmentStep step, LayerID layer,
                                       DocumentState& state)
{
    LayerOps::setAdjustmentContent(step.content, step.name, step.properties, layer, state);
    co_return;
}

} // namespace

LayerOps::AdjustmentLayerProperties AdjustmentLayerEnvelope::properties() const
{
    LayerOps::AdjustmentLayerProperties p;
    if (blendMode) p.blendMode = core::layerBlendModeFromRawValue(*blendMode);
    if (opacity) {
        // Not finite counts as fully opaque, as everywhere else an opacity is read.
        const double value = std::isfinite(*opacity) ? *opacity : 1.0;
        p.opacity = static_cast<float>(value <= 0 ? 0.0 : value > 1 ? 1.0 : value);
    }
    p.isClipped = isClipped;
    if (labelColor) p.labelColor = layerLabelColorFromRawValue(*labelColor);
    return p;
}

AdjustmentLayerEnvelope::Unwrapped AdjustmentLayerEnvelope::unwrap(const std::optional<core::OpaqueContent>& parameters)
{
    if (!parameters) return {};
    if (parameters->typeID != contentTypeID) {
        auto [name, content] = core::NamedContent::unwrap(parameters);
        return {std::move(name), {}, std::move(content)};
    }
    if (parameters->version > version) throw core::ContentError::unsupportedVersion(parameters->version);
    const AdjustmentLayerEnvelope envelope = parameters->decode<AdjustmentLayerEnvelope>();
    return {core::NamedContent::usable(envelope.name), envelope.properties(), envelope.content};
}

void to_json(core::Json& j, const AdjustmentLayerEnvelope& v)
{
    j = core::Json::object();
    if (v.name) j["name"] = *v.name;
    if (v.blendMode) j["blendMode"] = *v.blendMode;
    if (v.opacity) j["opacity"] = core::json::number(*v.opacity);
    if (v.isClipped) j["isClipped"] = *v.isClipped;
    if (v.labelColor) j["labelColor"] = *v.labelColor;
    core::Json content;
    core::to_json(content, v.content);
    j["content"] = std::move(content);
}

void from_json(const core::Json& j, AdjustmentLayerEnvelope& v)
{
    v = AdjustmentLayerEnvelope{};
    if (const core::Json* name = core::json::optional(j, "name")) v.name = core::json::toString(*name, "name");
    if (const core::Json* mode = core::json::optional(j, "blendMode"))
        v.blendMode = core::json::toString(*mode, "blendMode");
    if (const core::Json* opacity = core::json::optional(j, "opacity"))
        v.opacity = core::json::toDouble(*opacity, "opacity");
    if (const core::Json* clipped = core::json::optional(j, "isClipped"))
        v.isClipped = core::json::toBool(*clipped, "isClipped");
    if (const core::Json* label = core::json::optional(j, "labelColor"))
        v.labelColor = core::json::toString(*label, "labelColor");
    core::from_json(core::json::require(j, "content"), v.content);
}

namespace AdjustmentLayerCommands
{

core::OpaqueContent normalize(const core::Adjustment& type, const core::OpaqueContent& content)
{
    try {
        if (content.payload.empty()) return type.defaultContent();
        return type.normalizedContent(content);
    } catch (...) {
        throw core::EditError::unsupported(
            LayersStrings::s("layers.error.adjustmentValues", "the recorded values do not fit the adjustment “%@”",
                             {type.descriptor().title.resolved()}));
    }
}

AdjustmentStep adjustment(const core::ActionStepContext& step)
{
    AdjustmentLayerEnvelope::Unwrapped unwrapped = AdjustmentLayerEnvelope::unwrap(step.parameters);
    if (!unwrapped.content)
        throw adjustmentCommandsError("layers.error.adjustmentMissing", "the step does not say which adjustment is meant");
    core::AdjustmentType type = step.registry ? step.registry->adjustment(unwrapped.content->typeID) : nullptr;
    if (!type) throw core::EditError::missingAdjustment(unwrapped.content->typeID);
    core::OpaqueContent content = normalize(*type, *unwrapped.content);
    return {std::move(type), std::move(content), std::move(unwrapped.name), unwrapped.properties};
}

core::Task<void> replayMake(core::ActionStepContext& step)
{
    AdjustmentStep made = adjustment(step);
    std::optional<LayerID> anchor;
    switch (step.target.kind()) {
    case core::RecordedTarget::Kind::document:
    case core::RecordedTarget::Kind::activeLayer:
    case core::RecordedTarget::Kind::selection:
        break;
    default:
        anchor = step.target.resolve(step.state);
        break;
    }
    auto body = [made = std::move(made), anchor](DocumentState& state) {
        return adjustmentCommandsMake(made, anchor, state);
    };
    co_await step.update(std::move(body));
}

core::Task<void> replaySet(core::ActionStepContext& step)
{
    AdjustmentStep wanted = adjustment(step);
    const LayerID layer = step.layer();
    const core::LayerNode* node = step.state.findNode(layer);
    if (!node || node->kind.kind() != core::LayerKind::Case::adjustment)
        throw adjustmentCommandsError("layers.error.notAnAdjustmentLayer", "this step needs an adjustment layer");
    const std::string layerType = node->kind.payload() ? node->kind.payload()->typeID : std::string();
    if (layerType != wanted.content.typeID) {
        const core::AdjustmentType layerAdjustment = step.registry ? step.registry->adjustment(layerType) : nullptr;
        throw core::EditError::unsupported(
            LayersStrings::s("layers.error.otherAdjustment", "the step sets “%@”, the layer is “%@”",
                             {wanted.type->descriptor().title.resolved(),
                              layerAdjustment ? layerAdjustment->descriptor().title.resolved() : layerType}));
    }
    auto body = [wanted = std::move(wanted), layer](DocumentState& state) {
        return adjustmentCommandsSet(wanted, layer, state);
    };
    co_await step.update(std::move(body));
}

core::Task<void> create(core::AdjustmentType type, core::DocumentEditing& document)
{
    std::shared_ptr<const core::RecordedCommand> command;
    if (dynamic_cast<core::DocumentSession*>(&document)) {
        if (!type)
            throw core::EditError::unsupported(LayersStrings::s("layers.error.noAdjustment", "no adjustment"));
        command = std::make_shared<const core::RecordedCommand>(
            std::string(newAdjustmentID), LayerOps::defaultContent(*type), core::RecordedTarget::activeLayer());
    }
    auto actions = std::make_shared<LayerActions>(document);
    std::function<core::Task<void>()> run = [actions, type] { return actions->newAdjustmentLayer(type); };
    co_await recordingNextCommit(document, std::move(command), std::move(run));
}

void registerIn(core::FeatureRegistry& registry)
{
    LayerCommands::addStepOnly(
        registry, std::string(newAdjustmentID), LayersStrings::r("layers.cmd.newAdjustment", "New Adjustment Layer"),
        "circle.lefthalf.filled", "layers.error.adjustmentMenuOnly",
        "a new adjustment layer is created from “Layer ▸ New Adjustment Layer” or the button in the Layers panel; "
        "this command only exists as an action step",
        replayMake);
    LayerCommands::addStepOnly(
        registry, std::string(setAdjustmentID), LayersStrings::r("layers.cmd.setAdjustment", "Modify Adjustment Layer"),
        "slider.horizontal.3", "layers.error.adjustmentInspectorOnly",
        "the values of an adjustment layer are changed in the Properties panel; this command only exists as an "
        "action step",
        replaySet);
}

} // namespace AdjustmentLayerCommands

} // namespace tavrin::layers
