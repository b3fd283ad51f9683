#pragma once
// Curves: a master curve acting on all three colours and one curve for each
// of red, green and blue, each a list of control points in 8-bit levels
// (0 … 255) drawn through them by the monotone spline. Each colour's own
// curve acts first, the master's on its result.
//
// Thread safety: values and pure functions; any thread.
#include "Features/Effects/Adjustments/LevelsAdjustment.h"
#include "Features/Effects/Adjustments/MonotoneSpline.h"

#include <functional>
#include <vector>

namespace tavrin::effects {

struct CurvesParameters {
    /// (0, 0) and (255, 255).
    static const std::vector<CurvePoint>& identity();

    std::vector<CurvePoint> master = identity();
    std::vector<CurvePoint> red = identity();
    std::vector<CurvePoint> green = identity();
    std::vector<CurvePoint> blue = identity();

    /// `rgb` is the master curve.
    std::vector<CurvePoint>& operator[](ToneChannel channel);
    const std::vector<CurvePoint>& operator[](ToneChannel channel) const;

    bool operator==(const CurvesParameters&) const = default;
};
/// Keys "master", "red", "green", "blue", all required; points are kept as
/// given (unsorted, duplicated or out of range) until a curve is built.
void to_json(core::Json& j, const CurvesParameters& v);
void from_json(const core::Json& j, CurvesParameters& v);

class CurvesAdjustment final : public PointwiseEffect<CurvesParameters> {
public:
    const core::AdjustmentDescriptor& descriptor() const override;
    bool isChannelSeparable() const override { return true; }
    /// Each colour's own curve, then the master's, clamped to 0 … 1.
    ColorCube::Transfer transfer(const Parameters& parameters) const override;

    /// The level function (0 … 1 to 0 … 1) of points in 8-bit levels:
    /// non-finite points are dropped; fewer than two left is the identity
    /// (unclamped); otherwise the spline through the points scaled to 0 … 1,
    /// clamped to 0 … 1.
    static std::function<float(float)> curve(const std::vector<CurvePoint>& points);
};

} // namespace tavrin::effects
