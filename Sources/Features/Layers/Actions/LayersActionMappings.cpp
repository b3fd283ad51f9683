#include "Features/Layers/Actions/LayersActionMappings.h"

#include "Features/Layers/Actions/LayersMappingSupport.h"
#include "Features/Layers/LayersStrings.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/IO/FeatureRegistry.h"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

namespace tavrin::layers::LayersActionMappings {

// ------------------------------------------------------------ support

namespace support {

std::string trimmed(const std::string& text)
{
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

core::ForeignStepTranslation notPlayable(const std::string& commandID)
{
    return core::ForeignStepTranslation::unsupported(core::ForeignMappingReasons::notPlayable(commandID));
}

core::ForeignStepTranslation missing(const std::string& key)
{
    return core::ForeignStepTranslation::unsupported(core::ForeignMappingReasons::missingValue(trimmed(key)));
}

core::ForeignStepTranslation noCounterpart(const core::ForeignReference* reference)
{
    return core::ForeignStepTranslation::unsupported(
        core::ForeignMappingReasons::unsupportedReference(core::RecordedTarget::foreignDescription(reference)));
}

core::RecordedTarget referenceOrActiveLayer(const core::ForeignStep& step)
{
    return core::RecordedTarget::fromForeign(referenceOf(step)).value_or(core::RecordedTarget::activeLayer());
}

bool isOn(const core::ForeignValue* value)
{
    if (!value) return false;
    if (value->kind() != core::ForeignValue::Kind::boolean && value->kind() != core::ForeignValue::Kind::integer)
        return false;
    return value->boolValue().value_or(false);
}

float toFloat(double value)
{
    if (std::isfinite(value) && std::fabs(value) > double(std::numeric_limits<float>::max()))
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return float(value);
}

} // namespace support

// ------------------------------------------------------------ registration

void registerIn(core::FeatureRegistry& registry)
{
    registerStructure(registry);
    registry.registerForeignCommand(makeWithoutTargetClass());
    registerTransparencyCombine(registry);
    registerProperties(registry);
    registerStyles(registry);
    registerHoldpoints(registry);
    registerSelection(registry);
    registerRefused(registry);
}

// ------------------------------------------------------------ blend modes

BlendModeReading blendMode(const std::string& identifier)
{
    using M = core::LayerBlendMode;
    struct Row {
        std::string_view identifier;
        M mode;
        bool exact;
    };
    // In the order of the editor's blend modes; a constant table, safe to read from any thread.
    static constexpr std::array<Row, core::layerBlendModeCount> table{{
        {"Nrml", M::normal, true},
        {"Dslv", M::dissolve, false},
        {"Drkn", M::darken, true},
        {"Mltp", M::multiply, true},
        {"CBrn", M::colorBurn, true},
        {"linearBurn", M::linearBurn, true},
        {"darkerColor", M::darkerColor, false},
        {"Lghn", M::lighten, true},
        {"Scrn", M::screen, true},
        {"CDdg", M::colorDodge, true},
        {"linearDodge", M::linearDodge, true},
        {"lighterColor", M::lighterColor, false},
        {"Ovrl", M::overlay, true},
        {"SftL", M::softLight, true},
        {"HrdL", M::hardLight, true},
        {"vividLight", M::vividLight, true},
        {"linearLight", M::linearLight, true},
        {"pinLight", M::pinLight, true},
        {"hardMix", M::hardMix, true},
        {"Dfrn", M::difference, true},
        {"Xclu", M::exclusion, true},
        {"blendSubtraction", M::subtract, true},
        {"blendDivide", M::divide, true},
        {"H   ", M::hue, true},
        {"Strt", M::saturation, true},
        {"Clr ", M::color, true},
        {"Lmns", M::luminosity, true},
        {"passThrough", M::passThrough, true},
    }};
    for (const Row& row : table)
        if (row.identifier == identifier) return {row.mode, row.exact, true};
    return {M::normal, false, false};
}

std::string reasonBlendMode(const std::string& identifier, core::LayerBlendMode usedInstead)
{
    return LayersStrings::s("layers.foreign.reason.blendModeUnknown",
                            "Photoshop names blend mode “%1$@” here. Tavrin does not know that identifier and "
                            "composites the layer as “%2$@”.",
                            {support::trimmed(identifier), core::title(usedInstead).resolved()});
}

std::string reasonBlendModeUnverified(core::LayerBlendMode mode)
{
    return LayersStrings::s("layers.foreign.reason.blendModeUnverified",
                            "Tavrin composites “%@”, but by a rule that has not been checked against Photoshop – the "
                            "image can differ. Which comparison Photoshop uses is not in the file.",
                            {core::title(mode).resolved()});
}

// ------------------------------------------------------------ shared reasons

std::string reasonNotRebuilt(const std::string& identifier)
{
    return LayersStrings::s("layers.foreign.reason.notRebuilt", "Tavrin does not rebuild this step for “%@”.",
                            {support::trimmed(identifier)});
}

std::string reasonValueFormNotRead(const std::string& key)
{
    return LayersStrings::s("layers.foreign.reason.valueFormNotRead",
                            "The value “%@” is in a form Tavrin does not read – the step is skipped instead of guessed.",
                            {support::trimmed(key)});
}

NewLayerBlending newLayerBlending(const core::ForeignObject* layer)
{
    NewLayerBlending blending;
    if (!layer) return blending;
    if (const core::ForeignValue* mode = (*layer)["Md  "]; mode && mode->kind() == core::ForeignValue::Kind::enumeration) {
        const std::string identifier = mode->stringValue().value_or("");
        const BlendModeReading reading = blendMode(identifier);
        blending.mode = reading.mode;
        if (!reading.known)
            blending.reason = reasonBlendMode(identifier, reading.mode);
        else if (!reading.exact)
            blending.reason = reasonBlendModeUnverified(reading.mode);
    }
    if (const auto opacity = layer->measure("Opct"))
        if (const auto fraction = opacity->fraction()) blending.opacity = support::toFloat(*fraction);
    return blending;
}

} // namespace tavrin::layers::LayersActionMappings
