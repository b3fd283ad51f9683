#pragma once
// The smooth tone curve through a list of control points: a piecewise cubic
// Hermite curve with Fritsch–Carlson tangents, so it never overshoots between
// its points, is monotone where the points are, and flat where two
// neighbouring points have the same height. Flat outside the first and last
// point; the result is not clamped (callers clamp).
//
// Thread safety: values; any thread.
#include "Core/Support/JsonFwd.h"

#include <vector>

namespace tavrin::effects {

/// One control point of a curve, in the caller's unit.
struct CurvePoint {
    double x = 0;
    double y = 0;

    bool operator==(const CurvePoint&) const = default;
};
/// Keys "x" and "y", both required; nothing is clamped on decoding.
void to_json(core::Json& j, const CurvePoint& v);
void from_json(const core::Json& j, CurvePoint& v);

class MonotoneSpline {
public:
    /// Any list: for a repeated input the last point wins; the rest is sorted.
    explicit MonotoneSpline(const std::vector<CurvePoint>& points = {});

    /// No knots: x itself; one knot: its height; outside the knots: the
    /// nearest end's height.
    double value(double x) const;

    const std::vector<double>& xs() const { return xs_; }
    const std::vector<double>& ys() const { return ys_; }
    const std::vector<double>& tangents() const { return tangents_; }

private:
    static std::vector<double> fritschCarlson(const std::vector<double>& xs, const std::vector<double>& ys);

    std::vector<double> xs_;
    std::vector<double> ys_;
    std::vector<double> tangents_;
};

} // namespace tavrin::effects
