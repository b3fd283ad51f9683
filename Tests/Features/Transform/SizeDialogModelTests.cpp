// The Image Size and Canvas Size sheet models and their recorded steps.
#include "Features/Transform/Dialogs/SizeDialogModels.h"
#include "Features/Transform/Operations/TransformTarget.h"

#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace tavrin::transform::tests {
namespace {

using core::PixelSize;
using Status = TransformLimits::MemoryEstimate::Status;

constexpr std::uint64_t kDialogMemory = std::uint64_t(16) << 30;

bool isInvalidSize(const std::exception_ptr& error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const TransformError& e) {
        return e == TransformError::invalidSize();
    } catch (...) {
    }
    return false;
}

core::CanvasInfo canvasOf(PixelSize size) { return core::CanvasInfo(size, {}, 72); }

TEST(ImageSizeModel, PercentAndLinkedFields)
{
    ImageSizeModel model({1000, 500}, 72, core::Interpolation::bicubic, std::nullopt, kDialogMemory);
    model.setUnit(SizeUnit::percent);
    EXPECT_DOUBLE_EQ(model.width(), 100);
    EXPECT_DOUBLE_EQ(model.height(), 100);
    model.setUnit(SizeUnit::pixels);
    EXPECT_DOUBLE_EQ(model.width(), 1000);
    model.setWidth(333);
    EXPECT_DOUBLE_EQ(model.height(), 166.5);
    EXPECT_EQ(model.targetSize(), (PixelSize{333, 167}));
    EXPECT_TRUE(model.isValid());

    model.proportional = false;
    model.setWidth(400);
    EXPECT_DOUBLE_EQ(model.height(), 166.5);

    // 0.01 % of 1000 pixels is 0.1 pixel: no size.
    model.setUnit(SizeUnit::percent);
    model.setWidth(0.01);
    EXPECT_FALSE(model.targetSize());
    EXPECT_TRUE(isInvalidSize(model.validationError()));
    EXPECT_FALSE(model.isValid());
}

TEST(ImageSizeModel, AWideDocumentOpensInvalidAndResolutionIsClamped)
{
    ImageSizeModel wide({100000, 10}, std::nan(""), core::Interpolation::lanczos, std::nullopt, kDialogMemory);
    EXPECT_TRUE(isInvalidSize(wide.validationError()));
    EXPECT_EQ(wide.resolution(), 72);
    wide.setUnit(SizeUnit::percent);
    EXPECT_DOUBLE_EQ(wide.widthRange().upper, 65.536);
    ImageSizeModel model({10, 10}, std::numeric_limits<double>::infinity(), core::Interpolation::bicubic,
                         std::nullopt, kDialogMemory);
    EXPECT_EQ(model.resolution(), 1000000);
    model.setResolution(0.5);
    EXPECT_EQ(model.resolution(), 1);
    model.setResolution(std::nan(""));
    EXPECT_EQ(model.resolution(), 1);
}

TEST(SizeDialogMemory, OverBudgetWarnsAndOverPhysicalMemoryRefuses)
{
    // 16 GiB of memory, of which 0.6 (about 10.3 GB) is the budget; a heavy
    // document of a million bytes a canvas pixel.
    const std::uint64_t physical = std::uint64_t(16) << 30;
    const TransformLimits::MemoryEstimate heavy(1e10, 1e6, physical, 0.6);
    ImageSizeModel model({100, 100}, 72, core::Interpolation::bicubic, heavy, physical);
    EXPECT_EQ(model.memoryStatus(), Status::ok);
    model.setWidth(110);  // 1.21e10 bytes
    EXPECT_EQ(model.memoryStatus(), Status::overBudget);
    EXPECT_EQ(memoryLineTone(model.memoryStatus()), MemoryLineTone::orange);
    EXPECT_TRUE(model.isValid());
    model.setWidth(140);  // 1.96e10 bytes
    EXPECT_EQ(model.memoryStatus(), Status::exceedsMemory);
    EXPECT_EQ(memoryLineTone(model.memoryStatus()), MemoryLineTone::red);
    EXPECT_FALSE(model.isValid());
    EXPECT_EQ(memoryLineTone(Status::ok), MemoryLineTone::secondary);

    CanvasSizeModel canvas({100, 100}, TransformLimits::MemoryEstimate(1e10, 8, physical, 0.6), physical);
    canvas.width = 10000;
    canvas.height = 10000;
    EXPECT_DOUBLE_EQ(*canvas.estimatedBytes(), 1e10);
    EXPECT_EQ(canvas.memoryStatus(), Status::ok);
    canvas.fill = CanvasSizeModel::FillChoice::white;
    EXPECT_DOUBLE_EQ(*canvas.estimatedBytes(), 1e10 + (1e8 - 1e4) * 8);
    EXPECT_EQ(canvas.memoryStatus(), Status::overBudget);
    EXPECT_TRUE(canvas.isValid());
    CanvasSizeModel full({100, 100}, TransformLimits::MemoryEstimate(1.7e10, 8, physical, 0.6), physical);
    full.fill = CanvasSizeModel::FillChoice::gray;
    full.width = 10000;
    full.height = 10000;
    EXPECT_EQ(full.memoryStatus(), Status::exceedsMemory);
    EXPECT_FALSE(full.isValid());
}

TEST(RecordedImageSize, FitBoxesScalesAndRefusedValues)
{
    RecordedImageSize fit;
    fit.fitWidth = 800;
    fit.fitHeight = 800;
    EXPECT_EQ(fit.size(canvasOf({1600, 1200})), (PixelSize{800, 600}));
    fit.fitHeight.reset();
    fit.scaleX = 0.5;
    fit.scaleY = 0.25;
    EXPECT_EQ(fit.size(canvasOf({1600, 1200})), (PixelSize{800, 300}));
    RecordedImageSize tiny;
    tiny.scaleX = 0.0001;
    EXPECT_EQ(tiny.size(canvasOf({1000, 10})).width, 1);

    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {0.0, -2.0, inf, std::nan("")}) {
        RecordedImageSize record;
        record.scaleX = bad;
        EXPECT_THROW(record.size(canvasOf({100, 100})), TransformError) << bad;
    }
    RecordedImageSize zeroBox;
    zeroBox.fitWidth = 0;
    zeroBox.fitHeight = 800;
    EXPECT_THROW(zeroBox.size(canvasOf({100, 100})), TransformError);
    RecordedImageSize huge;
    huge.scaleX = 1e300;
    EXPECT_THROW(huge.size(canvasOf({100, 100})), TransformError);
}

TEST(RecordedImageSize, JsonRoundTripAndRequiredKeys)
{
    RecordedImageSize record;
    record.scaleX = 2;
    record.dpi = 300;
    record.interpolation = "lanczos";
    const core::Json j = record;
    EXPECT_FALSE(j.contains("fitWidth"));
    EXPECT_EQ(j.get<RecordedImageSize>(), record);
    const core::Json withNull = core::Json::parse(
        R"({"scaleX":1,"scaleY":1,"dpi":72,"interpolation":"bicubic","fitWidth":null,"extra":1})");
    EXPECT_FALSE(withNull.get<RecordedImageSize>().fitWidth);
    const core::Json noDpi = core::Json::parse(R"({"scaleX":1,"scaleY":1,"interpolation":"bicubic"})");
    EXPECT_ANY_THROW((void)noDpi.get<RecordedImageSize>());
}

TEST(CanvasSizeModel, FieldsKeepTheirSizeAcrossUnitsAndModes)
{
    CanvasSizeModel model({800, 600}, std::nullopt, kDialogMemory);
    EXPECT_EQ(model.targetSize(), (PixelSize{800, 600}));
    EXPECT_EQ(model.anchorIndex, 4);
    model.width = 1000;
    model.setUnit(SizeUnit::percent);
    EXPECT_DOUBLE_EQ(model.width, 125);
    EXPECT_DOUBLE_EQ(model.widthRange().lower, 0.125);
    EXPECT_DOUBLE_EQ(model.widthRange().upper, 8192);
    model.setRelative(true);
    EXPECT_NEAR(model.width, 25, 1e-9);
    EXPECT_NEAR(model.widthRange().lower, -99.875, 1e-9);
    model.setUnit(SizeUnit::pixels);
    EXPECT_NEAR(model.width, 200, 1e-9);
    EXPECT_EQ(model.widthRange(), (FieldRange{-799, 64736}));
    EXPECT_EQ(model.targetSize(), (PixelSize{1000, 600}));

    model.setRelative(false);
    struct Case {
        double width;
        std::optional<std::int64_t> target;
    };
    for (const Case& c : std::vector<Case>{{100.5, 101}, {0.4, std::nullopt}, {65536, 65536}, {65536.5, std::nullopt}}) {
        model.width = c.width;
        const auto target = model.targetSize();
        EXPECT_EQ(target ? std::optional(target->width) : std::nullopt, c.target) << c.width;
    }
    model.width = 0.4;
    EXPECT_TRUE(isInvalidSize(model.validationError()));
    EXPECT_EQ(CanvasSizeModel::anchorPoint(0), (core::UnitPoint{0, 0}));
    EXPECT_EQ(CanvasSizeModel::anchorPoint(5), (core::UnitPoint{1, 0.5}));
}

TEST(RecordedCanvasSize, SizesAndFillsOnAnotherCanvas)
{
    RecordedCanvasSize step;
    step.scaleX = 1000.0 / 800;
    step.scaleY = 1;
    EXPECT_EQ(step.size(canvasOf({400, 300})), (PixelSize{500, 300}));

    RecordedCanvasSize percent;
    percent.width = 10;
    percent.widthUnit = "percent";
    percent.isRelative = true;
    EXPECT_EQ(percent.size(canvasOf({400, 300})).width, 440);
    EXPECT_EQ(percent.size(canvasOf({400, 300})).height, 300);
    RecordedCanvasSize odd;
    odd.width = 120;
    odd.widthUnit = "furlongs";
    EXPECT_EQ(odd.size(canvasOf({400, 300})).width, 120);
    RecordedCanvasSize far;
    far.width = 2000000;
    EXPECT_EQ(far.size(canvasOf({400, 300})).width, 1200000);

    const core::RGBAColor background(0.2f, 0.3f, 0.4f, 1);
    RecordedCanvasSize fill = core::Json::parse(R"({"scaleX":1,"scaleY":1,"anchorX":0.5,"anchorY":0.5,"fill":"color"})");
    EXPECT_FALSE(fill.isRelative);
    EXPECT_EQ(fill.extensionFill(background), TransformOps::ExtensionFill::colored(core::RGBAColor::white));
    fill.fill = "foreground";
    EXPECT_EQ(fill.extensionFill(background), TransformOps::ExtensionFill::transparent());
    fill.fill = "background";
    EXPECT_EQ(fill.extensionFill(background), TransformOps::ExtensionFill::colored(background));

    fill.fillColor = core::RGBAColor(1, 0, 0, 1);
    const core::Json j = fill;
    EXPECT_FALSE(j.contains("width"));
    EXPECT_EQ(j.get<RecordedCanvasSize>(), fill);
}

TEST(FirstFieldFocus, TheHighestRowThenTheLeftmostField)
{
    // Tops 2 points apart are one row: the left one wins.
    EXPECT_EQ(firstFieldIndex({QRectF(100, 10, 90, 20), QRectF(20, 12, 90, 20)}), 1u);
    // 2.5 points apart: the higher one wins even though it lies to the right.
    EXPECT_EQ(firstFieldIndex({QRectF(20, 12.5, 90, 20), QRectF(100, 10, 90, 20)}), 1u);
    EXPECT_EQ(firstFieldIndex({QRectF(20, 10, 90, 20), QRectF(20, 10, 90, 20)}), 0u);
    EXPECT_FALSE(firstFieldIndex({}));
}

} // namespace
} // namespace tavrin::transform::tests
