#pragma once
// Gradient Map: every pixel takes the colour a gradient holds at its luma
// (or at 1 − luma when reversed). The gradient is a list of stops, each with
// a position, a colour and a midpoint where the blend towards the next stop
// is half done. A stored midpoint is read as 0.5 when missing and limited to
// 0.05 … 0.95 on reading; it is written only when it differs from 0.5.
//
// Thread safety: values and pure functions; any thread.
#include "Core/Color/Color.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/JsonFwd.h"
#include "Features/Effects/Editors/EditorBinding.h"
#include "Features/Effects/Engine/PointwiseEffect.h"

#include <array>
#include <vector>

#include <memory>

class QWidget;

namespace tavrin::core {
class EditorContext;
}

namespace tavrin::effects {

struct GradientMapStop {
    core::Uuid id = core::Uuid::random();
    double position = 0;
    core::RGBAColor color;
    double midpoint = 0.5;
    bool operator==(const GradientMapStop&) const = default;
};
/// "id", "position", "color" required; "midpoint" optional.
void to_json(core::Json& j, const GradientMapStop& v);
void from_json(const core::Json& j, GradientMapStop& v);

struct GradientMapParameters {
    std::vector<GradientMapStop> stops{{core::Uuid::random(), 0, core::RGBAColor::black, 0.5},
                                       {core::Uuid::random(), 1, core::RGBAColor::white, 0.5}};
    bool isReversed = false;
    bool operator==(const GradientMapParameters&) const = default;

    /// The stops the pixels use: finite positions only, limited to 0 … 1,
    /// midpoints made safe, sorted stably by position, at most the 32 lowest;
    /// black to white when fewer than two remain.
    std::vector<GradientMapStop> resolvedStops() const;
};
void to_json(core::Json& j, const GradientMapParameters& v);
void from_json(const core::Json& j, GradientMapParameters& v);

class GradientMapAdjustment final : public PointwiseEffect<GradientMapParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<GradientMapParameters> parameters, std::shared_ptr<core::EditorContext> context);
    const core::AdjustmentDescriptor& descriptor() const override;
    ColorCube::Transfer transfer(const Parameters& parameters) const override;

    /// The colour of resolved `stops` at `t`; the grey (t, t, t) without stops.
    static ColorCube::RGB color(const std::vector<GradientMapStop>& stops, float t);
    /// `fraction` remapped so that `midpoint` goes to 0.5, both halves linear.
    static float mixAt(float fraction, double midpoint);
};

} // namespace tavrin::effects
