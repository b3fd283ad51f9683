#pragma once
// Levels: per channel an input black and white point that stretch the input
// range, a gamma that bends the midtones and an output black and white point
// that compress the result, in 8-bit units (0 … 255) held as doubles. A master
// channel acts on all three colours after each colour's own levels.
//
// Also the tone channels (`ToneChannel`) and one channel's five numbers
// (`LevelsChannel`), which the other tone adjustments share, and the black,
// grey and white points set from a colour picked on the canvas.
//
// Thread safety: values and pure functions; any thread.
#include "Core/Color/Color.h"
#include "Core/Support/JsonFwd.h"
#include "Features/Effects/Editors/EditorBinding.h"
#include "Features/Effects/Engine/PointwiseEffect.h"

#include <array>
#include <optional>
#include <string_view>

#include <memory>

class QWidget;

namespace tavrin::core {
class EditorContext;
}

namespace tavrin::effects {

enum class ToneChannel : std::uint8_t { rgb, red, green, blue };

/// Every tone channel, in order.
inline constexpr std::array<ToneChannel, 4> allToneChannels{ToneChannel::rgb, ToneChannel::red, ToneChannel::green,
                                                            ToneChannel::blue};
/// "rgb", "red", "green", "blue"; also the channel's identity.
std::string_view rawValue(ToneChannel channel);
/// The channel of exactly one of the four raw texts; none for any other text.
std::optional<ToneChannel> toneChannelFromRawValue(std::string_view raw);
/// "RGB", "Red", "Green", "Blue" from the effects table.
core::LocalizedString title(ToneChannel channel);

/// One channel's five levels. The defaults are the identity mapping.
struct LevelsChannel {
    double inputBlack = 0;
    double inputWhite = 255;
    double gamma = 1;
    double outputBlack = 0;
    double outputWhite = 255;

    /// A copy inside the ranges: input white 2 … 255, input black 0 … input
    /// white − 2, gamma 0.1 … 9.99, outputs 0 … 255; a non-finite value takes
    /// its default (input white 255, input black 0, gamma 1, outputs 0 and 255).
    LevelsChannel sanitized() const;
    /// The level v (0 … 1) mapped through this channel, not clamped. Callers
    /// pass sanitised channels.
    float map(float v) const;
    /// Copies with input black (0 … input white − 2) or input white (input
    /// black + 2 … 255) set from a slider; NaN keeps the old value.
    LevelsChannel settingInputBlack(double value) const;
    LevelsChannel settingInputWhite(double value) const;

    bool operator==(const LevelsChannel&) const = default;
};
/// Keys "inputBlack", "inputWhite", "gamma", "outputBlack", "outputWhite",
/// all required; decoding returns the sanitised channel.
void to_json(core::Json& j, const LevelsChannel& v);
void from_json(const core::Json& j, LevelsChannel& v);

struct LevelsParameters {
    LevelsChannel master;
    LevelsChannel red;
    LevelsChannel green;
    LevelsChannel blue;

    /// `rgb` is the master channel.
    LevelsChannel& operator[](ToneChannel channel);
    const LevelsChannel& operator[](ToneChannel channel) const;

    bool operator==(const LevelsParameters&) const = default;
};
/// Keys "master", "red", "green", "blue", all required.
void to_json(core::Json& j, const LevelsParameters& v);
void from_json(const core::Json& j, LevelsParameters& v);

class LevelsAdjustment final : public PointwiseEffect<LevelsParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<LevelsParameters> parameters, std::shared_ptr<core::EditorContext> context);
    const core::AdjustmentDescriptor& descriptor() const override;
    bool isChannelSeparable() const override { return true; }
    /// Each colour's own levels, then the master's, clamped to 0 … 1.
    ColorCube::Transfer transfer(const Parameters& parameters) const override;

    /// Red, green and blue input black points at the picked colour
    /// (× 255, rounded, at most input white − 2); the master stays.
    static Parameters settingBlackPoint(const Parameters& parameters, const core::RGBAColor& picked);
    /// Red, green and blue input white points at the picked colour (at least
    /// input black + 2, rounded).
    static Parameters settingWhitePoint(const Parameters& parameters, const core::RGBAColor& picked);
    /// Gammas that make the picked colour neutral; nothing changes when the
    /// mean of its levels lies outside 0.001 … 0.999.
    static Parameters settingGrayPoint(const Parameters& parameters, const core::RGBAColor& picked);
};

} // namespace tavrin::effects
