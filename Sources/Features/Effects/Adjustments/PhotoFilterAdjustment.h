#pragma once
// Photo Filter: a coloured filter in front of the lens, as per-channel gains
// in linear light from a filter colour (one of twelve presets or a custom
// colour) and a density, optionally keeping the luminance of neutral pixels.
// Every key is required on reading; a preset text that names no preset is
// kept as stored and filters with the colour of "warming85".
//
// Thread safety: values and pure functions; any thread.
#include "Core/Color/Color.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/JsonFwd.h"
#include "Features/Effects/Editors/EditorBinding.h"
#include "Features/Effects/Engine/PointwiseEffect.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <memory>

class QWidget;

namespace tavrin::core {
class EditorContext;
}

namespace tavrin::effects {

enum class PhotoFilterPreset {
    warming85, warming81, cooling80, cooling82, red, orange, yellow, green, cyan, blue, violet, magenta, custom
};
inline constexpr std::array<PhotoFilterPreset, 13> photoFilterPresets{
    PhotoFilterPreset::warming85, PhotoFilterPreset::warming81, PhotoFilterPreset::cooling80,
    PhotoFilterPreset::cooling82, PhotoFilterPreset::red,       PhotoFilterPreset::orange,
    PhotoFilterPreset::yellow,    PhotoFilterPreset::green,     PhotoFilterPreset::cyan,
    PhotoFilterPreset::blue,      PhotoFilterPreset::violet,    PhotoFilterPreset::magenta,
    PhotoFilterPreset::custom};
/// The raw value, equal to the case name.
std::string_view rawValue(PhotoFilterPreset preset);
std::optional<PhotoFilterPreset> photoFilterPreset(std::string_view raw);
core::LocalizedString title(PhotoFilterPreset preset);
/// The preset's filter colour ("custom" has that of "warming85").
core::RGBAColor color(PhotoFilterPreset preset);

struct PhotoFilterParameters {
    std::string preset = "warming85";
    core::RGBAColor customColor{0.93f, 0.54f, 0, 1};
    double density = 25;
    bool preserveLuminosity = true;
    /// The custom colour for "custom", else the named preset's colour, else
    /// that of "warming85".
    core::RGBAColor color() const;
    bool operator==(const PhotoFilterParameters&) const = default;
};
void to_json(core::Json& j, const PhotoFilterParameters& v);
void from_json(const core::Json& j, PhotoFilterParameters& v);

class PhotoFilterAdjustment final : public PointwiseEffect<PhotoFilterParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<PhotoFilterParameters> parameters, std::shared_ptr<core::EditorContext> context);
    const core::AdjustmentDescriptor& descriptor() const override;
    bool isChannelSeparable() const override { return true; }
    ColorCube::Transfer transfer(const Parameters& parameters) const override;
    static std::array<float, 3> gains(const Parameters& parameters);
    /// Gains of a linear-light filter colour: the share density/100 (NaN: 25,
    /// limited to 0 … 100) of the way from 1 to the colour, normalised to a
    /// Rec. 709 luminance of 1 when `preserveLuminosity` is set.
    static std::array<float, 3> gains(std::array<float, 3> linear, double density, bool preserveLuminosity);
};

} // namespace tavrin::effects
