#pragma once
// Channel Mixer (each output channel, or in monochrome one grey, as a
// weighted sum of the input channels plus a constant) and Selective Color
// (CMYK shifts in six hue and three lightness ranges, each pixel weighted
// into its ranges by its own values, relative to the amount present or
// absolute). Every key is required on reading; values are kept as read and
// limited when the transfer is built.
//
// Thread safety: values and pure functions; any thread.
#include "Core/Support/CoreStrings.h"
#include "Core/Support/JsonFwd.h"
#include "Features/Effects/Editors/EditorBinding.h"
#include "Features/Effects/Engine/PointwiseEffect.h"

#include <array>
#include <map>
#include <optional>
#include <string_view>

#include <memory>

class QWidget;

namespace tavrin::core {
class EditorContext;
}

namespace tavrin::effects {

// ------------------------------------------------------------ Channel Mixer

struct ChannelMixerBand {
    double red = 0, green = 0, blue = 0, constant = 0;
    bool operator==(const ChannelMixerBand&) const = default;
    /// Non-finite fields 0, the rest limited to −200 … 200.
    ChannelMixerBand sanitized() const;
};
void to_json(core::Json& j, const ChannelMixerBand& v);
void from_json(const core::Json& j, ChannelMixerBand& v);

struct ChannelMixerParameters {
    ChannelMixerBand red{100, 0, 0, 0}, green{0, 100, 0, 0}, blue{0, 0, 100, 0};
    bool monochrome = false;
    ChannelMixerBand gray{40, 40, 20, 0};
    bool operator==(const ChannelMixerParameters&) const = default;
};
void to_json(core::Json& j, const ChannelMixerParameters& v);
void from_json(const core::Json& j, ChannelMixerParameters& v);

class ChannelMixerAdjustment final : public PointwiseEffect<ChannelMixerParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<ChannelMixerParameters> parameters, std::shared_ptr<core::EditorContext> context);
    const core::AdjustmentDescriptor& descriptor() const override;
    ColorCube::Transfer transfer(const Parameters& parameters) const override;
};

// ------------------------------------------------------------ Selective Color

enum class SelectiveColorRange { reds, yellows, greens, cyans, blues, magentas, whites, neutrals, blacks };
inline constexpr std::array<SelectiveColorRange, 9> selectiveColorRanges{
    SelectiveColorRange::reds,   SelectiveColorRange::yellows,  SelectiveColorRange::greens,
    SelectiveColorRange::cyans,  SelectiveColorRange::blues,    SelectiveColorRange::magentas,
    SelectiveColorRange::whites, SelectiveColorRange::neutrals, SelectiveColorRange::blacks};
std::string_view rawValue(SelectiveColorRange range);
std::optional<SelectiveColorRange> selectiveColorRange(std::string_view raw);
core::LocalizedString title(SelectiveColorRange range);

struct SelectiveColorBand {
    double cyan = 0, magenta = 0, yellow = 0, black = 0;
    bool operator==(const SelectiveColorBand&) const = default;
};
void to_json(core::Json& j, const SelectiveColorBand& v);
void from_json(const core::Json& j, SelectiveColorBand& v);

struct SelectiveColorParameters {
    SelectiveColorBand reds, yellows, greens, cyans, blues, magentas, whites, neutrals, blacks;
    bool isAbsolute = false;
    SelectiveColorBand& operator[](SelectiveColorRange range);
    const SelectiveColorBand& operator[](SelectiveColorRange range) const;
    bool operator==(const SelectiveColorParameters&) const = default;
};
void to_json(core::Json& j, const SelectiveColorParameters& v);
void from_json(const core::Json& j, SelectiveColorParameters& v);

class SelectiveColorAdjustment final : public PointwiseEffect<SelectiveColorParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<SelectiveColorParameters> parameters, std::shared_ptr<core::EditorContext> context);
    const core::AdjustmentDescriptor& descriptor() const override;
    ColorCube::Transfer transfer(const Parameters& parameters) const override;
    /// The weights of a colour (components in 0 … 1) in its ranges: its two
    /// hue ranges, whites, neutrals and blacks; other ranges weigh 0.
    static std::map<SelectiveColorRange, float> weights(const ColorCube::RGB& c);
};

} // namespace tavrin::effects
