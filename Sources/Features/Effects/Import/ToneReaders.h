#pragma once
// Readers of the tone adjustments of Photoshop (Levels, Curves,
// Brightness/Contrast, Exposure), the shared numeric reader and the builder
// of step mappings that replay a command with fixed parameters.
//
// The readers copy every number unchanged: the editor's tone parameters are on
// Photoshop's scales (levels and curve points 0 … 255, gamma as a factor), so
// nothing is scaled, clamped or rounded here. A missing or malformed entry
// takes the default of the editor's record; none of these readers throws.
//
// Thread safety: pure functions; any thread.
#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Actions/RecordedTarget.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/Extensibility/ForeignMappings.h"
#include "Features/Effects/Adjustments/CurvesAdjustment.h"
#include "Features/Effects/Adjustments/LevelsAdjustment.h"
#include "Features/Effects/Adjustments/ToneAdjustments.h"
#include "Features/Effects/Import/ForeignReading.h"

#include <optional>
#include <string>

namespace tavrin::effects::EffectsActionMappings {

/// A measure in percent gives its value unchanged (50 % is 50); any other
/// entry its number; none when absent or not numeric.
std::optional<double> percentOrNumber(const core::ForeignObject& object, const std::string& key);

/// The automatic option of a Levels step without levels: "autoBlackWhite +
/// autoNeutrals" (both flags set), "AuCo", "Auto", or none.
std::optional<std::string> autoLevelsOption(const core::ForeignObject& object);

/// Each entry of "Adjs" replaces the channel its "Chnl" names; an entry
/// without a named channel replaces the master with the target-channel reason.
ForeignReading<LevelsParameters> levelsParameters(const core::ForeignObject& object);

/// The channel of the first "Chnl" link in enumerated form: "Cmps" rgb,
/// "Rd  " red, "Grn " green, "Bl  " blue; none for anything else.
std::optional<ToneChannel> toneChannel(const core::ForeignReference* reference);

/// Each entry of "Adjs" with at least two usable points replaces the curve of
/// its channel (the master with the target-channel reason when it names none).
ForeignReading<CurvesParameters> curvesParameters(const core::ForeignObject& object);

/// "Brgh" and "Cntr"; the legacy flag "useLegacy" only adds its reason.
ForeignReading<BrightnessContrastParameters> brightnessContrastParameters(const core::ForeignObject& object);

/// "Exps", "Ofst" (default 0) and "gammaCorrection" (default 1).
ExposureParameters exposureParameters(const core::ForeignObject& object);

/// A mapping of `event` (any target) that replays `commandID` with
/// `parameters` whatever the step carries: unsupported with the not-playable
/// reason when the command cannot be played, else adopted, aimed at the
/// step's reference or the active layer. An encoding error is thrown.
template <typename T>
core::ForeignCommandMapping fixedParameters(std::string event, std::string commandID, T parameters)
{
    core::ForeignCommandMapping::Translate translate =
        [commandID, parameters = std::move(parameters)](const core::ForeignStep& step,
                                                        const core::ForeignTranslationContext& context) {
            if (!context.isPlayable(commandID))
                return core::ForeignStepTranslation::unsupported(core::ForeignMappingReasons::notPlayable(commandID));
            const core::ForeignReference* reference = step.reference ? &*step.reference : nullptr;
            auto target = core::RecordedTarget::fromForeign(reference).value_or(core::RecordedTarget::activeLayer());
            return core::ForeignStepTranslation::adopted(
                core::RecordedCommand::encoding(commandID, 1, parameters, std::move(target)));
        };
    return core::ForeignCommandMapping(std::move(event), std::nullopt, std::move(commandID), std::nullopt, false,
                                       std::move(translate));
}

} // namespace tavrin::effects::EffectsActionMappings
