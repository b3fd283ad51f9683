// Dropping files, image data and layers onto an open document window: where
// each lands, how large, and that one failure ends a drop with one error.
#include "App/AppServices.h"
#include "App/Documents/DocumentController.h"
#include "App/Documents/DocumentPlacing.h"
#include "App/Windows/DocumentWindowController.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/FrameEditing.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/IO/ImageImporter.h"
#include "Core/IO/ImportErrors.h"
#include "Core/Storage/Tiles.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasController.h"
#include "UI/Canvas/CanvasView.h"
#include "UI/Canvas/QuietPresentation.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

using namespace tavrin;
using namespace tavrin::app;
namespace quiet = tavrin::ui::QuietPresentation;

namespace {

/// Reads PNG files like the image importer, noting every file it was asked for.
class CountingImporter final : public core::DocumentImporter {
public:
    explicit CountingImporter(std::shared_ptr<std::vector<std::string>> reads) : reads_(std::move(reads)) {}
    core::FileFormatDescriptor descriptor() const override
    {
        return core::FileFormatDescriptor("test.counting", core::LocalizedString({}, {}, "Counting"),
                                          {"public.png"}, false, 10);
    }
    core::Task<core::ImportedDocument> read(std::filesystem::path url, core::TileFactory) const override
    {
        reads_->push_back(url.filename().string());
        co_return core::ImageIOImporter::readSync(url);
    }

private:
    std::shared_ptr<std::vector<std::string>> reads_;
};

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::uint32_t crc32Of(const std::string& bytes)
{
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendChunk(std::string& out, const char* type, const std::string& data)
{
    auto be32 = [&out](std::uint32_t v) {
        for (int shift : {24, 16, 8, 0}) out.push_back(char((v >> shift) & 0xff));
    };
    be32(std::uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    be32(crc32Of(body));
}

/// A PNG whose header claims width × height pixels and which holds a few
/// bytes of pixel data: reading its pixels could only fail as damaged.
std::string hostilePng(std::uint32_t width, std::uint32_t height)
{
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string header;
    for (std::uint32_t v : {width, height})
        for (int shift : {24, 16, 8, 0}) header.push_back(char((v >> shift) & 0xff));
    header += std::string("\x08\x06\x00\x00\x00", 5);
    appendChunk(out, "IHDR", header);
    // The start of a compressed stream that ends long before the claimed rows.
    appendChunk(out, "IDAT", std::string("\x78\x9c\x63\x60", 4));
    appendChunk(out, "IEND", "");
    return out;
}

struct Placing : ::testing::Test {
    void SetUp() override
    {
        auto reads = readFiles;
        services.setUp({[reads](core::FeatureRegistry& registry) {
            registry.registerImporter(std::make_shared<CountingImporter>(reads));
        }});
        documents.setServices(&services);
    }
    void TearDown() override
    {
        ui::CanvasView::dragModifiers = [] { return Qt::KeyboardModifiers(); };
        documents.releaseAll();
    }

    DocumentWindowController& open(core::DocumentState state)
    {
        TavrinDocument* document = documents.openUntitledDocument(std::move(state), "Ziel", false);
        return *document->windowController();
    }
    DocumentWindowController& openBlank(core::PixelSize size = {400, 300})
    {
        return open(TavrinDocument::defaultState(size, core::RGBAColor::white));
    }
    std::filesystem::path write(const std::string& name, const QByteArray& bytes)
    {
        const std::filesystem::path path = std::filesystem::path(folder.path().toStdString()) / name;
        std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
        return path;
    }
    static void finish(const core::TaskHandle& handle)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return handle.isFinished(); }, 60000));
        ASSERT_FALSE(handle.error());
    }
    /// The pixel bounds of the topmost layer.
    static std::optional<core::PixelRect> topBounds(const core::DocumentSession& session)
    {
        const core::DocumentState& state = session.state();
        const core::LayerPixels& pixels = state.pixels.at(state.layers.back().id);
        return pixels.color ? pixels.color->tightBounds() : std::nullopt;
    }

    QTemporaryDir folder;
    std::shared_ptr<std::vector<std::string>> readFiles = std::make_shared<std::vector<std::string>>();
    DocumentController documents;
    AppServices services{documents};
};

} // namespace

TEST(PlacingRules, ImagesKeepTheirSizeWhenTheyFitInBothDimensions)
{
    struct Case {
        core::PixelSize picture;
        core::PlacementMode expected;
    };
    const core::PixelSize canvas{400, 300};
    for (const Case& c : {Case{{400, 300}, core::PlacementMode::original}, Case{{10, 10}, core::PlacementMode::original},
                          Case{{401, 300}, core::PlacementMode::fit}, Case{{400, 301}, core::PlacementMode::fit},
                          Case{{4000, 3000}, core::PlacementMode::fit}})
        EXPECT_EQ(DocumentPlacing::placement(c.picture, canvas), c.expected)
            << c.picture.width << " × " << c.picture.height;
}

TEST_F(Placing, WhenTheSecondOfThreeFilesIsUnreadableTheFirstStaysAndTheThirdIsNeverRead)
{
    DocumentWindowController& window = openBlank();
    const auto first = write("first.png", pngBytes(50, 40));
    const auto broken = write("broken.png", QByteArray("this is no picture at all"));
    const auto third = write("third.png", pngBytes(60, 30));
    const qsizetype errorsBefore = quiet::suppressedErrors().size();

    finish(window.place({first, broken, third}, {20, 20}));

    EXPECT_EQ(*readFiles, (std::vector<std::string>{"first.png", "broken.png"}));
    const core::DocumentState& state = window.session()->state();
    ASSERT_EQ(state.layers.size(), 2u);
    EXPECT_EQ(state.layers.back().name, "first");
    ASSERT_EQ(quiet::suppressedErrors().size(), errorsBefore + 1);
    EXPECT_TRUE(quiet::suppressedErrors().last().contains(QStringLiteral("broken.png")));
}

TEST_F(Placing, DroppedFilesLargerThanTheCanvasAreFittedOthersKeepTheirSize)
{
    DocumentWindowController& window = openBlank({400, 300});
    finish(window.place({write("small.png", pngBytes(100, 50))}, {0, 0}));
    EXPECT_EQ(topBounds(*window.session()), (core::PixelRect{150, 125, 100, 50}));

    finish(window.place({write("wide.png", pngBytes(800, 100))}, {0, 0}));
    const std::optional<core::PixelRect> fitted = topBounds(*window.session());
    ASSERT_TRUE(fitted);
    // Scaled to the canvas width (800 → 400), give or take the faint fringe
    // the resampling kernel leaves at the edges.
    EXPECT_NEAR(double(fitted->width), 400, 4);
    EXPECT_NEAR(double(fitted->height), 50, 4);
}

TEST_F(Placing, DroppedImageDataKeepsItsOriginalSizeAndGoesAboveTheActiveLayer)
{
    DocumentWindowController& window = openBlank({400, 300});
    const QByteArray bytes = pngBytes(800, 100);
    finish(window.place(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), std::nullopt));

    const core::DocumentState& state = window.session()->state();
    ASSERT_EQ(state.layers.size(), 2u);
    EXPECT_EQ(state.layers.back().name, "Pasted Layer");
    EXPECT_EQ(state.activeLayerID, state.layers.back().id);
    const std::optional<core::PixelRect> bounds = topBounds(*window.session());
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->width, 800);
    EXPECT_EQ(bounds->height, 100);
}

TEST_F(Placing, DamagedHostileAndOversizedFilesGiveOneClearErrorAndChangeNothing)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string expectedMessage;
    };
    const std::string tooLarge = core::ImportError::tooLarge("huge.png", 100000, 100000).what();
    const Case cases[] = {
        {"header claims 100000 × 100000", hostilePng(100000, 100000), tooLarge},
        {"header claims an edge beyond the limit", hostilePng(400000, 1),
         core::ImportError::tooLarge("huge.png", 400000, 1).what()},
        {"header with too few pixels", hostilePng(10, 10), "huge.png"},
        {"empty file", "", "huge.png"},
    };
    for (const Case& c : cases) {
        DocumentWindowController& window = openBlank();
        const qsizetype errorsBefore = quiet::suppressedErrors().size();
        const auto file = write("huge.png", QByteArray::fromStdString(c.bytes));
        finish(window.place({file}, {10, 10}));
        EXPECT_EQ(window.session()->state().layers.size(), 1u) << c.what;
        ASSERT_EQ(quiet::suppressedErrors().size(), errorsBefore + 1) << c.what;
        EXPECT_TRUE(quiet::suppressedErrors().last().contains(QString::fromStdString(c.expectedMessage)))
            << c.what << ": " << quiet::suppressedErrors().last().toStdString();
    }
}

TEST_F(Placing, ACancelledPreflightSkipsOnlyItsFile)
{
    services.registry->registerImportPreflight(
        [](std::filesystem::path file, core::CommandContext&) -> core::Task<std::optional<core::ImportedDocument>> {
            if (file.filename() == "skipped.png") throw core::CancellationError();
            co_return std::nullopt;
        });
    DocumentWindowController& window = openBlank();
    const qsizetype errorsBefore = quiet::suppressedErrors().size();
    finish(window.place({write("skipped.png", pngBytes(10, 10)), write("kept.png", pngBytes(10, 10))}, {5, 5}));

    const core::DocumentState& state = window.session()->state();
    ASSERT_EQ(state.layers.size(), 2u);
    EXPECT_EQ(state.layers.back().name, "kept");
    EXPECT_EQ(quiet::suppressedErrors().size(), errorsBefore);
}

TEST_F(Placing, TwoFilesOverOneEmptyFrameFillItOnceThenBecomeALayer)
{
    core::FrameContent frame;
    frame.rect = {100, 100, 100, 80};
    const core::LayerNode frameNode = core::FrameEditing::makeLayerNode("Rahmen", frame).node;
    DocumentWindowController& window = open(core::tests::document({400, 300}, {frameNode}));
    const auto a = write("a.png", pngBytes(30, 30));
    const auto b = write("b.png", pngBytes(30, 30));

    finish(window.place({a, b}, {150, 140}));

    const core::DocumentState& state = window.session()->state();
    ASSERT_EQ(state.layers.size(), 2u);
    const core::FrameContent placed = core::FrameEditing::require(frameNode.id, state);
    EXPECT_TRUE(placed.isFilled());
    EXPECT_EQ(placed.sourceName, "a.png");
    EXPECT_EQ(state.layers.back().name, "b");
    // The frame read its file itself; only the second went to an importer.
    EXPECT_EQ(*readFiles, std::vector<std::string>{"b.png"});
}

TEST_F(Placing, HoldingAltMakesEveryFileANewLayerEvenOverAnEmptyFrame)
{
    core::FrameContent frame;
    frame.rect = {100, 100, 100, 80};
    const core::LayerNode frameNode = core::FrameEditing::makeLayerNode("Rahmen", frame).node;
    DocumentWindowController& window = open(core::tests::document({400, 300}, {frameNode}));
    ui::CanvasView::dragModifiers = [] { return Qt::KeyboardModifiers(Qt::AltModifier); };

    finish(window.place({write("a.png", pngBytes(30, 30))}, {150, 140}));

    const core::DocumentState& state = window.session()->state();
    ASSERT_EQ(state.layers.size(), 2u);
    EXPECT_FALSE(core::FrameEditing::require(frameNode.id, state).isFilled());
}

TEST_F(Placing, ALayerDroppedOntoALockedFrameIsRefusedAndChangesNothing)
{
    core::FrameContent frame;
    frame.rect = {0, 0, 200, 200};
    core::LayerNode frameNode = core::FrameEditing::makeLayerNode("Gesperrt", frame).node;
    frameNode.locks = core::LayerLocks::pixels;
    DocumentWindowController& window = open(core::tests::document({400, 300}, {frameNode}));
    const core::DocumentState source = TavrinDocument::defaultState({50, 50}, core::RGBAColor::white);
    core::LayerTransfer transfer =
        core::LayerTransfer::make(source, source.layers.front().id, std::nullopt, "Quelle", std::nullopt, false);
    const std::int64_t revision = window.session()->stateRevision();

    EXPECT_FALSE(window.insert(transfer, {50, 50}, false));
    EXPECT_EQ(window.session()->stateRevision(), revision);

    EXPECT_TRUE(window.insert(transfer, {300, 250}, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.session()->state().layers.size() == 2; }, 60000));
}

TEST_F(Placing, ALayerDroppedOnTheCanvasReachesTheDocument)
{
    DocumentWindowController& window = openBlank();
    const core::DocumentState source = TavrinDocument::defaultState({50, 50}, core::RGBAColor::white);
    const std::string token = core::LayerTransferStore::shared().begin(
        core::LayerTransfer::make(source, source.layers.front().id, std::nullopt, "Quelle", std::nullopt, false));

    EXPECT_TRUE(window.canvasController().dropLayerTransfer(token, {100, 100}, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.session()->state().layers.size() == 2; }, 60000));
    core::LayerTransferStore::shared().end(token);
}
