#include "Core/Model/RulerUnit.h"
#include "Core/Support/Json.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin::core;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct LocaleScope {
    explicit LocaleScope(const QLocale& locale) : saved(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved); }
    QLocale saved;
};
} // namespace

TEST(RulerUnit, PixelsPerUnitWithFallbacks)
{
    struct Case { RulerUnit unit; double dpi, extent, expected; };
    const Case cases[] = {
        {RulerUnit::pixels, 300, 100, 1},
        {RulerUnit::inches, 300, 0, 300},
        {RulerUnit::centimeters, 254, 0, 100},
        {RulerUnit::millimeters, 254, 0, 10},
        {RulerUnit::points, 144, 0, 2},
        {RulerUnit::inches, 0, 0, 72},
        {RulerUnit::inches, -5, 0, 72},
        {RulerUnit::inches, kNaN, 0, 72},
        {RulerUnit::inches, kInf, 0, 72},
        {RulerUnit::percent, 72, 1920, 19.2},
        {RulerUnit::percent, 72, 0, 0.01},
        {RulerUnit::percent, 72, 1, 0.01},
        {RulerUnit::percent, 72, kNaN, 0.01},
        {RulerUnit::percent, 72, kInf, 1},
        {RulerUnit::inches, 1e-320, 0, 1e-320},
        {RulerUnit::points, 5e-324, 0, 1},  // underflows to 0
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(pixelsPerUnit(c.unit, c.dpi, c.extent), c.expected) << rawValue(c.unit) << " " << c.dpi << " " << c.extent;
    EXPECT_DOUBLE_EQ(pixelsFromValue(RulerUnit::inches, 2, 300, 0), 600);
    EXPECT_DOUBLE_EQ(valueFromPixels(RulerUnit::inches, 150, 300, 0), 0.5);
}

TEST(RulerUnit, FormatUsesDigitsAbbreviationAndTheCurrentLocale)
{
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(format(RulerUnit::centimeters, 340.157, 72, 0), "12.00 cm");
    EXPECT_EQ(format(RulerUnit::percent, 960, 72, 1920), "50 %");
    EXPECT_EQ(format(RulerUnit::millimeters, 72, 72, 0), "25.4 mm");
    EXPECT_EQ(format(RulerUnit::pixels, 1234.4, 72, 0), "1,234 px");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(format(RulerUnit::inches, 108, 72, 0), "1,50 in");
}

TEST(RulerUnit, RawValuesAndCodedForm)
{
    ASSERT_EQ(allRulerUnits.size(), 6u);
    for (auto unit : allRulerUnits) {
        EXPECT_EQ(rulerUnitFromRawValue(rawValue(unit)), unit);
        EXPECT_EQ(Json(unit).get<RulerUnit>(), unit);
    }
    EXPECT_EQ(Json(RulerUnit::centimeters), "centimeters");
    EXPECT_FALSE(rulerUnitFromRawValue("Pixels"));
    EXPECT_THROW(Json("feet").get<RulerUnit>(), DecodingError);
    EXPECT_THROW(Json(1).get<RulerUnit>(), DecodingError);
    EXPECT_EQ(title(RulerUnit::millimeters).key(), "ruler.unit.millimeters");
    EXPECT_EQ(step(RulerUnit::millimeters), 0.5);
    EXPECT_EQ(fractionDigits(RulerUnit::points), 2);
}

TEST(RulerScale, MajorStepAndMinorTicksByZoom)
{
    struct Case { RulerUnit unit; double dpi, ppp, major; int minor; double minorPixels; };
    const Case cases[] = {
        {RulerUnit::pixels, 72, 1, 100, 10, 10},
        {RulerUnit::pixels, 72, 8, 10, 10, 1},
        {RulerUnit::pixels, 72, 32, 2, 4, 0.5},
        {RulerUnit::pixels, 72, 0.25, 500, 5, 100},
        {RulerUnit::inches, 300, 1, 0.5, 5, 30},
        {RulerUnit::pixels, 72, 0, 100, 10, 10},
        {RulerUnit::pixels, 72, kNaN, 100, 10, 10},
        {RulerUnit::pixels, 72, 1000, 1, 10, 0.1},
        {RulerUnit::percent, 72, 5e-324, 1, 1, 0.01},  // minor spacing far below 4 points
    };
    for (const auto& c : cases) {
        RulerScale scale(c.unit, c.dpi, 0, c.ppp);
        EXPECT_DOUBLE_EQ(scale.majorStepInUnits, c.major) << rawValue(c.unit) << " at " << c.ppp;
        EXPECT_EQ(scale.minorTicks, c.minor) << rawValue(c.unit) << " at " << c.ppp;
        EXPECT_DOUBLE_EQ(scale.minorStepInPixels(), c.minorPixels) << rawValue(c.unit) << " at " << c.ppp;
    }
    EXPECT_EQ(RulerScale(RulerUnit::pixels, 72, 0, -3).pointsPerPixel, 1);
    EXPECT_EQ(RulerScale(RulerUnit::inches, 0, 0, 1), RulerScale(RulerUnit::inches, 72, 0, 1));
}

TEST(RulerScale, LabelsSnapToTheMajorStepWithoutNegativeZero)
{
    RulerScale pixels(RulerUnit::pixels, 72, 0, 1);
    EXPECT_EQ(pixels.labelFormat(0).format, "%.0f");
    EXPECT_EQ(pixels.label(260), "300");
    EXPECT_EQ(pixels.label(-20), "0");
    EXPECT_FALSE(std::signbit(pixels.labelFormat(-20).argument));

    RulerScale inches(RulerUnit::inches, 300, 0, 1);
    EXPECT_EQ(inches.labelFormat(160), (RulerScale::LabelFormat{"%.1f", 0.5}));
    EXPECT_EQ(inches.label(160), "0.5");
    EXPECT_EQ(inches.label(-40), "0.0");

    RulerScale tiny(RulerUnit::inches, 72, 0, 1e6);
    EXPECT_EQ(tiny.labelFormat(0).format, "%.4f");
    LocaleScope german(QLocale(QLocale::German));
    EXPECT_EQ(inches.label(160), "0.5") << "labels ignore the locale";
}

TEST(RulerScale, TicksAreMultiplesOfTheMinorStepFromTheOrigin)
{
    RulerScale scale(RulerUnit::pixels, 72, 0, 1);  // major 100, minor 10
    auto ticks = scale.ticks(-15, 25, 100);
    std::vector<RulerScale::Tick> expected{{-10, false}, {0, true}, {10, false}, {20, false}};
    EXPECT_EQ(ticks, expected);
    EXPECT_EQ(scale.ticks(0, 1000, 3).size(), 3u);
    EXPECT_TRUE(scale.ticks(0, 1000, 0).empty());
    EXPECT_TRUE(scale.ticks(5, 5, 10).empty());
    EXPECT_TRUE(scale.ticks(10, 5, 10).empty());
    EXPECT_TRUE(scale.ticks(kNaN, 5, 10).empty());
    EXPECT_TRUE(scale.ticks(0, kInf, 10).empty());
    EXPECT_TRUE(scale.ticks(1e300, 1e300 * 1.0000001, 10).size() <= 10);
}
