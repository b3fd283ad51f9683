#include "Core/Actions/RecordedNewDocument.h"
#include "Core/Color/ColorSpace.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

using namespace tavrin::core;

TEST(RecordedNewDocument, OptionalKeysAndCanvas)
{
    const RecordedNewDocument read = json::parse(R"({"size":{"width":640,"height":480},"dpi":300,"fill":"white","extra":1})")
                                         .get<RecordedNewDocument>();
    EXPECT_FALSE(read.name);
    EXPECT_FALSE(read.profile);
    EXPECT_EQ(read.canvas(), CanvasInfo(PixelSize{640, 480}, ColorProfile::sRGB(), 300));
    EXPECT_EQ(json::dump(Json(read)), R"({"dpi":300,"fill":"white","size":{"height":480,"width":640}})");

    const RecordedNewDocument full(PixelSize{10, 20}, 72.5, RecordedNewDocument::Fill::transparent, "Poster",
                                   ColorProfile::displayP3());
    EXPECT_EQ(json::parse(json::dump(Json(full))).get<RecordedNewDocument>(), full);
    EXPECT_EQ(full.canvas().profile, ColorProfile::displayP3());
}

TEST(RecordedNewDocument, FillGivesTheStartingColour)
{
    ColorState colors;
    const RGBAColor background(0.2f, 0.3f, 0.4f, 1);
    colors.setBackground(background);
    RecordedNewDocument doc(PixelSize{1, 1}, 72, RecordedNewDocument::Fill::white);
    EXPECT_EQ(doc.background(colors), RGBAColor(1, 1, 1, 1));
    doc.fill = RecordedNewDocument::Fill::backgroundColor;
    EXPECT_EQ(doc.background(colors), background);
    // The colour current when the step plays, not when it was recorded.
    colors.setBackground(RGBAColor(0, 0, 0, 1));
    EXPECT_EQ(doc.background(colors), RGBAColor(0, 0, 0, 1));
    doc.fill = RecordedNewDocument::Fill::transparent;
    EXPECT_EQ(doc.background(colors), std::nullopt);
    EXPECT_EQ(newDocumentFillFromRawValue("black"), std::nullopt);
}

TEST(RecordedNewDocument, ReadingRefusesMalformedValues)
{
    for (const char* text : {
             R"({"size":{"width":1,"height":1},"dpi":72,"fill":"black"})",
             R"({"size":{"width":1.5,"height":1},"dpi":72,"fill":"white"})",
             R"({"size":{"width":1e300,"height":1},"dpi":72,"fill":"white"})",
             R"({"dpi":72,"fill":"white"})",
             R"({"size":{"width":1,"height":1},"fill":"white"})",
             R"({"size":{"width":1,"height":1},"dpi":72})",
             R"({"size":{"width":1,"height":1},"dpi":72,"fill":"white","profile":{"sRGB":{},"displayP3":{}}})",
         })
        EXPECT_THROW(json::parse(text).get<RecordedNewDocument>(), DecodingError) << text;
}

TEST(RecordedNewDocument, EqualityTellsProfilesApart)
{
    const RecordedNewDocument plain(PixelSize{1, 1}, 72, RecordedNewDocument::Fill::white);
    RecordedNewDocument explicitSRGB = plain;
    explicitSRGB.profile = ColorProfile::sRGB();
    EXPECT_NE(plain, explicitSRGB);
    EXPECT_EQ(plain.canvas(), explicitSRGB.canvas());
    RecordedNewDocument iccA = plain, iccB = plain;
    iccA.profile = ColorProfile::icc({1, 2, 3});
    iccB.profile = ColorProfile::icc({1, 2, 4});
    EXPECT_NE(iccA, iccB);
}

TEST(ColorProfileAdobeRGB, IsAStableUsableProfileNamedAdobeRGB)
{
    const auto profile = ColorProfile::adobeRGB1998();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->kind(), ColorProfile::Kind::icc);
    EXPECT_EQ(profile->iccData(), ColorProfile::adobeRGB1998()->iccData());
    EXPECT_TRUE(ColorSpace::fromICC(profile->iccData()));
    EXPECT_EQ(profile->displayName(), "Adobe RGB (1998)");
}
