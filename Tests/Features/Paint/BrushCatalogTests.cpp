// The brush catalogue over a scratch brush library, the texts shown for a
// tip, and the sample stroke preview (written to test-output/ for a look).
#include "Core/Painting/BrushLibrary.h"
#include "Core/Support/Json.h"
#include "Features/Paint/Model/BrushSelection.h"
#include "Features/Paint/Model/TemplateImage.h"
#include "Features/Paint/UI/BrushStrokePreview.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tavrin::paint {
namespace {

namespace fs = std::filesystem;
using core::BrushLibrary::ImportedTip;

std::shared_ptr<const core::BrushTipMask> brushDiscMask(std::int64_t side)
{
    std::vector<std::uint8_t> coverage(std::size_t(side * side));
    const double r = double(side) / 2;
    for (std::int64_t y = 0; y < side; ++y)
        for (std::int64_t x = 0; x < side; ++x) {
            const double d = std::hypot(double(x) + 0.5 - r, double(y) + 0.5 - r) / r;
            coverage[std::size_t(y * side + x)] = d < 1 ? std::uint8_t(255 * (1 - d * d)) : 0;
        }
    return core::BrushTipMask::make(side, side, coverage, core::uuidString(core::Uuid::random()));
}

ImportedTip brushImported(const std::string& name, std::shared_ptr<const core::BrushTipMask> mask)
{
    ImportedTip t;
    t.name = name;
    t.mask = std::move(mask);
    t.diameter = 20;
    return t;
}

class BrushCatalogFolder : public ::testing::Test {
protected:
    BrushCatalogFolder() : root_(fs::path(dir_.path().toStdString()) / "Pinsel") { core::BrushLibrary::clearMaskCache(); }
    const fs::path& root() const { return root_; }

private:
    QTemporaryDir dir_;
    fs::path root_;
};

TEST_F(BrushCatalogFolder, MasksResolveOnlyAfterReloadAndThroughTheNamedGroup)
{
    const core::BrushGroup first = core::BrushLibrary::importSet("First", {brushImported("Disc", brushDiscMask(16))}, root());
    // A second group holding a tip with the same id: the first group in list order wins.
    core::BrushGroup second(core::Uuid::random(), "Second", first.tips, first.order + 1, false);
    core::BrushLibrary::write(second, {{first.tips[0].id, brushDiscMask(9)}}, root());

    BrushCatalog catalog(root());
    const BrushTipSelection chosen{first.id, first.tips[0].id};
    EXPECT_EQ(catalog.mask(chosen), nullptr);
    EXPECT_EQ(catalog.mask(first.tips[0].id), nullptr);

    catalog.reload();
    EXPECT_TRUE(catalog.isLoaded().get());
    ASSERT_EQ(catalog.groups().get().size(), 2u);
    ASSERT_NE(catalog.mask(chosen), nullptr);
    EXPECT_EQ(catalog.mask(chosen)->width(), 16);
    EXPECT_EQ(catalog.mask(first.tips[0].id)->width(), 16);
    EXPECT_EQ(catalog.mask(std::nullopt), nullptr);
    EXPECT_EQ(catalog.mask(BrushTipSelection{core::Uuid::random(), first.tips[0].id}), nullptr);
    EXPECT_EQ(catalog.mask(BrushTipSelection{first.id, core::Uuid::random()}), nullptr);
    EXPECT_EQ(catalog.mask(core::Uuid::random()), nullptr);
    ASSERT_TRUE(catalog.resolve(chosen).has_value());
    EXPECT_EQ(catalog.resolve(chosen)->second.name, "Disc");
}

TEST_F(BrushCatalogFolder, ReloadPublishesOnlyChangesAndExpandingWritesTheGroup)
{
    const core::BrushGroup group = core::BrushLibrary::importSet("Group", {brushImported("Tip", brushDiscMask(8))}, root());
    BrushCatalog catalog(root());
    int changes = 0;
    const core::Subscription s = catalog.groups().observe([&] { ++changes; });
    catalog.reload();
    catalog.reload();
    EXPECT_EQ(changes, 1);

    catalog.setExpanded(false, catalog.groups().get()[0]);
    EXPECT_FALSE(catalog.groups().get()[0].isExpanded);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(core::BrushLibrary::list(root()).groups[0].isExpanded);

    // A write that fails throws and leaves the catalogue as it was.
    fs::remove_all(root());
    std::ofstream(root()) << "a file where the library folder should be";
    EXPECT_THROW(catalog.setExpanded(true, group), core::BrushLibrary::LibraryError);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(catalog.groups().get().size(), 1u);
}

TEST_F(BrushCatalogFolder, ThumbnailsAreCachedByTipAndTheOldestGoFirst)
{
    std::vector<ImportedTip> tips;
    for (int i = 0; i < 513; ++i) tips.push_back(brushImported("T" + std::to_string(i), brushDiscMask(4)));
    tips.push_back(brushImported("Round", nullptr));
    const core::BrushGroup group = core::BrushLibrary::importSet("Many", tips, root());
    BrushCatalog catalog(root());
    catalog.reload();

    const QImage first = catalog.thumbnail(group.tips[0], group, 40);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.width(), 40);
    EXPECT_TRUE(isTemplateImage(first));
    EXPECT_EQ(catalog.thumbnail(group.tips[0], group, 80).width(), 40);
    EXPECT_TRUE(catalog.thumbnail(group.tips[513], group, 40).isNull());  // a round tip has none

    catalog.reload();  // keeps the cache
    EXPECT_EQ(catalog.thumbnail(group.tips[0], group, 80).width(), 40);
    for (int i = 1; i < 513; ++i) catalog.thumbnail(group.tips[std::size_t(i)], group, 10);
    EXPECT_EQ(catalog.thumbnailCount(), 512u);
    EXPECT_EQ(catalog.thumbnail(group.tips[0], group, 80).width(), 80);  // evicted, made anew

    catalog.clearThumbnails();
    EXPECT_EQ(catalog.thumbnailCount(), 0u);
    EXPECT_EQ(catalog.thumbnail(group.tips[1], group, 30).width(), 30);
}

core::BrushTipResource brushTextTip(float diameter, std::vector<core::BrushImportNote> notes)
{
    return core::BrushTipResource(core::Uuid::random(), "Chalk", core::BrushTipResource::Shape::round(1), diameter, 0.25f,
                                  0, 1, core::BrushDynamics::none(), std::move(notes));
}

TEST(BrushPresentation, TooltipLabelAndNotes)
{
    const core::BrushTipResource faithful = brushTextTip(24.6f, {});
    EXPECT_EQ(BrushPresentation::tooltip(faithful), "Chalk · 25 px");
    EXPECT_FALSE(BrushPresentation::approximationLabel(faithful));
    EXPECT_TRUE(BrushPresentation::approximationDetails(faithful).empty());

    const core::BrushTipResource noted =
        brushTextTip(7.5f, {core::BrushImportNote::tilt, core::BrushImportNote::tilt});
    EXPECT_EQ(BrushPresentation::tooltip(noted), "Chalk · 8 px · Approximated — not everything could be taken over");
    const std::vector<std::string> details = BrushPresentation::approximationDetails(noted);
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(details[0], details[1]);
    EXPECT_EQ(details[0], "Pen tilt and rotation are not supported — a trackpad or mouse does not report them.");
}

TEST(BrushTipSelection, StoredFormNeedsBothKeys)
{
    const BrushTipSelection s{core::Uuid::random(), core::Uuid::random()};
    const core::Json j = s;
    EXPECT_EQ(j.at("group"), core::uuidString(s.group));
    EXPECT_EQ(j.get<BrushTipSelection>(), s);
    EXPECT_THROW(core::Json({{"group", core::uuidString(s.group)}}).get<BrushTipSelection>(), core::DecodingError);
}

// ------------------------------------------------------------ preview

core::BrushTipResource softRoundTip()
{
    return core::BrushTipResource(core::Uuid::random(), "Soft round", core::BrushTipResource::Shape::round(0.2f), 22,
                                  0.1f, 0, 1, core::BrushDynamics::none(), {});
}

core::BrushTipResource jitteredBitmapTip()
{
    const core::BrushDynamics dynamics(0.6f, 0.2f, 0.5f, true, 0.4f, 0.3f, 0.8f, true, 2, 0, 0.5f);
    return core::BrushTipResource(core::Uuid::random(), "Jittered", core::BrushTipResource::Shape::bitmap("x.png", 32, 32),
                                  18, 0.3f, 30, 0.7f, dynamics, {});
}

void writePreviewSample(const QImage& image, const std::string& name)
{
    // Drawn black over white so the stroke shows in any viewer.
    const fs::path folder = fs::current_path() / "test-output";
    fs::create_directories(folder);
    QImage shown(image.size(), QImage::Format_ARGB32);
    shown.fill(Qt::white);
    const QImage ink = tintedTemplate(image, Qt::black);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(ink.pixel(x, y));
            shown.setPixel(x, y, qRgb(255 - a, 255 - a, 255 - a));
        }
    ASSERT_TRUE(shown.save(QString::fromStdString((folder / name).string()), "PNG"));
}

TEST(BrushStrokePreview, SampleStrokesAreDeterministicAndSized)
{
    const auto mask = brushDiscMask(32);
    const QImage soft = BrushStrokePreview::image(softRoundTip(), nullptr, QSizeF(240.7, 60.9));
    ASSERT_FALSE(soft.isNull());
    EXPECT_EQ(soft.size(), QSize(240, 60));
    EXPECT_TRUE(isTemplateImage(soft));
    const QImage jittered = BrushStrokePreview::image(jitteredBitmapTip(), mask.get(), QSizeF(240, 60));
    ASSERT_FALSE(jittered.isNull());
    EXPECT_EQ(jittered, BrushStrokePreview::image(jitteredBitmapTip(), mask.get(), QSizeF(240, 60)));
    EXPECT_NE(jittered, BrushStrokePreview::image(jitteredBitmapTip(), nullptr, QSizeF(240, 60)));

    // Black ink, coverage as alpha, something drawn and the corners clear.
    int inked = 0;
    for (int y = 0; y < soft.height(); ++y)
        for (int x = 0; x < soft.width(); ++x) {
            const QRgb p = soft.pixel(x, y);
            EXPECT_EQ(qRed(p) | qGreen(p) | qBlue(p), 0);
            inked += qAlpha(p) > 0;
        }
    EXPECT_GT(inked, 500);
    EXPECT_EQ(qAlpha(soft.pixel(0, 0)), 0);

    writePreviewSample(soft, "brush-preview-soft-round.png");
    writePreviewSample(jittered, "brush-preview-jittered-bitmap.png");
}

TEST(BrushStrokePreview, TooSmallCanvasesAndWildSizes)
{
    EXPECT_TRUE(BrushStrokePreview::image(softRoundTip(), nullptr, QSizeF(12, 40)).isNull());
    EXPECT_TRUE(BrushStrokePreview::image(softRoundTip(), nullptr, QSizeF(12.9, 40)).isNull());
    EXPECT_FALSE(BrushStrokePreview::image(softRoundTip(), nullptr, QSizeF(20, 40)).isNull());
    EXPECT_EQ(BrushStrokePreview::image(softRoundTip(), nullptr, QSizeF(40, 4)).height(), 8);
    EXPECT_EQ(BrushStrokePreview::image(softRoundTip(), nullptr, QSizeF(40, qQNaN())).height(), 8);
    EXPECT_EQ(BrushStrokePreview::image(softRoundTip(), nullptr, QSizeF(1e12, 20)).width(), BrushStrokePreview::maxSide);
}

} // namespace
} // namespace tavrin::paint
