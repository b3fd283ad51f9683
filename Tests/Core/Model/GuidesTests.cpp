#include "Core/Model/Guides.h"
#include "Core/Support/Json.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <limits>

using namespace tavrin::core;

namespace {
const QUuid kID("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
}

TEST(Guide, LimitsIncludeTheMaximumCoordinate)
{
    struct Case { double position; bool within; };
    for (auto c : {Case{1200000, true}, Case{-1200000, true}, Case{1200000.5, false},
                   Case{std::numeric_limits<double>::infinity(), false}, Case{std::nan(""), false}})
        EXPECT_EQ(Guide(kID, GuideAxis::vertical, c.position).isWithinLimits(), c.within) << c.position;
}

TEST(Guide, PlainDescriptionRoundsHalvesAwayFromZero)
{
    EXPECT_EQ(Guide(kID, GuideAxis::vertical, 120).accessibilityDescription(), "Guide, vertical, 120 px");
    EXPECT_EQ(Guide(kID, GuideAxis::horizontal, 10.5).accessibilityDescription(), "Guide, horizontal, 11 px");
    EXPECT_EQ(Guide(kID, GuideAxis::horizontal, -2.5).accessibilityDescription(), "Guide, horizontal, -3 px");
    EXPECT_EQ(Guide(kID, GuideAxis::horizontal, 1e300).accessibilityDescription(),
              "Guide, horizontal, 9223372036854775807 px");
}

TEST(Guide, DescriptionInUnitUsesTheExtentOfTheAxis)
{
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    CanvasInfo canvas({1920, 1080}, ColorProfile::sRGB(), 72);
    EXPECT_EQ(Guide(kID, GuideAxis::vertical, 960).accessibilityDescription(RulerUnit::percent, canvas), "Guide, vertical, 50 %");
    EXPECT_EQ(Guide(kID, GuideAxis::horizontal, 540).accessibilityDescription(RulerUnit::percent, canvas), "Guide, horizontal, 50 %");
    EXPECT_EQ(Guide(kID, GuideAxis::vertical, 70.866).accessibilityDescription(RulerUnit::centimeters, canvas),
              "Guide, vertical, 2.50 cm");
    EXPECT_EQ(Guide(kID, GuideAxis::vertical, 120).accessibilityDescription(RulerUnit::pixels, canvas),
              "Guide, vertical, 120 px");
    QLocale::setDefault(saved);
}

TEST(Guide, CodedFormRoundTripsAndRefusesBadKeys)
{
    Guide guide(kID, GuideAxis::horizontal, 12.25);
    Json j = guide;
    EXPECT_EQ(j, (Json{{"id", "6F9619FF-8B86-D011-B42D-00C04FC964FF"}, {"axis", "horizontal"}, {"position", 12.25}}));
    EXPECT_EQ(j.get<Guide>(), guide);
    for (auto key : {"id", "axis", "position"}) {
        Json missing = j;
        missing.erase(key);
        EXPECT_THROW(missing.get<Guide>(), DecodingError) << key;
    }
    struct Case { const char* key; Json value; };
    for (const auto& c : {Case{"axis", "diagonal"}, Case{"axis", "Vertical"}, Case{"id", "not-a-uuid"},
                          Case{"position", "1"}}) {
        Json bad = j;
        bad[c.key] = c.value;
        EXPECT_THROW(bad.get<Guide>(), DecodingError) << c.key;
    }
}

TEST(Guide, GuidesDifferingOnlyInIdAreNotEqual)
{
    EXPECT_NE(Guide(kID, GuideAxis::vertical, 5), Guide(QUuid::createUuid(), GuideAxis::vertical, 5));
    EXPECT_EQ(allGuideAxes[0], GuideAxis::horizontal);
    EXPECT_EQ(tavrin::core::title(GuideAxis::vertical).key(), "guide.axis.vertical");
}

TEST(GuideLimits, NamesAreCutToTheirFirst255Characters)
{
    std::string a255(255, 'a');
    EXPECT_EQ(GuideLimits::sanitizedName(a255), a255);
    EXPECT_EQ(GuideLimits::sanitizedName(a255 + "b"), a255);
    std::string emoji, emoji255;
    for (int i = 0; i < 300; ++i) {
        emoji += "\xF0\x9F\x98\x80";           // one code point
        if (i < 255) emoji255 += "\xF0\x9F\x98\x80";
    }
    EXPECT_EQ(GuideLimits::sanitizedName(emoji), emoji255);
    std::string flags;  // each flag is two code points, one character
    for (int i = 0; i < 200; ++i) flags += "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    EXPECT_EQ(GuideLimits::sanitizedName(flags), flags);
    EXPECT_EQ(GuideLimits::sanitizedName(""), "");
    EXPECT_EQ(GuideLimits::sanitizedName("  x  "), "  x  ");
}

TEST(SavedSelection, SelectionCarriesMaskAndBounds)
{
    SavedSelection saved(kID, "Saved", TileGrid::mask(1), PixelRect(1, 2, 3, 4));
    auto selection = saved.selection();
    EXPECT_EQ(selection.bounds, PixelRect(1, 2, 3, 4));
    EXPECT_EQ(selection.mask.fill()[0], 1.0f);
    EXPECT_EQ(selection.mask.format(), TileFormat::r16Float);
}

TEST(SelectionMode, ValuesCombinePerPixel)
{
    EXPECT_FLOAT_EQ(combined(SelectionMode::add, 0.6f, 0.3f), 0.6f);
    EXPECT_FLOAT_EQ(combined(SelectionMode::subtract, 0.6f, 0.3f), 0.6f);
    EXPECT_FLOAT_EQ(combined(SelectionMode::intersect, 0.6f, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(combined(SelectionMode::replace, 0.6f, 0.3f), 0.3f);
    for (float s : {0.0f, 0.4f, 1.0f}) EXPECT_EQ(combined(SelectionMode::subtract, s, 1), 0) << s;
}
