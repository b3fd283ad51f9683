// The ranges, the transform and canvas checks and the memory estimate.
#include "Features/Transform/Operations/TransformLimits.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Support/CoreErrors.h"
#include "Features/Transform/Operations/TransformTarget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin::transform {
namespace {

using namespace core;
using namespace TransformLimits;

constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string refusal(const std::function<void()>& check)
{
    try {
        check();
    } catch (const Error& e) {
        return e.message();
    }
    return "ok";
}

TEST(TransformLimits, PositionLimitGrowsWithTheCanvasUpToTheCoordinateLimit)
{
    EXPECT_EQ(positionLimit({100, 100}), 131072);
    EXPECT_EQ(positionLimit({300000, 10}), 600000);
    EXPECT_EQ(positionLimit({10, 600000}), 1200000);
    EXPECT_EQ(positionLimit({900000, 10}), 1200000);
    EXPECT_EQ(positionRange({100, 100}).lowerBound, -131072);
    EXPECT_EQ(maxPixels(kGiB), std::int64_t(kGiB / 32));
}

TEST(TransformLimits, TransformsOutsideTheLimitsAreRefused)
{
    const std::string tooLarge = "The result would be too large or lie too far outside the canvas.";
    const RectF bounds{0, 0, 100, 100};
    struct Case {
        AffineTransform matrix;
        std::string expected;
    };
    const std::vector<Case> cases{
        {AffineTransform::translation(10, 20), "ok"},
        {AffineTransform::scale(0, 1), tooLarge},
        {AffineTransform::scale(1, 0), tooLarge},
        {AffineTransform{1, 0, 0, 1, kNaN, 0}, tooLarge},
        {AffineTransform{kInfinity, 0, 0, 1, 0, 0}, tooLarge},
        {AffineTransform{1e-12, 0, 0, 1, 0, 0}, tooLarge},          // determinant exactly 1e-12
        {AffineTransform::translation(1199950, 0), tooLarge},       // small, but partly beyond ±1200000
        {AffineTransform::translation(1199900, -1200000), "ok"},
        {AffineTransform::scale(100, 100), tooLarge},               // 10002² pixels > 1 GiB / 32
        {AffineTransform::scale(50, 50), "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal([&] { validateTransform(bounds, c.matrix, kGiB); }), c.expected)
            << c.matrix.a << " " << c.matrix.d << " " << c.matrix.tx << " " << c.matrix.ty;
}

TEST(TransformLimits, CanvasEdgesAreCheckedBeforeTheirPixelCount)
{
    const std::string invalid = "The size must be between 1 and 65,536 pixels.";
    EXPECT_EQ(refusal([] { validateCanvas({65536, 1}, kGiB); }), "ok");
    EXPECT_EQ(refusal([] { validateCanvas({0, 10}, kGiB); }), invalid);
    EXPECT_EQ(refusal([] { validateCanvas({65537, 1}, 0); }), invalid);
    EXPECT_EQ(refusal([] { validateCanvas({10000, 10000}, kGiB); }),
              "The result would be too large or lie too far outside the canvas.");
    EXPECT_THROW(validateCanvas({0, 1}, kGiB), TransformError);
}

TEST(TransformLimits, EdgeRoundsHalvesAwayFromZeroWithinTheDimensionRange)
{
    struct Case {
        double value;
        std::optional<std::int64_t> edge;
    };
    const std::vector<Case> cases{{0.49, std::nullopt}, {0.5, 1},           {65536.4, 65536},
                                  {65536.5, std::nullopt}, {kNaN, std::nullopt}, {kInfinity, std::nullopt},
                                  {-kInfinity, std::nullopt}, {-3, std::nullopt}, {12.5, 13}};
    for (const Case& c : cases) EXPECT_EQ(edge(c.value), c.edge) << c.value;
}

TEST(MemoryEstimate, FieldsAreSanitisedAndTheBudgetFractionClamped)
{
    struct Case {
        double fraction;
        double budget;
    };
    for (const Case& c : std::vector<Case>{{0.05, 0.1}, {2, 1}, {kNaN, 0.6}, {kInfinity, 0.6}, {0.5, 0.5}, {0.1, 0.1}})
        EXPECT_DOUBLE_EQ(MemoryEstimate(0, 8, 1000, c.fraction).budgetBytes, c.budget * 1000) << c.fraction;
    const MemoryEstimate odd(-5, kNaN, 1000, 0.5);
    EXPECT_EQ(odd.documentBytes, 0);
    EXPECT_EQ(odd.bytesPerCanvasPixel, 8);
    EXPECT_EQ(MemoryEstimate(kNaN, 3, 1000, 0.5).documentBytes, 0);
    EXPECT_EQ(MemoryEstimate(0, 3, 1000, 0.5).bytesPerCanvasPixel, 8);
    EXPECT_EQ(MemoryEstimate(0, 8, 1000, 0.5), MemoryEstimate(0, 3, 1000, 0.5));
}

TEST(MemoryEstimate, DocumentsAreCountedByTheirOccupiedTiles)
{
    const DocumentState empty = core::tests::document({100, 100});
    const MemoryEstimate none(empty, 0.6, kGiB);
    EXPECT_EQ(none.documentBytes, 0);
    EXPECT_EQ(none.bytesPerCanvasPixel, 8);

    // One colour tile and one mask tile on a 256 × 256 canvas: 10 bytes a canvas pixel.
    LayerNode layer = core::tests::pixelLayer();
    DocumentState state = core::tests::document({256, 256}, {layer}, {core::tests::colorGrid(PixelRect(0, 0, 10, 10), {1, 0, 0, 1})});
    state.pixels[layer.id].mask = core::tests::maskGrid(PixelRect(0, 0, 1, 1), 1);
    const MemoryEstimate estimate(state, 0.6, kGiB);
    EXPECT_EQ(estimate.documentBytes, 256.0 * 256 * 10);
    EXPECT_EQ(estimate.bytesPerCanvasPixel, 10);
    EXPECT_EQ(estimate.imageSizeBytes({512, 512}), 10.0 * 512 * 512);
    EXPECT_EQ(estimate.canvasSizeBytes({512, 512}, {256, 256}, false), estimate.documentBytes);
    EXPECT_EQ(estimate.canvasSizeBytes({300, 256}, {256, 256}, true), estimate.documentBytes + 8.0 * 44 * 256);
    // Shrinking with a fill adds nothing and takes nothing away.
    EXPECT_EQ(estimate.canvasSizeBytes({100, 100}, {256, 256}, true), estimate.documentBytes);
}

TEST(MemoryEstimate, StatusAgainstTheBudgetAndThePhysicalMemory)
{
    const MemoryEstimate estimate(0, 8, 1000, 0.5);
    EXPECT_EQ(estimate.status(500), MemoryEstimate::Status::ok);
    EXPECT_EQ(estimate.status(501), MemoryEstimate::Status::overBudget);
    EXPECT_EQ(estimate.status(1000), MemoryEstimate::Status::overBudget);
    EXPECT_EQ(estimate.status(1001), MemoryEstimate::Status::exceedsMemory);
    EXPECT_EQ(estimate.status(kNaN), MemoryEstimate::Status::exceedsMemory);
    EXPECT_EQ(estimate.status(kInfinity), MemoryEstimate::Status::exceedsMemory);
}

TEST(MemoryText, CountsAreWrittenInMultiplesOf1024)
{
    struct Case {
        std::int64_t bytes;
        std::string text;
    };
    const std::vector<Case> cases{{0, "Zero KB"},         {1, "1 byte"},       {512, "512 bytes"},
                                  {1024, "1 KB"},         {13 * 1024, "13 KB"}, {1536 * 1024, "1.5 MB"},
                                  {1048575, "1 MB"},      {std::int64_t(9) << 30, "9 GB"},
                                  {(std::int64_t(9) << 30) + (std::int64_t(1) << 28), "9.25 GB"},
                                  {std::int64_t(1) << 62, "4 EB"}};
    for (const Case& c : cases) EXPECT_EQ(memoryCount(c.bytes), c.text) << c.bytes;
}

TEST(MemoryText, TheLineNamesTheNeedAndWhyItIsTooMuch)
{
    const MemoryEstimate estimate(0, 8, 4 * kGiB, 0.5);
    EXPECT_EQ(memoryText(3 * 1024 * 1024, MemoryEstimate::Status::ok, estimate), "Memory required: about 3 MB");
    EXPECT_EQ(memoryText(3 * double(kGiB), MemoryEstimate::Status::overBudget, estimate),
              "Memory required: about 3 GB – more than the memory budget (2 GB). Editing may become very slow.");
    EXPECT_EQ(memoryText(5 * double(kGiB), MemoryEstimate::Status::exceedsMemory, estimate),
              "Memory required: about 5 GB – more than this computer’s memory. Choose a smaller size.");
}

TEST(MemoryText, CountsThatAreNotNumbersOrNegativeAreWrittenSafely)
{
    // Turning NaN, an infinity or a negative count into an integer would be
    // undefined: they are written as the largest count and as none.
    const MemoryEstimate estimate(0, 8, kGiB, 0.5);
    EXPECT_EQ(memoryText(kNaN, MemoryEstimate::Status::exceedsMemory, estimate).substr(0, 27),
              "Memory required: about 4 EB");
    EXPECT_EQ(memoryText(kInfinity, MemoryEstimate::Status::ok, estimate), "Memory required: about 4 EB");
    EXPECT_EQ(memoryText(1e30, MemoryEstimate::Status::ok, estimate), "Memory required: about 4 EB");
    EXPECT_EQ(memoryText(-kInfinity, MemoryEstimate::Status::ok, estimate), "Memory required: about Zero KB");
    EXPECT_EQ(memoryText(-12, MemoryEstimate::Status::ok, estimate), "Memory required: about Zero KB");
}

} // namespace
} // namespace tavrin::transform
