#pragma once
// Vibrance (saturation that spares saturated colours and never pushes a
// colour out of 0 … 1), White Balance (temperature and tint as channel gains
// in linear light) and Black & White (grey by six colour weights, with an
// optional tint). Every key is required on reading; stored values are kept
// as they are and limited where used.
//
// Thread safety: values and pure functions; any thread.
#include "Core/Support/JsonFwd.h"
#include "Features/Effects/Engine/PointwiseEffect.h"
#include "Features/Effects/Editors/EditorBinding.h"

#include <memory>

class QWidget;

namespace tavrin::core {
class EditorContext;
}

namespace tavrin::effects {

struct VibranceParameters {
    double vibrance = 0, saturation = 0;
    bool operator==(const VibranceParameters&) const = default;
};
void to_json(core::Json& j, const VibranceParameters& v);
void from_json(const core::Json& j, VibranceParameters& v);

struct WhiteBalanceParameters {
    double temperature = 0, tint = 0;
    bool operator==(const WhiteBalanceParameters&) const = default;
};
void to_json(core::Json& j, const WhiteBalanceParameters& v);
void from_json(const core::Json& j, WhiteBalanceParameters& v);

struct BlackWhiteParameters {
    double reds = 40, yellows = 60, greens = 40, cyans = 60, blues = 20, magentas = 80;
    bool tint = false;
    double tintHue = 35, tintSaturation = 20;
    bool operator==(const BlackWhiteParameters&) const = default;
};
void to_json(core::Json& j, const BlackWhiteParameters& v);
void from_json(const core::Json& j, BlackWhiteParameters& v);

/// −1 at or below −100, else a percentage up to 100 as an amount up to 1.
float percentAmount(double percent);

/// The sRGB ↔ linear-light round trip with one gain per channel, the result
/// clamped in linear light; shared with the Photo Filter.
ColorCube::Transfer linearGainTransfer(const std::array<float, 3>& gains);

class VibranceAdjustment final : public PointwiseEffect<VibranceParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<VibranceParameters> parameters, std::shared_ptr<core::EditorContext> context);
    const core::AdjustmentDescriptor& descriptor() const override;
    ColorCube::Transfer transfer(const Parameters& parameters) const override;
};

class WhiteBalanceAdjustment final : public PointwiseEffect<WhiteBalanceParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<WhiteBalanceParameters> parameters, std::shared_ptr<core::EditorContext> context);
    const core::AdjustmentDescriptor& descriptor() const override;
    bool isChannelSeparable() const override { return true; }
    ColorCube::Transfer transfer(const Parameters& parameters) const override;
    /// Linear-light gains that keep a grey's Rec. 709 luminance.
    static std::array<float, 3> gains(const Parameters& parameters);
};

class BlackWhiteAdjustment final : public PointwiseEffect<BlackWhiteParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<BlackWhiteParameters> parameters, std::shared_ptr<core::EditorContext> context);
    const core::AdjustmentDescriptor& descriptor() const override;
    ColorCube::Transfer transfer(const Parameters& parameters) const override;
};

} // namespace tavrin::effects
