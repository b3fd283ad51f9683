// The preview pictures of a colour range match, and the small value types of
// the channel lists and the colour range sheet.
#include "Features/Selection/UI/ColorRangePreviewImage.h"

#include "Features/Selection/Editing/SelectionServices.h"
#include "Features/Selection/Model/ColorRangeModel.h"

#include <gtest/gtest.h>

#include <QColor>

namespace tavrin::selection {
namespace {

using ColorRangePreviewImage::grayscale;
using ColorRangePreviewImage::redMask;

QImage previewBase(const std::vector<QColor>& colors)
{
    QImage base(int(colors.size()), 1, QImage::Format_RGB32);
    for (int x = 0; x < base.width(); ++x) base.setPixelColor(x, 0, colors[std::size_t(x)]);
    return base;
}

TEST(ColorRangePreviewImage, RedMaskTintsOnlyUnselectedPixels)
{
    const QImage base = previewBase({Qt::white, QColor(10, 200, 30), Qt::black, QColor(10, 200, 30)});
    const std::optional<QImage> picture = redMask(&base, {0, 0, 0, 1}, 4, 1);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(4, 1));
    const QRgb expected[] = {qRgb(255, 127, 127), qRgb(133, 100, 15), qRgb(128, 0, 0), qRgb(10, 200, 30)};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(picture->pixel(x, 0) | 0xff000000u, expected[x]) << x;

    // No base: white, tinted where unselected.
    const std::optional<QImage> plain = redMask(nullptr, {255, 0}, 2, 1);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->pixel(0, 0) | 0xff000000u, qRgb(255, 255, 255));
    EXPECT_EQ(plain->pixel(1, 0) | 0xff000000u, qRgb(255, 127, 127));
}

TEST(ColorRangePreviewImage, ABaseOfAnotherSizeIsStretchedOverThePicture)
{
    QImage base(1, 1, QImage::Format_RGB32);
    base.fill(QColor(10, 200, 30));
    const std::optional<QImage> picture = redMask(&base, std::vector<std::uint8_t>(6, 255), 3, 2);
    ASSERT_TRUE(picture);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(picture->pixel(x, y) | 0xff000000u, qRgb(10, 200, 30));
}

TEST(ColorRangePreviewImage, GrayscaleIsStrictlyTwoValuedTopRowFirst)
{
    const std::optional<QImage> picture = grayscale({1, 0, 0, 255, 0, 128}, 3, 2);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(3, 2));
    const int expected[] = {255, 0, 0, 255, 0, 255};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(qGray(picture->pixel(i % 3, i / 3)), expected[i]) << i;
}

TEST(ColorRangePreviewImage, SizesThatDoNotFitTheMatchGiveNoPicture)
{
    struct Case {
        std::size_t bytes;
        std::int64_t width, height;
    };
    const QImage base = previewBase({Qt::white});
    const Case cases[] = {{0, 0, 0}, {4, 0, 4}, {4, 4, 0}, {5, 2, 3}, {0, 2, 3}, {6, -2, -3}};
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> match(c.bytes, 255);
        EXPECT_FALSE(grayscale(match, c.width, c.height)) << c.bytes << " " << c.width;
        EXPECT_FALSE(redMask(&base, match, c.width, c.height)) << c.bytes << " " << c.width;
    }
}

TEST(ChannelOperation, OnlyTheFourExactRawValuesMakeAnOperation)
{
    EXPECT_EQ(channelOperation("intersect"), ChannelOperation::intersect);
    for (const char* raw : {"Intersect", "ADD", "new", "", "replace "}) EXPECT_FALSE(channelOperation(raw)) << raw;
    for (const ChannelOperation op : allChannelOperations) EXPECT_EQ(channelOperation(rawValue(op)), op);
    EXPECT_EQ(title(ChannelOperation::subtract).englishDefault(), "Subtract from Channel");
    EXPECT_EQ(allChannelOperations.front(), ChannelOperation::replace);
}

TEST(ChannelOperation, EntriesAreEqualOnlyWithTheSameIdAndName)
{
    const QUuid id = QUuid::createUuid();
    EXPECT_NE((ChannelEntry{id, "Sky"}), (ChannelEntry{id, "Sea"}));
    EXPECT_NE((ChannelEntry{id, "Sky"}), (ChannelEntry{QUuid::createUuid(), "Sky"}));
    EXPECT_EQ((ChannelEntry{id, "Sky"}), (ChannelEntry{id, "Sky"}));
}

TEST(ChannelOperation, ColourRangePickersAreIdentifiedByTheirRawValues)
{
    for (const ColorRangePicker picker : allColorRangePickers)
        EXPECT_EQ(colorRangePicker(rawValue(picker)), picker);
    EXPECT_FALSE(colorRangePicker("Replace"));
    EXPECT_EQ(title(ColorRangePicker::replace).englishDefault(), "Eyedropper");
}

} // namespace
} // namespace tavrin::selection
