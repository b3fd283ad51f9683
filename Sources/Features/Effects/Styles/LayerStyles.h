#pragma once
// The four layer styles as the compositor draws them: their margins, their
// images rendered from the layer's coverage and colours, and their blend
// modes. The drop shadow and the outer glow go under the layer in the mode of
// their record; the stroke and the colour overlay blend their colour with the
// layer's own colours here and go over the layer in normal mode.
//
// Values no editor can produce are made harmless before use: non-finite
// lengths take the defaults (shadow size and distance 5, glow size 8, stroke
// size 3), lengths are limited to 0 … 250 document pixels, a non-finite angle
// counts as 120°, a non-finite opacity as full strength, a non-finite spread
// as 0, and a stroke position that names no position as outside. So every
// margin is small and finite (at most 501 pixels at full size) and no style
// fails.
//
// Thread safety: stateless types and pure functions; called from the
// compositor's rendering tasks on any thread at once.
#include "Core/Extensibility/EffectInterfaces.h"
#include "Features/Effects/Styles/StyleRecords.h"
#include "Features/Effects/Editors/EditorBinding.h"

#include <memory>

class QWidget;

namespace tavrin::core {
class EditorContext;
}

namespace tavrin::effects {

namespace LayerStyleMath {
/// An opacity as a factor: non-finite 1, 0 or below 0, else min(v, 100) / 100.
float percentageFactor(double percent);
/// A length limited to 0 … 250; `fallback` when it is not finite.
double clampedLength(double length, double fallback);
/// A spread as a factor: non-finite or 0 or below 0, else min(v, 100) / 100.
double spreadFactor(double spread);
} // namespace LayerStyleMath

/// How the drop shadow is made, in rendered pixels: the growth of the
/// coverage, the blur's σ and the offset in engine space (y up).
struct DropShadowGeometry {
    double expand = 0;
    double sigma = 0;
    double dx = 0;
    double dy = 0;
};

struct OuterGlowGeometry {
    double expand = 0;
    double sigma = 0;
};

class DropShadowStyle final : public core::TypedLayerEffect<DropShadowParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<DropShadowParameters> parameters, std::shared_ptr<core::EditorContext> context);
    static DropShadowGeometry geometry(const Parameters& parameters, double scale);
    const core::LayerEffectDescriptor& descriptor() const override { return StyleRecords::dropShadowDescriptor(); }
    std::int64_t currentVersion() const override { return StyleRecords::dropShadowVersion; }
    Parameters migrate(const std::string& payload, std::int64_t fromVersion) const override;
    std::int64_t margin(const Parameters& parameters, double scale) const override;
    core::Image render(const core::Image& alpha, const core::Image& color, const Parameters& parameters,
                       const core::FilterRenderContext& context) const override;
    core::LayerBlendMode blendMode(const Parameters& parameters) const override { return parameters.blendMode; }
};

class OuterGlowStyle final : public core::TypedLayerEffect<OuterGlowParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<OuterGlowParameters> parameters, std::shared_ptr<core::EditorContext> context);
    static OuterGlowGeometry geometry(const Parameters& parameters, double scale);
    const core::LayerEffectDescriptor& descriptor() const override { return StyleRecords::outerGlowDescriptor(); }
    std::int64_t currentVersion() const override { return StyleRecords::outerGlowVersion; }
    Parameters migrate(const std::string& payload, std::int64_t fromVersion) const override;
    std::int64_t margin(const Parameters& parameters, double scale) const override;
    core::Image render(const core::Image& alpha, const core::Image& color, const Parameters& parameters,
                       const core::FilterRenderContext& context) const override;
    core::LayerBlendMode blendMode(const Parameters& parameters) const override { return parameters.blendMode; }
};

class StrokeLayerStyle final : public core::TypedLayerEffect<StrokeStyleParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<StrokeStyleParameters> parameters, std::shared_ptr<core::EditorContext> context);
    const core::LayerEffectDescriptor& descriptor() const override { return StyleRecords::strokeDescriptor(); }
    std::int64_t currentVersion() const override { return StyleRecords::strokeVersion; }
    Parameters migrate(const std::string& payload, std::int64_t fromVersion) const override;
    std::int64_t margin(const Parameters& parameters, double scale) const override;
    core::Image render(const core::Image& alpha, const core::Image& color, const Parameters& parameters,
                       const core::FilterRenderContext& context) const override;
};

class ColorOverlayStyle final : public core::TypedLayerEffect<ColorOverlayParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<ColorOverlayParameters> parameters, std::shared_ptr<core::EditorContext> context);
    const core::LayerEffectDescriptor& descriptor() const override
    {
        return StyleRecords::colorOverlayDescriptor();
    }
    std::int64_t currentVersion() const override { return StyleRecords::colorOverlayVersion; }
    Parameters migrate(const std::string& payload, std::int64_t fromVersion) const override;
    std::int64_t margin(const Parameters&, double) const override { return 0; }
    core::Image render(const core::Image& alpha, const core::Image& color, const Parameters& parameters,
                       const core::FilterRenderContext& context) const override;
};

} // namespace tavrin::effects
