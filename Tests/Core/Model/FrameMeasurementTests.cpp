#include "Core/Model/FrameMeasurement.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin::core;

namespace {

FrameContent frameOf(std::int64_t width, std::int64_t height)
{
    FrameContent frame;
    frame.rect = {0, 0, width, height};
    return frame;
}

/// Sets the default locale for the life of the test and puts the old one back.
struct LocaleScope {
    QLocale old;
    explicit LocaleScope(QLocale::Language language, QLocale::Territory territory)
    {
        QLocale::setDefault(QLocale(language, territory));
    }
    ~LocaleScope() { QLocale::setDefault(old); }
};

} // namespace

TEST(FrameMeasurement, SizeTextInEveryUnit)
{
    const LocaleScope english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        std::int64_t width, height;
        std::optional<CanvasInfo> canvas;
        RulerUnit unit;
        std::string expected;
    };
    const CanvasInfo hd({1920, 1080}, ColorProfile::sRGB(), 72);
    const CanvasInfo print({1000, 1000}, ColorProfile::sRGB(), 300);
    const Case cases[] = {
        {1920, 1080, std::nullopt, RulerUnit::pixels, "1,920 × 1,080 px"},
        {960, 1080, hd, RulerUnit::percent, "50 × 100 %"},
        {300, 150, print, RulerUnit::inches, "1 × 0.5 in"},
        // Without a canvas: percent of the frame itself, physical units at 72 dpi.
        {37, 5, std::nullopt, RulerUnit::percent, "100 × 100 %"},
        {144, 36, std::nullopt, RulerUnit::inches, "2 × 0.5 in"},
        {100, 100, print, RulerUnit::millimeters, "8.5 × 8.5 mm"},
        {100, 100, print, RulerUnit::centimeters, "0.85 × 0.85 cm"},
        {100, 100, print, RulerUnit::points, "24 × 24 pt"},
        // A resolution that is not usable counts as 72 dpi.
        {72, 36, CanvasInfo({10, 10}, ColorProfile::sRGB(), 0), RulerUnit::inches, "1 × 0.5 in"},
        {72, 36, CanvasInfo({10, 10}, ColorProfile::sRGB(), std::numeric_limits<double>::quiet_NaN()),
         RulerUnit::inches, "1 × 0.5 in"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameMeasurement::sizeText(frameOf(c.width, c.height), c.canvas, c.unit), c.expected)
            << c.width << "×" << c.height;
}

TEST(FrameMeasurement, FollowsTheLocale)
{
    const LocaleScope german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(FrameMeasurement::sizeText(frameOf(1920, 1080), std::nullopt, RulerUnit::pixels), "1.920 × 1.080 px");
    EXPECT_EQ(FrameMeasurement::sizeText(frameOf(300, 150), CanvasInfo({1000, 1000}, ColorProfile::sRGB(), 300),
                                         RulerUnit::inches),
              "1 × 0,5 in");
}

TEST(FrameMeasurement, SummarySaysWhetherTheFrameIsFilled)
{
    const LocaleScope english(QLocale::English, QLocale::UnitedStates);
    FrameContent frame = frameOf(200, 100);
    EXPECT_EQ(FrameMeasurement::accessibilitySummary(frame, std::nullopt, RulerUnit::pixels),
              "Placeholder frame, 200 × 100 px, empty");
    frame.sourceID = SourceID::make();
    EXPECT_EQ(FrameMeasurement::accessibilitySummary(frame, std::nullopt, RulerUnit::pixels),
              "Placeholder frame, 200 × 100 px, empty");
    frame.sourceName = "Portrait.png";
    EXPECT_EQ(FrameMeasurement::accessibilitySummary(frame, std::nullopt, RulerUnit::pixels),
              "Placeholder frame, 200 × 100 px, filled with Portrait.png");
}
