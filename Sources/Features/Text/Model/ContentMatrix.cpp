#include "Features/Text/Model/ContentMatrix.h"

#include "Core/Support/Json.h"

#include <algorithm>
#include <cmath>

namespace tavrin::text {

double ContentMatrix::uniformScale() const
{
    return std::sqrt(std::abs(determinant()));
}

bool ContentMatrix::isValid() const
{
    for (double v : {a, b, c, d, tx, ty})
        if (!std::isfinite(v)) return false;
    return std::abs(a * d - c * b) > 1e-9;
}

ContentMatrix ContentMatrix::limited() const
{
    const auto clamp = [](double v) {
        return std::isfinite(v) ? std::clamp(v, -coefficientLimit, coefficientLimit) : 0.0;
    };
    ContentMatrix r(clamp(a), clamp(b), clamp(c), clamp(d), clamp(tx), clamp(ty));
    if (!r.isValid()) {
        r.a = 1;
        r.b = 0;
        r.c = 0;
        r.d = 1;
    }
    return r;
}

ContentMatrix ContentMatrix::followed(const core::AffineTransform& t) const
{
    return ContentMatrix(affine().concatenating(t));
}

ContentMatrix::Decomposition ContentMatrix::editorDecomposition() const
{
    const double scaleX = std::sqrt(a * a + b * b);
    if (!(scaleX > 1e-12)) return {0, 1, 1};
    return {std::atan2(b, a), scaleX, std::max(std::abs(a * d - b * c) / scaleX, 1e-12)};
}

void to_json(core::Json& j, const ContentMatrix& m)
{
    j = core::Json::object();
    j["a"] = core::json::number(m.a);
    j["b"] = core::json::number(m.b);
    j["c"] = core::json::number(m.c);
    j["d"] = core::json::number(m.d);
    j["tx"] = core::json::number(m.tx);
    j["ty"] = core::json::number(m.ty);
}

void from_json(const core::Json& j, ContentMatrix& m)
{
    if (!j.is_object()) throw core::DecodingError::typeMismatch("transform", "an object");
    m = ContentMatrix(core::json::dbl(j, "a"), core::json::dbl(j, "b"), core::json::dbl(j, "c"),
                      core::json::dbl(j, "d"), core::json::dbl(j, "tx"), core::json::dbl(j, "ty"));
}

} // namespace tavrin::text

std::size_t std::hash<tavrin::text::ContentMatrix>::operator()(const tavrin::text::ContentMatrix& m) const noexcept
{
    std::size_t h = 0;
    for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) {
        // Zero and negative zero are equal, so they must hash alike.
        const double value = v == 0 ? 0.0 : v;
        h = h * 1'000'003u ^ std::hash<double>()(value);
    }
    return h;
}
