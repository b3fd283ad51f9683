#pragma once
// Color Balance: shifts the shadows, midtones and highlights separately along
// three opponent axes (cyan–red on red, magenta–green on green, yellow–blue
// on blue), each channel weighted by its own value, optionally restoring the
// pixel's luma. Every key is required on reading; values are kept as read and
// limited when the transfer is built.
//
// Thread safety: values and pure functions; any thread.
#include "Core/Support/CoreStrings.h"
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

enum class ColorBalanceRange { shadows, midtones, highlights };
inline constexpr std::array<ColorBalanceRange, 3> colorBalanceRanges{
    ColorBalanceRange::shadows, ColorBalanceRange::midtones, ColorBalanceRange::highlights};
/// "shadows", "midtones", "highlights".
std::string_view rawValue(ColorBalanceRange range);
std::optional<ColorBalanceRange> colorBalanceRange(std::string_view raw);
core::LocalizedString title(ColorBalanceRange range);

struct ColorBalanceBand {
    double cyanRed = 0, magentaGreen = 0, yellowBlue = 0;
    bool operator==(const ColorBalanceBand&) const = default;
    /// Non-finite components 0, the rest limited to −100 … 100.
    ColorBalanceBand sanitized() const;
};
void to_json(core::Json& j, const ColorBalanceBand& v);
void from_json(const core::Json& j, ColorBalanceBand& v);

struct ColorBalanceParameters {
    ColorBalanceBand shadows, midtones, highlights;
    bool preserveLuminosity = true;
    ColorBalanceBand& operator[](ColorBalanceRange range);
    const ColorBalanceBand& operator[](ColorBalanceRange range) const;
    bool operator==(const ColorBalanceParameters&) const = default;
};
void to_json(core::Json& j, const ColorBalanceParameters& v);
void from_json(const core::Json& j, ColorBalanceParameters& v);

class ColorBalanceAdjustment final : public PointwiseEffect<ColorBalanceParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<ColorBalanceParameters> parameters, std::shared_ptr<core::EditorContext> context);
    const core::AdjustmentDescriptor& descriptor() const override;
    ColorCube::Transfer transfer(const Parameters& parameters) const override;
    /// The (shadows, midtones, highlights) weights of one channel value, each
    /// peaking at 0.7.
    static std::array<float, 3> weights(float v);
};

} // namespace tavrin::effects
