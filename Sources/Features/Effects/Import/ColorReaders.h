#pragma once
// Readers of the colour adjustments of Photoshop: Hue/Saturation (master,
// colorize and the six colour ranges), Color Balance, Black & White (with the
// tint colour turned into hue and saturation), Selective Color and Channel
// Mixer. Numbers are copied unchanged; only range limits are brought into
// 0 … 360 and the tint colour is converted.
//
// Thread safety: pure functions; any thread.
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Features/Effects/Adjustments/ColorBalanceAdjustment.h"
#include "Features/Effects/Adjustments/ColorToneAdjustments.h"
#include "Features/Effects/Adjustments/HueSaturationAdjustment.h"
#include "Features/Effects/Adjustments/MixingAdjustments.h"
#include "Features/Effects/Import/ForeignReading.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tavrin::effects::EffectsActionMappings {

/// Why one range entry of a Hue/Saturation step cannot be applied.
struct HueRangeRefusal {
    enum class Kind : std::uint8_t { unknownIndex, outOfOrder, missingBounds };
    Kind kind = Kind::missingBounds;
    /// For `unknownIndex`: the range number read, if any.
    std::optional<std::int64_t> index;
    /// For `outOfOrder`: "BgnR", "BgnS", "EndS", "EndR" as read.
    std::array<double, 4> limits{};

    /// The inner sentence that stands in the wrapping hue-ranges sentence.
    std::string text() const;
    bool operator==(const HueRangeRefusal&) const = default;
};

struct HueRangeEntry {
    HueSaturationRangeKind kind;
    HueSaturationRange range;
    bool operator==(const HueRangeEntry&) const = default;
};

/// Master entry (the first without "LclR"), colorize and the range entries;
/// unusable ranges are left out with a reason, the rest takes effect.
ForeignReading<HueSaturationParameters> hueSaturationParameters(const core::ForeignObject& object);

/// One range entry: its kind ("LclR" 1 … 6) and range (limits brought into
/// 0 … 360), or why it cannot be applied.
std::variant<HueRangeEntry, HueRangeRefusal> hueSaturationRange(const core::ForeignObject& entry);

namespace Reasons {
/// The inner sentence of an unknown range number ("–" when there is none).
std::string hueRangeUnknownIndex(std::optional<std::int64_t> index);
} // namespace Reasons

/// "ShdL", "MdtL", "HghL" (three numbers each, else zeros) and "PrsL"
/// (a boolean or an integer; true otherwise).
ColorBalanceParameters colorBalanceParameters(const core::ForeignObject& object);

/// Hue (degrees) and saturation (percent) of a colour object with "Rd  ",
/// "Grn ", "Bl  " on 0 … 255; none unless all three are numbers.
std::optional<std::pair<double, double>> hueSaturation(const core::ForeignObject& color);

/// The six weights and the tint; a tint that is on always gives its reason.
ForeignReading<BlackWhiteParameters> blackWhiteParameters(const core::ForeignObject& object);

/// The range of a Photoshop Selective Color code ("Rds ", "Ylws", …).
std::optional<SelectiveColorRange> selectiveRange(const std::optional<std::string>& code);

/// The bands of "ClrC" and the method; throws ForeignRefusal for a step that
/// only loads a saved preset ("Usng" without "ClrC").
ForeignReading<SelectiveColorParameters> selectiveColorParameters(const core::ForeignObject& object);

/// One band of a mixer; the identity of output `identity` (0 red, 1 green,
/// 2 blue) when it names none of the three colours.
ChannelMixerBand mixerBand(const core::ForeignObject& band, int identity);

ChannelMixerParameters channelMixerParameters(const core::ForeignObject& object);

} // namespace tavrin::effects::EffectsActionMappings
