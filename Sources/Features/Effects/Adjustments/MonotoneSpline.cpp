#include "Features/Effects/Adjustments/MonotoneSpline.h"

#include "Core/Support/Json.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tavrin::effects {

void to_json(core::Json& j, const CurvePoint& v)
{
    using core::json::number;
    j = core::Json{{"x", number(v.x)}, {"y", number(v.y)}};
}

void from_json(const core::Json& j, CurvePoint& v)
{
    using core::json::dbl;
    CurvePoint read;
    read.x = dbl(j, "x");
    read.y = dbl(j, "y");
    v = read;
}

MonotoneSpline::MonotoneSpline(const std::vector<CurvePoint>& points)
{
    // The map keys compare by value, so 0 and −0 are one knot; a later point
    // replaces an earlier one with the same input.
    std::map<double, double> knots;
    for (const CurvePoint& p : points) knots[p.x] = p.y;
    xs_.reserve(knots.size());
    ys_.reserve(knots.size());
    for (const auto& [x, y] : knots) {
        xs_.push_back(x);
        ys_.push_back(y);
    }
    tangents_ = fritschCarlson(xs_, ys_);
}

std::vector<double> MonotoneSpline::fritschCarlson(const std::vector<double>& xs, const std::vector<double>& ys)
{
    const std::size_t n = xs.size();
    if (n == 0) return {};
    if (n == 1) return {0.0};
    std::vector<double> d(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k) d[k] = (ys[k + 1] - ys[k]) / (xs[k + 1] - xs[k]);
    std::vector<double> m(n);
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    for (std::size_t i = 1; i + 1 < n; ++i) m[i] = d[i - 1] * d[i] <= 0 ? 0.0 : (d[i - 1] + d[i]) * 0.5;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        if (d[k] == 0) {
            m[k] = 0;
            m[k + 1] = 0;
            continue;
        }
        const double alpha = m[k] / d[k], beta = m[k + 1] / d[k];
        if (alpha < 0) m[k] = 0;
        if (beta < 0) m[k + 1] = 0;
        const double r2 = alpha * alpha + beta * beta;
        if (r2 > 9) {
            // Scale the tangent pair back into the circle of radius 3.
            const double tau = 3 / std::sqrt(r2);
            m[k] = alpha * tau * d[k];
            m[k + 1] = beta * tau * d[k];
        }
    }
    return m;
}

double MonotoneSpline::value(double x) const
{
    const std::size_t n = xs_.size();
    if (n == 0) return x;
    if (n == 1) return ys_[0];
    if (x <= xs_[0]) return ys_[0];
    if (x >= xs_[n - 1]) return ys_[n - 1];
    std::size_t lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (x >= xs_[mid]) lo = mid;
        else hi = mid;
    }
    const double h = xs_[hi] - xs_[lo];
    const double t = (x - xs_[lo]) / h, t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * ys_[lo] + h * (t3 - 2 * t2 + t) * tangents_[lo] + (3 * t2 - 2 * t3) * ys_[hi] +
           h * (t3 - t2) * tangents_[hi];
}

} // namespace tavrin::effects
