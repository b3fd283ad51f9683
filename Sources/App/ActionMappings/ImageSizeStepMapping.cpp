// Photoshop's Image Size step: a target size independent of the source
// document (pixels, points, a factor) is resampled to; a resolution alone
// changes the print resolution; everything that depends on the unknown
// source size is refused with a reason.
#include "App/ActionMappings/FoundationActionMappingsInternal.h"

#include "App/AppStrings.h"
#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Imaging/Interpolation.h"

#include <cmath>
#include <set>

namespace tavrin::app::FoundationActionMappings {

namespace {

using core::ForeignStepTranslation;
using core::ForeignUnit;
using core::ForeignValue;
using Edge = ActionImageResampleParameters::Edge;

ForeignStepTranslation translateImageSize(const core::ForeignStep& step, const core::ForeignTranslationContext& context)
{
    if (!step.descriptor)
        return ForeignStepTranslation::unsupported(AppStrings::s(
            "foreign.reason.imageSizeEmptyStep",
            "This “Image Size” step was recorded without any values at all – it names neither a target size nor a "
            "resolution, so there is nothing to carry out and the step is skipped."));
    const core::ForeignObject& descriptor = *step.descriptor;
    const ForeignValue* method = descriptor["Intr"];
    const auto resolution = descriptor.measure("Rslt");
    const auto widthMeasure = descriptor.measure("Wdth");
    const auto heightMeasure = descriptor.measure("Hght");
    std::optional<std::string> name;
    if (method && (method->kind() == ForeignValue::Kind::text || method->kind() == ForeignValue::Kind::classID ||
                   method->kind() == ForeignValue::Kind::enumeration))
        name = method->stringValue();

    if (widthMeasure || heightMeasure) {
        if (!method)
            return ForeignStepTranslation::unsupported(AppStrings::s(
                "foreign.reason.imageSizeWithoutResampling",
                "This “Image Size” step carries a target size but no resampling method – in Photoshop that means "
                "“Resample” was switched off, so only the print size and the resolution change. The step is skipped "
                "rather than resampling the image, which would be a different result."));
        ActionImageResampleParameters parameters;
        parameters.width = imageSizeEdge(widthMeasure);
        parameters.height = imageSizeEdge(heightMeasure);
        if (!parameters.width && !parameters.height)
            return ForeignStepTranslation::unsupported(AppStrings::s(
                "foreign.reason.imageSizeUnusableSize", "This “Image Size” step carries a target size that is not a "
                                                        "usable length – the step is skipped instead of resizing the "
                                                        "image by guesswork."));
        if (!context.isPlayable(ImageMenuActionMappings::resampleID))
            return ForeignStepTranslation::unsupported(
                core::ForeignMappingReasons::notPlayable(ImageMenuActionMappings::resampleID));
        const core::ForeignValue* keeps = descriptor["CnsP"];
        parameters.keepsAspectRatio = keeps ? keeps->boolValue().value_or(true) : true;
        if (resolution && resolution->unit.kind() == ForeignUnit::Kind::density && resolution->value > 0)
            parameters.dpi = resolution->value;
        switch (imageSizeInterpolation(name)) {
        case core::Interpolation::nearest: parameters.interpolation = "nearest"; break;
        case core::Interpolation::bilinear: parameters.interpolation = "bilinear"; break;
        default: parameters.interpolation = "bicubic"; break;
        }
        const core::RecordedCommand command = core::RecordedCommand::encoding(
            ImageMenuActionMappings::resampleID, 1, parameters, core::RecordedTarget::document());
        const core::ForeignValue* styles = descriptor["scaleStyles"];
        if (styles && styles->boolValue().value_or(false))
            return ForeignStepTranslation::approximated(
                command, AppStrings::s("foreign.reason.imageSizeScaleStyles",
                                       "The image is resampled to the recorded size, but “Scale Styles” is not carried "
                                       "out: shadow distances and stroke widths of layer styles keep their values. On a "
                                       "layer with a style the result differs from Photoshop."));
        static const std::set<std::string> faithful{"Nrst", "Blnr", "Bl  ", "bilinear", "Bcbc", "bicubic"};
        if (name && !faithful.count(*name))
            return ForeignStepTranslation::approximated(
                command, AppStrings::s("foreign.reason.imageSizeInterpolation",
                                       "The image is resampled to the recorded size, but with the bicubic filter of "
                                       "Tavrin – Photoshop’s method “%@” computes slightly differently.",
                                       {*name}));
        return ForeignStepTranslation::adopted(command);
    }
    if (resolution && method)
        return ForeignStepTranslation::unsupported(AppStrings::s(
            "foreign.reason.imageSizeResolutionResample",
            "This step changes the resolution with “Resample” switched on, which also changes the pixel count. The file "
            "does not say the target pixel count, so the step is skipped instead of resizing the image by guesswork."));
    if (resolution && resolution->unit.kind() == ForeignUnit::Kind::density && std::isfinite(resolution->value) &&
        resolution->value > 0) {
        if (!context.isPlayable(resolutionID))
            return ForeignStepTranslation::unsupported(core::ForeignMappingReasons::notPlayable(resolutionID));
        return ForeignStepTranslation::adopted(core::RecordedCommand::encoding(
            resolutionID, 1, ActionResolutionParameters{resolution->value}, core::RecordedTarget::document()));
    }
    if (name)
        return ForeignStepTranslation::unsupported(AppStrings::s(
            "foreign.reason.imageSizeOnlyInterpolation",
            "This “Image Size” step carries only a resampling method (“%@”) and neither a target size nor a resolution "
            "– on its own the method changes nothing, so the step is skipped.",
            {*name}));
    return ForeignStepTranslation::unsupported(AppStrings::s(
        "foreign.reason.imageSizeWithoutValues",
        "This “Image Size” step carries no target size and no resolution – there is nothing to apply, so it is "
        "skipped."));
}

} // namespace

std::optional<Edge> imageSizeEdge(const std::optional<core::ForeignMeasure>& measure)
{
    if (!measure || !std::isfinite(measure->value) || !(measure->value > 0)) return std::nullopt;
    const double v = measure->value;
    switch (measure->unit.kind()) {
    case ForeignUnit::Kind::pixels: return Edge::pixels(v);
    case ForeignUnit::Kind::points:
    case ForeignUnit::Kind::distance: return Edge::points(v);
    case ForeignUnit::Kind::millimeters: return Edge::points(v / 25.4 * 72);
    case ForeignUnit::Kind::centimeters: return Edge::points(v / 2.54 * 72);
    case ForeignUnit::Kind::inches: return Edge::points(v * 72);
    case ForeignUnit::Kind::percent: return Edge::factor(v / 100);
    default: return std::nullopt;
    }
}

core::Interpolation imageSizeInterpolation(const std::optional<std::string>& name)
{
    if (!name) return core::Interpolation::bicubic;
    if (*name == "Nrst") return core::Interpolation::nearest;
    if (*name == "Blnr" || *name == "Bl  " || *name == "bilinear") return core::Interpolation::bilinear;
    return core::Interpolation::bicubic;
}

void registerImageSizeMapping(core::FeatureRegistry& registry)
{
    registry.registerForeignCommand(core::ForeignCommandMapping(core::ForeignCommandKey("imageSize"),
                                                                std::string(resolutionID), std::nullopt,
                                                                translateImageSize));
}

} // namespace tavrin::app::FoundationActionMappings
