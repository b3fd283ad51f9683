#pragma once
// The affine placement of a content layer's model in the document: a point
// (x, y) of the layer maps to (a·x + c·y + tx, b·x + d·y + ty). Stored as the
// JSON object {"a", "b", "c", "d", "tx", "ty"}, all six required.
//
// Thread safety: plain value; any thread.
#include "Core/Support/Geometry.h"
#include "Core/Support/JsonFwd.h"

#include <cstddef>

namespace tavrin::text {

struct ContentMatrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    /// The largest magnitude `limited` keeps in any coefficient.
    static constexpr double coefficientLimit = 1'200'000;

    ContentMatrix() = default;
    ContentMatrix(double a, double b, double c, double d, double tx, double ty)
        : a(a), b(b), c(c), d(d), tx(tx), ty(ty) {}
    explicit ContentMatrix(const core::AffineTransform& t) : a(t.a), b(t.b), c(t.c), d(t.d), tx(t.tx), ty(t.ty) {}

    static ContentMatrix identity() { return {}; }
    static ContentMatrix translation(core::PointF p) { return {1, 0, 0, 1, p.x, p.y}; }

    core::AffineTransform affine() const { return {a, b, c, d, tx, ty}; }
    double determinant() const { return a * d - b * c; }
    /// The length factor by which the matrix scales areas.
    double uniformScale() const;
    /// Finite coefficients and a determinant of magnitude above 1e-9.
    bool isValid() const;
    /// Coefficients forced finite and into ±1,200,000; a singular result gets
    /// the identity's linear part and keeps its offsets.
    ContentMatrix limited() const;
    /// This matrix first, then `t`.
    ContentMatrix followed(const core::AffineTransform& t) const;

    struct Decomposition {
        double rotation = 0, scaleX = 1, scaleY = 1;
    };
    /// Rotation (radians) and the two scales an editor view needs to match the layer.
    Decomposition editorDecomposition() const;

    bool operator==(const ContentMatrix& o) const
    {
        return a == o.a && b == o.b && c == o.c && d == o.d && tx == o.tx && ty == o.ty;
    }
};

void to_json(core::Json& j, const ContentMatrix& m);
void from_json(const core::Json& j, ContentMatrix& m);

} // namespace tavrin::text

template <>
struct std::hash<tavrin::text::ContentMatrix> {
    std::size_t operator()(const tavrin::text::ContentMatrix& m) const noexcept;
};
