#pragma once
// Three tone adjustments that treat the colour channels alike and so take the
// curve path of the pointwise engine: Brightness/Contrast, Exposure (in linear
// light) and Invert. Stored values are taken as they are; each transfer limits
// them where it uses them.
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

struct BrightnessContrastParameters {
    double brightness = 0;
    double contrast = 0;
    bool operator==(const BrightnessContrastParameters&) const = default;
};
/// Keys "brightness", "contrast", both required numbers.
void to_json(core::Json& j, const BrightnessContrastParameters& v);
void from_json(const core::Json& j, BrightnessContrastParameters& v);

struct ExposureParameters {
    double exposure = 0;  ///< stops
    double offset = 0;
    double gamma = 1.0;
    bool operator==(const ExposureParameters&) const = default;
};
/// Keys "exposure", "offset", "gamma", all required numbers.
void to_json(core::Json& j, const ExposureParameters& v);
void from_json(const core::Json& j, ExposureParameters& v);

struct InvertParameters {
    bool operator==(const InvertParameters&) const = default;
};
/// The empty object; decoding takes any object.
void to_json(core::Json& j, const InvertParameters& v);
void from_json(const core::Json& j, InvertParameters& v);

/// Brightness −150 … 150 bends the midtones (a rational curve when
/// brightening, so black keeps a finite slope); contrast −50 … 100 pulls
/// values towards or pushes them into an S-curve around 0.5.
class BrightnessContrastAdjustment final : public PointwiseEffect<BrightnessContrastParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<BrightnessContrastParameters> parameters, std::shared_ptr<core::EditorContext> context);
    const core::AdjustmentDescriptor& descriptor() const override;
    bool isChannelSeparable() const override { return true; }
    ColorCube::Transfer transfer(const Parameters& parameters) const override;
};

/// Exposure −20 … 20 stops and an offset −0.5 … 0.5 in linear light, then a
/// gamma 0.01 … 9.99, back in sRGB.
class ExposureAdjustment final : public PointwiseEffect<ExposureParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<ExposureParameters> parameters, std::shared_ptr<core::EditorContext> context);
    const core::AdjustmentDescriptor& descriptor() const override;
    bool isChannelSeparable() const override { return true; }
    ColorCube::Transfer transfer(const Parameters& parameters) const override;
};

/// 1 − v in every channel.
class InvertAdjustment final : public PointwiseEffect<InvertParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<InvertParameters> parameters, std::shared_ptr<core::EditorContext> context);
    const core::AdjustmentDescriptor& descriptor() const override;
    bool isChannelSeparable() const override { return true; }
    ColorCube::Transfer transfer(const Parameters& parameters) const override;
};

} // namespace tavrin::effects
