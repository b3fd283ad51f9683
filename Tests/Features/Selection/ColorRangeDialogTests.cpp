// The Colour Range sheet: its picture box, the eyedroppers, the tolerance
// field and slider, the options, the live preview and, through the command,
// what OK applies to the document.
#include "Features/Selection/UI/ColorRangeDialog.h"

#include "SheetTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

namespace tavrin::selection {
namespace {

using core::PixelRect;
using testing::ShowingRig;
using testing::spinUntil;

/// A sample `width` × `height`: black on the left half, white on the right.
ColorRangeInput halvesInput(std::int64_t width, std::int64_t height, double scale)
{
    ColorRangeInput input;
    input.sample.width = width;
    input.sample.height = height;
    input.sample.scale = scale;
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            const float v = x < width / 2 ? 0.0f : 1.0f;
            input.sample.pixels.push_back({v, v, v, 1.0f});
        }
    input.canvas = core::PixelSize{std::int64_t(std::llround(double(width) / scale)),
                                   std::int64_t(std::llround(double(height) / scale))};
    return input;
}

std::unique_ptr<ColorRangeDialog> rangeSheet(ColorRangeInput input, ColorRangeParameters initial = {})
{
    return std::make_unique<ColorRangeDialog>(std::move(input), std::move(initial),
                                              std::make_shared<ColorRangeReply>());
}

TEST(ColorRangeSheet, ThePictureBoxFitsIn260WithoutEnlarging)
{
    struct Case {
        std::int64_t w, h;
        QSize box;
    };
    const Case cases[] = {{480, 320, {260, 173}}, {320, 480, {173, 260}}, {100, 50, {100, 50}},
                          {300, 10, {260, 9}},    {1000, 1, {260, 1}},    {0, 0, {1, 1}}};
    for (const Case& c : cases) EXPECT_EQ(ColorRangeDialog::previewSize(c.w, c.h), c.box) << c.w << "x" << c.h;
}

TEST(ColorRangeSheet, AClickSamplesThePixelUnderItInCanvasPixels)
{
    ColorRangeInput input = halvesInput(480, 320, 0.25);
    input.sample.pixels[240 + 480 * 160] = {0.25f, 0.5f, 0.75f, 1.0f};
    auto sheet = rangeSheet(std::move(input));
    ASSERT_EQ(sheet->previewBox()->size(), QSize(260, 173));
    sheet->sample(QPointF(130, 86.5));
    ASSERT_EQ(sheet->parameters().samples.size(), 1u);
    const ColorSample& picked = sheet->parameters().samples.front();
    EXPECT_EQ(picked.color, (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(picked.point, (core::PointF{962, 642}));
    EXPECT_FALSE(picked.id.isNull());
    // The right and bottom edges map just outside the sample.
    for (const QPointF edge : {QPointF(260, 50), QPointF(50, 173), QPointF(-1, 10), QPointF(10, -0.5)}) {
        sheet->sample(edge);
        EXPECT_EQ(sheet->parameters().samples.size(), 1u) << edge.x() << "," << edge.y();
    }
}

TEST(ColorRangeSheet, TheEyedroppersDecideWhatAClickDoes)
{
    auto sheet = rangeSheet(halvesInput(100, 50, 1));
    sheet->setPicker(ColorRangePicker::subtract);
    sheet->sample(QPointF(10, 10));
    sheet->sample(QPointF(80, 10));
    EXPECT_EQ(sheet->summaryLabel()->text(), QStringLiteral("0 sampled, 2 subtracted"));
    EXPECT_TRUE(sheet->resetButton()->isEnabled());
    EXPECT_FALSE(sheet->okButton()->isEnabled());

    sheet->pickerButton(ColorRangePicker::add)->click();
    sheet->sample(QPointF(10, 10));
    sheet->sample(QPointF(20, 10));
    EXPECT_EQ(sheet->summaryLabel()->text(), QStringLiteral("2 sampled, 2 subtracted"));
    EXPECT_TRUE(sheet->okButton()->isEnabled());

    sheet->setPicker(ColorRangePicker::replace);
    sheet->sample(QPointF(90, 40));
    EXPECT_EQ(sheet->parameters().samples.size(), 1u);
    EXPECT_TRUE(sheet->parameters().exclusions.empty());

    sheet->resetButton()->click();
    EXPECT_TRUE(sheet->parameters().samples.empty());
    EXPECT_FALSE(sheet->resetButton()->isEnabled());
    EXPECT_EQ(sheet->picker(), ColorRangePicker::replace);
}

TEST(ColorRangeSheet, TheToleranceFieldTakesWholeNumbersWithinTheRange)
{
    struct Case {
        const char* typed;
        std::int64_t tolerance;
    };
    // Each starts from 40.
    const Case cases[] = {{" 12 ", 12}, {"-4", 0}, {"+7", 7}, {"300", 255}, {"12a", 40}, {"", 40},
                          {"   ", 40},  {"1.5", 40}, {"99999999999999999999", 40}};
    for (const Case& c : cases) {
        auto sheet = rangeSheet(halvesInput(10, 10, 1));
        sheet->toleranceField()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(sheet->parameters().options.tolerance, c.tolerance) << c.typed;
        EXPECT_EQ(sheet->toleranceField()->text(), QString::fromUtf8(c.typed)) << "the text stays as typed";
        EXPECT_EQ(sheet->toleranceSlider()->value(), int(c.tolerance)) << c.typed;
    }
    auto sheet = rangeSheet(halvesInput(10, 10, 1));
    sheet->toleranceField()->setText(QStringLiteral("300"));
    sheet->toleranceSlider()->setValue(90);
    EXPECT_EQ(sheet->parameters().options.tolerance, 90);
    EXPECT_EQ(sheet->toleranceField()->text(), QStringLiteral("90"));
}

TEST(ColorRangeSheet, LocalizedOffDisablesTheRangeAndKeepsItsValue)
{
    ColorRangeParameters initial;
    initial.options.localized = true;
    initial.options.range = 37;
    auto sheet = rangeSheet(halvesInput(10, 10, 1), initial);
    EXPECT_TRUE(sheet->rangeRow()->isEnabled());
    sheet->localizedBox()->click();
    EXPECT_FALSE(sheet->rangeRow()->isEnabled());
    EXPECT_EQ(sheet->parameters().options.range, 37);
    EXPECT_EQ(sheet->rangeSlider()->value(), 37);
    sheet->invertBox()->click();
    sheet->modeMenu()->setCurrentIndex(2);
    EXPECT_TRUE(sheet->parameters().options.invert);
    EXPECT_EQ(sheet->parameters().options.mode, SelectionModeOption::subtract);
}

TEST(ColorRangeSheet, ABurstOfChangesRunsOneMatch)
{
    auto sheet = rangeSheet(halvesInput(100, 50, 1));
    ASSERT_TRUE(spinUntil([&] { return sheet->previewIsCurrent(); }));
    EXPECT_EQ(sheet->matchesStarted(), 1);
    for (const char* typed : {"1", "12", "120", "12", "1"}) sheet->toleranceField()->setText(QString::fromUtf8(typed));
    sheet->sample(QPointF(80, 10));
    ASSERT_TRUE(spinUntil([&] { return sheet->previewIsCurrent(); }));
    EXPECT_EQ(sheet->matchesStarted(), 2);
    // Changing only the eyedropper is no change of the parameters.
    sheet->setPicker(ColorRangePicker::add);
    testing::spinFor(120);
    EXPECT_EQ(sheet->matchesStarted(), 2);
}

TEST(ColorRangeSheet, ThePreviewShowsTheMatchInEitherStyle)
{
    auto sheet = rangeSheet(halvesInput(100, 50, 1));
    ASSERT_TRUE(spinUntil([&] { return sheet->previewIsCurrent(); }));
    ASSERT_TRUE(sheet->previewBox()->image());
    EXPECT_EQ(qGray(sheet->previewBox()->image()->pixel(90, 10)), 0) << "no samples select nothing";
    sheet->toleranceField()->setText(QStringLiteral("0"));
    sheet->sample(QPointF(90, 10)); // white
    ASSERT_TRUE(spinUntil([&] { return sheet->previewIsCurrent(); }));
    ASSERT_TRUE(sheet->previewBox()->image());
    QImage grey = *sheet->previewBox()->image();
    EXPECT_EQ(grey.size(), QSize(100, 50));
    EXPECT_EQ(qGray(grey.pixel(90, 10)), 255);
    EXPECT_EQ(qGray(grey.pixel(10, 10)), 0);

    // Without a display image the red mask is white where selected.
    sheet->previewMenu()->setCurrentIndex(1);
    ASSERT_TRUE(spinUntil([&] { return sheet->previewIsCurrent(); }));
    ASSERT_TRUE(sheet->previewBox()->image());
    const QImage red = sheet->previewBox()->image()->convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(red.pixel(90, 10), qRgb(255, 255, 255));
    EXPECT_EQ(red.pixel(10, 10), qRgb(255, 127, 127));
}

TEST(ColorRangeSheet, OKAppliesTheColourRangeAsOneStepAndRemembersTheOptions)
{
    ShowingRig rig({64, 32});
    core::TaskHandle run = rig.start("selection.colorRange");
    ASSERT_TRUE(spinUntil([&] { return rig.showing.sheet<ColorRangeDialog>() != nullptr; }));
    ColorRangeDialog* sheet = rig.showing.sheet<ColorRangeDialog>();
    EXPECT_EQ(sheet->previewBox()->size(), QSize(64, 32));
    // OK is off until a colour is sampled; Return does nothing meanwhile.
    testing::pressSheetKey(sheet->toleranceField(), Qt::Key_Return);
    testing::spinFor(20);
    EXPECT_FALSE(run.isFinished());
    sheet->toleranceField()->setText(QStringLiteral("12"));
    sheet->sample(QPointF(5, 5));
    testing::pressSheetKey(sheet->toleranceField(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return run.isFinished(); }));
    EXPECT_EQ(rig.lastEntry().title, "Color Range");
    EXPECT_EQ(rig.bounds(), PixelRect(0, 0, 64, 32)); // the layer is white throughout
    EXPECT_EQ(rig.settings.get(SelectionSettings::colorRange).tolerance, 12);
}

TEST(ColorRangeSheet, CancelLeavesTheDocumentAndTheSettingsAlone)
{
    ShowingRig rig({64, 32});
    const std::size_t entries = rig.entryCount();
    core::TaskHandle run = rig.start("selection.colorRange");
    ASSERT_TRUE(spinUntil([&] { return rig.showing.sheet<ColorRangeDialog>() != nullptr; }));
    ColorRangeDialog* sheet = rig.showing.sheet<ColorRangeDialog>();
    sheet->toleranceField()->setText(QStringLiteral("12"));
    sheet->sample(QPointF(5, 5));
    testing::pressSheetKey(sheet->previewMenu(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return run.isFinished(); }));
    EXPECT_EQ(rig.entryCount(), entries);
    EXPECT_EQ(rig.settings.get(SelectionSettings::colorRange).tolerance, ColorRangeOptions{}.tolerance);
}

} // namespace
} // namespace tavrin::selection
