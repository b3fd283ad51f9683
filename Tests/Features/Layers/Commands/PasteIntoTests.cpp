// Paste Into: where the pasted image lands, its mask, the one history entry,
// the title of a converted image, decoding once off the main thread, and data
// that must be refused before anything is decoded.
#include "Features/Layers/Commands/PasteInto.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/IO/ClipboardImage.h"
#include "Core/IO/ImportErrors.h"
#include "Core/Support/CoreErrors.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::layers;
using namespace tavrin::core;
using namespace tavrin::core::tests;

namespace {

QByteArray pasteIntoPNG(int width, int height, std::optional<QColorSpace> space = std::nullopt)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(QColor(0, 255, 0));
    if (space) image.setColorSpace(*space);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

Selection pasteIntoRect(const PixelRect& rect)
{
    return Selection(maskGrid(rect, 1), rect);
}

/// A 300 × 200 document with one layer, a rectangular selection and a private
/// pasteboard holding `bytes` under `type`.
struct PasteIntoDocument {
    std::shared_ptr<Pasteboard> pasteboard = Pasteboard::named("layers.pasteInto.test");
    std::shared_ptr<DocumentSession> session;

    PasteIntoDocument(const PixelRect& selection, const QByteArray& bytes, const QString& type = "image/png")
    {
        DocumentState state = document({300, 200}, {pixelLayer("base")}, {TileGrid(TileFormat::rgba16Float)});
        state.selection = pasteIntoRect(selection);
        session = makeSession(std::move(state));
        auto mime = std::make_unique<QMimeData>();
        mime->setData(type, bytes);
        pasteboard->setMimeData(std::move(mime));
    }
    ~PasteIntoDocument() { Pasteboard::releaseGlobally("layers.pasteInto.test"); }

    std::exception_ptr paste() { return runCatching(PasteInto::perform(*session, *pasteboard)); }
    const DocumentState& state() const { return session->state(); }
    const LayerNode& pasted() const { return *state().findNode(*state().activeLayerID); }
    const LayerPixels& pixels() const { return state().pixels.at(*state().activeLayerID); }
};

} // namespace

TEST(PasteInto, TheImageIsCentredOnTheSelectionTruncatingTowardZero)
{
    struct Case {
        PixelRect selection;
        int size;
        PixelRect expected;
    };
    const std::vector<Case> cases{{PixelRect(10, 20, 200, 100), 100, PixelRect(60, 20, 100, 100)},
                                  {PixelRect(0, 0, 100, 100), 103, PixelRect(-1, -1, 103, 103)},
                                  {PixelRect(0, 0, 100, 100), 100, PixelRect(0, 0, 100, 100)}};
    for (const Case& c : cases) {
        PasteIntoDocument doc(c.selection, pasteIntoPNG(c.size, c.size));
        ASSERT_EQ(doc.paste(), nullptr);
        EXPECT_EQ(doc.pixels().color->tightBounds(), c.expected);
        EXPECT_EQ(doc.pasted().name, "Pasted Layer");
    }
}

TEST(PasteInto, TheMaskIsTheSelectionAndOneUndoRemovesLayerAndMask)
{
    PasteIntoDocument doc(PixelRect(10, 20, 200, 100), pasteIntoPNG(100, 100));
    const std::size_t before = doc.session->history().entries().size();
    const TileGrid selectionMask = doc.state().selection->mask;
    ASSERT_EQ(doc.paste(), nullptr);
    EXPECT_EQ(doc.session->history().entries().size(), before + 1);
    EXPECT_EQ(doc.session->history().entries().back().title, "Paste Into");
    ASSERT_EQ(doc.state().layers.size(), 2u);
    EXPECT_EQ(doc.state().layers[1].id, *doc.state().activeLayerID);
    EXPECT_EQ(doc.pasted().mask, (LayerMaskInfo{true, false, 1.0f}));
    EXPECT_TRUE(doc.pixels().mask->changedTiles(selectionMask).empty());
    EXPECT_EQ(doc.pixels().mask->fill(), selectionMask.fill());
    EXPECT_EQ(doc.state().activeEditTarget, LayerEditTarget::pixels);
    EXPECT_TRUE(doc.state().selection.has_value());

    ASSERT_EQ(runCatching(doc.session->undo()), nullptr);
    EXPECT_EQ(doc.state().layers.size(), 1u);
    EXPECT_EQ(doc.state().pixels.size(), 1u);
}

TEST(PasteInto, AConvertedImageSaysSoInTheTitle)
{
    PasteIntoDocument doc(PixelRect(0, 0, 50, 50), pasteIntoPNG(20, 20, QColorSpace(QColorSpace::DisplayP3)));
    ASSERT_EQ(doc.paste(), nullptr);
    const std::string title = doc.session->history().entries().back().title;
    EXPECT_EQ(title.rfind("Paste Into (converted from ", 0), 0u) << title;
    EXPECT_EQ(title.back(), ')');
    EXPECT_NE(title.find("P3"), std::string::npos) << title;
}

TEST(PasteInto, DecodingRunsOnceAndNeverOnTheMainThread)
{
    PasteIntoDocument doc(PixelRect(0, 0, 50, 50), pasteIntoPNG(20, 20));
    auto probe = std::make_shared<PasteInto::DecodeProbe>();
    {
        const PasteInto::DecodeProbe::Binding binding(probe);
        ASSERT_EQ(doc.paste(), nullptr);
    }
    const std::lock_guard guard(probe->lock);
    EXPECT_EQ(probe->calls, 1);
    EXPECT_EQ(probe->onMain, 0);
}

TEST(PasteInto, ATiffOnlyPasteboardWorksAndPngIsPreferred)
{
    QImage image(30, 10, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    const std::unique_ptr<QMimeData> item = ClipboardImage::copiedItem(image, pasteIntoPNG(30, 10), {});
    const QByteArray tiff = item->data("image/tiff");
    ASSERT_FALSE(tiff.isEmpty());
    PasteIntoDocument doc(PixelRect(0, 0, 30, 10), tiff, "image/tiff");
    ASSERT_EQ(doc.paste(), nullptr);
    expectPixel(doc.pixels().color->pixel(5, 5), {1, 0, 0, 1}, 0.01f);

    auto both = std::make_unique<QMimeData>();
    both->setData("image/tiff", tiff);
    both->setData("image/png", pasteIntoPNG(7, 7));
    doc.pasteboard->setMimeData(std::move(both));
    EXPECT_EQ(PasteInto::imageData(*doc.pasteboard)->size(), std::size_t(pasteIntoPNG(7, 7).size()));
}

TEST(PasteInto, RefusesWithoutSelectionAndDoesNothingWithoutAnImage)
{
    PasteIntoDocument doc(PixelRect(0, 0, 50, 50), pasteIntoPNG(20, 20));
    doc.pasteboard->setMimeData(std::make_unique<QMimeData>());
    const std::size_t before = doc.session->history().entries().size();
    EXPECT_EQ(doc.paste(), nullptr);
    EXPECT_EQ(doc.session->history().entries().size(), before);

    DocumentState plain = document({10, 10}, {pixelLayer("base")});
    auto session = makeSession(std::move(plain));
    EXPECT_TRUE(isEditError(runCatching(PasteInto::perform(*session, *doc.pasteboard)),
                            EditError::Kind::emptySelection));
}

TEST(PasteInto, DataFromOtherProgramsIsCheckedBeforeDecoding)
{
    // A PNG header stating 400,000 × 1 pixels with nothing behind it.
    QByteArray png = pasteIntoPNG(1, 1);
    const auto put32 = [&png](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, 400'000);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (int i = 12; i < 29; ++i) {
        crc ^= std::uint8_t(png[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put32(29, ~crc);
    std::vector<std::uint8_t> huge(png.begin(), png.end());
    try {
        (void)runSync(PasteInto::decode(huge, "Pasted Layer"));
        ADD_FAILURE() << "a stated edge beyond 300,000 pixels is refused";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.kind(), ImportError::Kind::tooLarge) << e.what();
    }

    const std::vector<std::uint8_t> garbage{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    try {
        (void)runSync(PasteInto::decode(garbage, "Pasted Layer"));
        ADD_FAILURE() << "unreadable data is refused";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.kind(), ImportError::Kind::unreadable);
        EXPECT_NE(std::string(e.what()).find("Pasted Layer"), std::string::npos);
    }
}
