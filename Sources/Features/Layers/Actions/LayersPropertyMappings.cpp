// The Photoshop "set" step of a layer (name, blend mode, opacities, locks,
// label colour, and what has no counterpart here) and the "hide" and "show" steps.
#include "Features/Layers/Actions/LayersActionMappings.h"

#include "Features/Layers/Actions/LayersMappingSupport.h"
#include "Features/Layers/Actions/RecordedLayerDialog.h"
#include "Features/Layers/Commands/LayerCommands.h"
#include "Features/Layers/Commands/StepOnlyCommands.h"
#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Model/LayerMetadata.h"
#include "Features/Layers/Styles/LayerStyleClipboard.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/Json.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace tavrin::layers::LayersActionMappings {
namespace {

using core::ForeignObject;
using core::ForeignStep;
using core::ForeignStepTranslation;
using core::ForeignTranslationContext;
using core::ForeignValue;
using core::RecordedCommand;
using core::RecordedTarget;
using Field = RecordedLayerDialog::Field;
namespace support = LayersActionMappings::support;

bool propertyHasAnyKey(const ForeignObject& object, const auto& keys)
{
    return std::any_of(object.entries.begin(), object.entries.end(), [&](const ForeignObject::Entry& entry) {
        return std::find(keys.begin(), keys.end(), entry.key) != keys.end();
    });
}

std::string propertyKeyList(std::vector<std::string> keys)
{
    std::string joined;
    for (const std::string& key : keys) joined += (joined.empty() ? "" : ", ") + support::trimmed(key);
    return joined;
}

ForeignStepTranslation setLayer(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const ForeignObject* properties = step.descriptor ? step.descriptor->object("T   ") : nullptr;
    if (!properties) return support::missing("T   ");
    const RecordedTarget target = support::referenceOrActiveLayer(step);

    RecordedLayerDialog record;
    record.fields = std::set<Field>{};
    std::optional<std::string> pending;
    if (const ForeignValue* name = (*properties)["Nm  "]; name && name->kind() == ForeignValue::Kind::text) {
        if (const std::string text = name->stringValue().value_or(""); !text.empty()) {
            record.name = text;
            record.fields->insert(Field::name);
        }
    }
    if (const ForeignValue* mode = (*properties)["Md  "]; mode && mode->kind() == ForeignValue::Kind::enumeration) {
        const std::string identifier = mode->stringValue().value_or("");
        const BlendModeReading reading = blendMode(identifier);
        record.blendMode = reading.mode;
        record.fields->insert(Field::blendMode);
        if (!reading.known)
            pending = reasonBlendMode(identifier, reading.mode);
        else if (!reading.exact)
            pending = reasonBlendModeUnverified(reading.mode);
    }
    for (const auto& [key, field] : {std::pair{"Opct", Field::opacity}, std::pair{"fillOpacity", Field::fillOpacity}}) {
        const auto measure = properties->measure(key);
        if (!measure) continue;
        const auto fraction = measure->fraction();
        if (!fraction) return ForeignStepTranslation::unsupported(core::ForeignMappingReasons::unknownUnit(measure->unit));
        if (field == Field::opacity)
            record.opacity = support::toFloat(*fraction);
        else
            record.fillOpacity = support::toFloat(*fraction);
        record.fields->insert(field);
    }
    if (record.fields->empty()) return otherLayerProperty(*properties, target, context);

    const std::string commandID(LayerCommands::propertiesID);
    if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
    RecordedCommand command = RecordedCommand::encoding(commandID, 1, record, target);
    if (propertyHasAnyKey(*properties, layerStyleKeys()))
        return ForeignStepTranslation::approximated(std::move(command), reasonLayerStyleValue(*properties, context.patterns));
    if (pending) return ForeignStepTranslation::approximated(std::move(command), *pending);
    return ForeignStepTranslation::adopted(std::move(command));
}

ForeignStepTranslation labelColor(const ForeignValue& value, const RecordedTarget& target,
                                  const ForeignTranslationContext& context)
{
    const std::string commandID(LayerMetadataCommands::setLabelColorID);
    if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
    if (value.kind() != ForeignValue::Kind::enumeration)
        return ForeignStepTranslation::unsupported(reasonValueFormNotRead("Clr "));
    const std::string identifier = value.stringValue().value_or("");
    const auto color = layerLabelColorFromForeign(identifier);
    if (!color) return ForeignStepTranslation::unsupported(reasonUnknownLabelColor(identifier));
    return ForeignStepTranslation::adopted(
        RecordedCommand::encoding(commandID, 1, LayerMetadataCommands::RecordedLabelColor{*color}, target));
}

core::ForeignCommandMapping::Translate visibility(bool isVisible)
{
    return [isVisible](const ForeignStep& step, const ForeignTranslationContext& context) {
        std::vector<const core::ForeignReference*> references;
        if (const std::vector<ForeignValue>* list = step.descriptor ? step.descriptor->list("null") : nullptr)
            for (const ForeignValue& element : *list)
                if (const core::ForeignReference* reference = element.referenceValue()) references.push_back(reference);
        if (references.empty()) return support::missing("null");
        const auto target = RecordedTarget::fromForeign(references.front());
        if (!target) return support::noCounterpart(references.front());
        const std::string commandID(LayerCommands::toggleHiddenID);
        if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
        RecordedCommand command = RecordedCommand::encoding(commandID, 1, RecordedVisibility{isVisible}, *target);
        if (references.size() > 1)
            return ForeignStepTranslation::approximated(
                std::move(command), LayersStrings::s("layers.foreign.reason.onlyFirstLayer",
                                                     "The step names %lld layers; only the first one is switched.",
                                                     {std::int64_t(references.size())}));
        return ForeignStepTranslation::adopted(std::move(command));
    };
}

} // namespace

const std::vector<std::string>& layerStyleKeys()
{
    static const std::vector<std::string> keys{"Lefx", "DrSh", "IrSh", "IrGl", "GrFl", "FrFX", "ChFX", "SoFi",
                                               "ebbl", "Scl ", "gagl", "globalAltitude", "patternFill", "Blnd",
                                               "channelRestrictions"};
    return keys;
}

const std::vector<std::string>& maskPropertyKeys()
{
    static const std::vector<std::string> keys{"UsrM", "userMaskFeather", "layerMaskAsGlobalMask",
                                               "vectorMaskFeather", "vectorMaskEnabled", "vectorMaskLinked"};
    return keys;
}

ForeignStepTranslation otherLayerProperty(const ForeignObject& properties, const RecordedTarget& target,
                                          const ForeignTranslationContext& context)
{
    if (propertyHasAnyKey(properties, layerStyleKeys()))
        return ForeignStepTranslation::unsupported(reasonLayerStyleValue(properties, context.patterns));
    if (const ForeignObject* locking = properties.object("layerLocking")) return locks(*locking, target, context);
    if (const ForeignValue* color = properties["Clr "]) return labelColor(*color, target, context);
    if (properties.entries.empty())
        return ForeignStepTranslation::unsupported(
            LayersStrings::s("layers.foreign.reason.emptyLayerProperties",
                             "This step changes a layer but names no property at all – there is nothing to set, so it "
                             "is reported as skipped instead of as done."));
    std::vector<std::string> keys;
    for (const ForeignObject::Entry& entry : properties.entries) keys.push_back(entry.key);
    std::sort(keys.begin(), keys.end());
    const std::string list = propertyKeyList(keys);
    if (propertyHasAnyKey(properties, maskPropertyKeys()))
        return ForeignStepTranslation::unsupported(
            LayersStrings::s("layers.foreign.reason.maskProperty",
                             "This step sets a mask property (%@) that Tavrin does not keep – our masks have on/off, "
                             "link and density, but no feather and no global mode.",
                             {list}));
    return ForeignStepTranslation::unsupported(
        LayersStrings::s("layers.foreign.reason.unreadLayerProperty",
                         "This step sets the layer property “%@”. Which property Photoshop means by that identifier "
                         "cannot be established from this step, and a guessed one would be noticed only on the "
                         "finished image – so it is skipped.",
                         {list}));
}

ForeignStepTranslation locks(const ForeignObject& locking, const RecordedTarget& target,
                             const ForeignTranslationContext& context)
{
    const std::string commandID(LayerMetadataCommands::setLocksID);
    if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
    static const std::array<std::pair<std::string_view, core::LayerLocks>, 3> lockFlags{{
        {"protectTransparency", core::LayerLocks::transparency},
        {"protectPosition", core::LayerLocks::position},
        {"protectAll", core::LayerLocks::all},
    }};
    core::LayerLocks gathered;
    bool read = false;
    for (const ForeignObject::Entry& entry : locking.entries) {
        if (entry.value.kind() != ForeignValue::Kind::boolean && entry.value.kind() != ForeignValue::Kind::integer)
            continue;
        const bool on = support::isOn(&entry.value);
        if (entry.key == "protectNone") {
            read = true;
            if (on) gathered = core::LayerLocks();
            continue;
        }
        if (entry.key == "protectComposite") {
            read = true;
            if (on) gathered = core::LayerLocks(std::uint8_t(gathered.rawValue | core::LayerLocks::pixels.rawValue));
            continue;
        }
        for (const auto& [key, flag] : lockFlags)
            if (entry.key == key) {
                read = true;
                if (on) gathered = core::LayerLocks(std::uint8_t(gathered.rawValue | flag.rawValue));
            }
    }
    if (!read) return ForeignStepTranslation::unsupported(reasonLockFlagNotRead(locking));
    return ForeignStepTranslation::adopted(
        RecordedCommand::encoding(commandID, 1, LayerMetadataCommands::RecordedLayerLocks{gathered}, target));
}

std::string reasonLockFlagNotRead(const ForeignObject& locking)
{
    std::vector<std::string> keys;
    for (const ForeignObject::Entry& entry : locking.entries) keys.push_back(entry.key);
    const std::string list = keys.empty() ? std::string("–") : propertyKeyList(keys);
    return LayersStrings::s("layers.foreign.reason.lockFlagNotRead",
                            "This step locks the layer, but names no lock that Tavrin knows (%@) – nothing is guessed "
                            "here.",
                            {list});
}

std::string reasonUnknownLabelColor(const std::string& identifier)
{
    return LayersStrings::s("layers.foreign.reason.unknownLabelColor",
                            "Label colour “%@” is not one of the eight colours of the Layers panel – it is skipped "
                            "instead of being given a wrong colour.",
                            {support::trimmed(identifier)});
}

void registerProperties(core::FeatureRegistry& registry)
{
    registry.registerForeignCommand(core::ForeignCommandMapping(core::ForeignCommandKey("set", std::string("Lyr ")),
                                                                std::string(LayerCommands::propertiesID), std::nullopt,
                                                                setLayer));
    registry.registerForeignCommand(core::ForeignCommandMapping(core::ForeignCommandKey("hide"),
                                                                std::string(LayerCommands::toggleHiddenID),
                                                                std::nullopt, visibility(false)));
    registry.registerForeignCommand(core::ForeignCommandMapping(core::ForeignCommandKey("show"),
                                                                std::string(LayerCommands::toggleHiddenID),
                                                                std::nullopt, visibility(true)));
}

} // namespace tavrin::layers::LayersActionMappings
