#pragma once
// What the colour editors (Color Balance, Selective Color, Channel Mixer,
// Photo Filter) declare of their own: the output channel the Channel Mixer's
// editor works on, which is state of the editor alone, never stored.
//
// Thread safety: values and pure functions; any thread.
#include "Core/Support/CoreStrings.h"
#include "Features/Effects/Adjustments/MixingAdjustments.h"

#include <array>
#include <optional>
#include <string_view>

namespace tavrin::effects {

enum class ChannelMixerOutput { red, green, blue };
inline constexpr std::array<ChannelMixerOutput, 3> channelMixerOutputs{
    ChannelMixerOutput::red, ChannelMixerOutput::green, ChannelMixerOutput::blue};
/// "red", "green", "blue".
std::string_view rawValue(ChannelMixerOutput output);
/// None for any other text.
std::optional<ChannelMixerOutput> channelMixerOutput(std::string_view raw);
core::LocalizedString title(ChannelMixerOutput output);
/// The record's band of that output channel.
ChannelMixerBand& band(ChannelMixerParameters& parameters, ChannelMixerOutput output);
const ChannelMixerBand& band(const ChannelMixerParameters& parameters, ChannelMixerOutput output);

} // namespace tavrin::effects
