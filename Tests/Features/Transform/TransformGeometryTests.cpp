// Free transform boxes, the quarter turns and flips, and crop boxes.
#include "Features/Transform/Geometry/CropBox.h"
#include "Features/Transform/Geometry/FreeTransformBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin::transform::tests {
namespace {

using core::AffineTransform;
using core::PointF;
using core::RectF;
using Handle = FreeTransformBox::Handle;
using HitPart = FreeTransformBox::HitPart;

void expectPoint(PointF actual, PointF expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST(FreeTransformBox, StartsAsTheIdentityAboutTheCentre)
{
    FreeTransformBox box(RectF{10, 20, 100, 50});
    expectPoint(box.pivotPosition, {60, 45});
    EXPECT_TRUE(box.isIdentity());
    box.pivotPosition = {70, 40};
    const AffineTransform m = box.matrix();
    EXPECT_FALSE(box.isIdentity());
    EXPECT_NEAR(m.a, 1, 1e-12);
    EXPECT_NEAR(m.d, 1, 1e-12);
    EXPECT_NEAR(m.tx, 10, 1e-12);
    EXPECT_NEAR(m.ty, -5, 1e-12);
}

TEST(FreeTransformBox, AnglesFoldAndSkewsAreLimited)
{
    const std::vector<std::pair<double, double>> angles{{180, 180}, {-180, 180}, {360, 0}, {540, 180}, {-190, 170}};
    for (const auto& [in, out] : angles) EXPECT_DOUBLE_EQ(FreeTransformBox::normalizedAngle(in), out) << in;
    const double limit = std::tan(89 * 3.141592653589793 / 180);
    for (const double skew : {90.0, 120.0, std::numeric_limits<double>::infinity()})
        EXPECT_NEAR(FreeTransformBox::shearFactor(skew), limit, 1e-9) << skew;
    EXPECT_NEAR(FreeTransformBox::shearFactor(-std::numeric_limits<double>::infinity()), -limit, 1e-9);
    EXPECT_EQ(FreeTransformBox::shearFactor(std::nan("")), 0);
}

TEST(FreeTransformBox, HitTestPrefersThePivotThenTheEarlierHandle)
{
    FreeTransformBox box(RectF{0, 0, 10, 10});
    EXPECT_EQ(box.hitTest({5, 4}, 6), HitPart::of(HitPart::Kind::pivot));
    // Halfway between topLeft (0, 0) and top (5, 0): the earlier handle wins.
    box = box.withPivotUnit({0.5, 5});
    EXPECT_EQ(box.hitTest({2.5, 0}, 3), HitPart::onHandle(Handle::topLeft));
    EXPECT_EQ(box.hitTest({9.6, 0.2}, 1), HitPart::onHandle(Handle::topRight));
    EXPECT_EQ(box.hitTest({5, 5}, 1), HitPart::of(HitPart::Kind::inside));
    EXPECT_EQ(box.hitTest({20, 5}, 1), HitPart::of(HitPart::Kind::outside));
}

TEST(FreeTransformBox, ASingularBoxContainsNothingAndKeepsItsPivot)
{
    FreeTransformBox box(RectF{0, 0, 10, 10});
    box.scaleX = 0;
    EXPECT_FALSE(box.contains({5, 5}));
    EXPECT_EQ(box.withPivot({1, 1}), box);
    const FreeTransformBox empty(RectF{0, 0, 0, 10});
    EXPECT_EQ(empty.withPivot({1, 1}), empty);
}

TEST(FreeTransformBox, ScalingPastTheAnchorMirrorsAndKeepsTheAnchor)
{
    const FreeTransformBox box(RectF{0, 0, 100, 50});
    const FreeTransformBox dragged = FreeTransformBox::scaled(box, Handle::topLeft, {150, 80}, false, false);
    EXPECT_LT(dragged.scaleX, 0);
    EXPECT_LT(dragged.scaleY, 0);
    expectPoint(dragged.transformedPoint({1, 1}), {100, 50});
    const FreeTransformBox collapsed = FreeTransformBox::scaled(box, Handle::topLeft, {100, 50}, false, false);
    EXPECT_GE(std::fabs(collapsed.scaleX), 0.001);
    EXPECT_GE(std::fabs(collapsed.scaleY), 0.001);
}

TEST(FreeTransformBox, ProportionalScalingKeepsTheRatioOfUnequalScales)
{
    FreeTransformBox box(RectF{0, 0, 100, 100});
    box.scaleX = 2;
    box.scaleY = 1;
    const FreeTransformBox dragged = FreeTransformBox::scaled(box, Handle::bottomRight, {300, 200}, true, false);
    EXPECT_NEAR(dragged.scaleX / dragged.scaleY, 2, 1e-9);
    // From the pivot on the dragged corner's horizontal line only scaleX changes.
    FreeTransformBox level = FreeTransformBox(RectF{0, 0, 100, 100}).withPivotUnit({0.5, 0});
    const FreeTransformBox wider = FreeTransformBox::scaled(level, Handle::topRight, {200, 40}, true, true);
    EXPECT_NEAR(wider.scaleX, 3, 1e-9);
    EXPECT_EQ(wider.scaleY, 1);
    EXPECT_EQ(FreeTransformBox::scaled(level, Handle::top, {50, -100}, false, true), level);
}

TEST(FreeTransformBox, RotationSnapsToFifteenDegrees)
{
    auto turnedBy = [](double degrees) {
        FreeTransformBox box(RectF{-50, -50, 100, 100});
        box.angle = degrees;
        return FreeTransformBox::rotated(box, {10, 0}, {10, 0}, true).angle;
    };
    EXPECT_DOUBLE_EQ(turnedBy(7.5), 15);
    EXPECT_DOUBLE_EQ(turnedBy(7.4), 0);
    EXPECT_DOUBLE_EQ(turnedBy(-7.5), -15);
}

TEST(FreeTransformBox, MovesPivotsAndTransformAgain)
{
    const FreeTransformBox box(RectF{0, 0, 10, 10});
    expectPoint(FreeTransformBox::moved(box, {5, -5}, true).pivotPosition, {10, 5});
    FreeTransformBox turned = box;
    turned.angle = 30;
    turned.scaleX = 2;
    const FreeTransformBox repivoted = turned.withPivot({3, 4});
    const AffineTransform before = turned.matrix(), after = repivoted.matrix();
    for (const double v : {before.a - after.a, before.b - after.b, before.tx - after.tx, before.ty - after.ty})
        EXPECT_NEAR(v, 0, 1e-9);
    const AffineTransform shift = FreeTransformBox::again(AffineTransform::translation(10, 0), {3, 7});
    EXPECT_NEAR(shift.tx, 10, 1e-12);
    EXPECT_NEAR(shift.ty, 0, 1e-12);
    const AffineTransform quarter = AffineTransform::rotation(3.141592653589793 / 2);
    const AffineTransform again = FreeTransformBox::again(quarter, {0, 0});
    expectPoint(again.apply(PointF{1, 0}), quarter.apply(PointF{1, 0}));
}

TEST(OrthogonalTransform, RawValuesPivotsAndCanvasMatrices)
{
    for (const OrthogonalTransform value : Orthogonal::allCases)
        EXPECT_EQ(Orthogonal::fromRawValue(Orthogonal::rawValue(value)), value);
    EXPECT_FALSE(Orthogonal::fromRawValue("rotate90cw"));
    expectPoint(Orthogonal::rotationPivot(RectF{0, 0, 4, 2}), {2, 1});
    expectPoint(Orthogonal::rotationPivot(RectF{0, 0, 3, 2}), {1, 1});
    const AffineTransform cw = Orthogonal::matrix(OrthogonalTransform::rotate90CW, RectF{0, 0, 3, 2});
    EXPECT_EQ(cw.apply(RectF{0, 0, 3, 2}), (RectF{0, 0, 2, 3}));
    const auto [ccw, size] = Orthogonal::canvasMatrix(OrthogonalTransform::rotate90CCW, {300, 200});
    expectPoint(ccw.apply(PointF{0, 0}), {0, 300});
    EXPECT_EQ(size, (core::PixelSize{200, 300}));
    for (const OrthogonalTransform value : Orthogonal::allCases) {
        const auto [m, newSize] = Orthogonal::canvasMatrix(value, {300, 200});
        EXPECT_EQ(m.apply(RectF{0, 0, 300, 200}), (RectF{0, 0, double(newSize.width), double(newSize.height)}))
            << Orthogonal::rawValue(value);
    }
}

TEST(CropBox, PixelRectIsCentredAndLimited)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        RectF rect;
        core::PixelRect expected;
    };
    const std::vector<Case> cases{
        {{10.4, 20.6, 99.5, 0.3}, {10, 20, 100, 1}},
        {{inf, 0, 10, 10}, {0, 0, 1, 1}},
        {{0, 0, std::nan(""), 10}, {0, 0, 1, 1}},
        {RectF::null(), {0, 0, 1, 1}},
        {{0, 0, 5000000, 10}, {1200000, 0, 1200000, 10}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CropBox(c.rect, 0).pixelRect(), c.expected);
        EXPECT_EQ(CropBox(c.rect, 33).pixelRect(), c.expected);
    }
}

TEST(CropBox, StraightenFitResizeAndRotate)
{
    EXPECT_NEAR(*CropBox::straightenAngle({0, 0}, {100, 10}), 5.71, 0.01);
    EXPECT_NEAR(*CropBox::straightenAngle({0, 0}, {10, 100}), -5.71, 0.01);
    EXPECT_NEAR(*CropBox::straightenAngle({0, 0}, {-100, -10}), 5.71, 0.01);
    EXPECT_EQ(*CropBox::straightenAngle({0, 0}, {0, -50}), 0);
    EXPECT_FALSE(CropBox::straightenAngle({0, 0}, {1, 1}));

    EXPECT_EQ(CropBox(RectF{-10, 0, 100, 100}, 0).fitted(RectF{0, 0, 100, 100}), CropBox(RectF{0, 10, 80, 80}, 0));

    const CropBox box(RectF{0, 0, 100, 50}, 0);
    EXPECT_EQ(CropBox::resized(box, Handle::bottomRight, {150, 80}, std::nullopt, 1).rect, (RectF{0, 0, 150, 80}));
    EXPECT_EQ(CropBox::resized(box, Handle::bottomRight, {150, 80}, 2.0, 1).rect, (RectF{0, 0, 160, 80}));
    EXPECT_EQ(CropBox::resized(box, Handle::top, {50, 70}, std::nullopt, 1).rect, (RectF{0, 49, 100, 1}));

    const CropBox centred(RectF{-50, -50, 100, 100}, 0);
    EXPECT_NEAR(CropBox::rotated(centred, {100, 0}, {100, 20}, false).angle, 11.31, 0.01);
    EXPECT_EQ(CropBox::rotated(centred, {100, 0}, {100, 20}, true).angle, 15);

    EXPECT_FALSE(CropAspect::originalAspect().value({100, 0}));
    EXPECT_FALSE(CropAspect::ratio(0, 3).value({100, 100}));
    EXPECT_DOUBLE_EQ(*CropAspect::ratio(16, 9).value({1, 1}), 16.0 / 9);
}

} // namespace
} // namespace tavrin::transform::tests
