#pragma once
// Gaussian Blur, Motion Blur, Unsharp Mask and Sharpen. Radii and distances
// are in document pixels and are multiplied by the render context's scale;
// stored values are taken as they are and limited where they are used.
//
// Thread safety: stateless types and pure functions; any thread.
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Support/JsonFwd.h"
#include "Features/Effects/Editors/EditorBinding.h"

#include <memory>

class QWidget;

namespace tavrin::core {
class EditorContext;
}

namespace tavrin::effects {

struct GaussianBlurParameters {
    double radius = 4;  ///< 0 … 250
    bool operator==(const GaussianBlurParameters&) const = default;
};
void to_json(core::Json& j, const GaussianBlurParameters& v);
void from_json(const core::Json& j, GaussianBlurParameters& v);

struct MotionBlurParameters {
    double angle = 0;      ///< degrees; non-finite counts as 0
    double distance = 10;  ///< 0 … 2000; non-finite counts as 10
    bool operator==(const MotionBlurParameters&) const = default;
};
void to_json(core::Json& j, const MotionBlurParameters& v);
void from_json(const core::Json& j, MotionBlurParameters& v);

struct UnsharpMaskParameters {
    double amount = 50;    ///< per cent, 0 … 500
    double radius = 1;     ///< 0 … 250
    double threshold = 0;  ///< levels, 0 … 255
    bool operator==(const UnsharpMaskParameters&) const = default;
};
void to_json(core::Json& j, const UnsharpMaskParameters& v);
void from_json(const core::Json& j, UnsharpMaskParameters& v);

struct SharpenParameters {
    double amount = 100;  ///< per cent, 0 … 1000; non-finite counts as 100
    bool operator==(const SharpenParameters&) const = default;
};
void to_json(core::Json& j, const SharpenParameters& v);
void from_json(const core::Json& j, SharpenParameters& v);

/// A Gaussian blur of σ = radius × scale over the edge-clamped source, on
/// premultiplied colour; below σ 0.05 nothing is blurred.
class GaussianBlurFilter final : public core::TypedImageFilter<GaussianBlurParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<GaussianBlurParameters> parameters, std::shared_ptr<core::EditorContext> context);
    static const core::FilterDescriptor& staticDescriptor();
    const core::FilterDescriptor& descriptor() const override { return staticDescriptor(); }
    /// ceil(scale × r × 3) + 1 for the limited radius.
    std::int64_t margin(const Parameters& parameters, double scale) const override;
    core::Image apply(const core::Image& image, const Parameters& parameters,
                      const core::FilterRenderContext& context) const override;
};

/// The mean of `samples` copies moved along the angle from −length/2 to +length/2.
class MotionBlurFilter final : public core::TypedImageFilter<MotionBlurParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<MotionBlurParameters> parameters, std::shared_ptr<core::EditorContext> context);
    static const core::FilterDescriptor& staticDescriptor();
    const core::FilterDescriptor& descriptor() const override { return staticDescriptor(); }
    std::int64_t margin(const Parameters& parameters, double scale) const override;
    core::Image apply(const core::Image& image, const Parameters& parameters,
                      const core::FilterRenderContext& context) const override;
    /// round(scale × distance) + 1, limited to 1 … 64.
    static std::int64_t samples(const Parameters& parameters, double scale);
};

/// Base + amount × (Base − blurred), only where the luma difference passes the threshold.
class UnsharpMaskFilter final : public core::TypedImageFilter<UnsharpMaskParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<UnsharpMaskParameters> parameters, std::shared_ptr<core::EditorContext> context);
    static const core::FilterDescriptor& staticDescriptor();
    const core::FilterDescriptor& descriptor() const override { return staticDescriptor(); }
    std::int64_t margin(const Parameters& parameters, double scale) const override;
    core::Image apply(const core::Image& image, const Parameters& parameters,
                      const core::FilterRenderContext& context) const override;
};

/// The four-neighbour sharpening.
class SharpenFilter final : public core::TypedImageFilter<SharpenParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<SharpenParameters> parameters, std::shared_ptr<core::EditorContext> context);
    static const core::FilterDescriptor& staticDescriptor();
    const core::FilterDescriptor& descriptor() const override { return staticDescriptor(); }
    std::int64_t margin(const Parameters&, double) const override { return 1; }
    core::Image apply(const core::Image& image, const Parameters& parameters,
                      const core::FilterRenderContext& context) const override;
    /// Base + amount × (4 × Base − the four neighbours) in straight opaque
    /// form, unclamped, alpha 1, on the input's extent; `amount` 1.0 is 100 %.
    static core::Image sharpened(const core::Image& image, float amount, const core::FilterRenderContext& context);
};

} // namespace tavrin::effects
