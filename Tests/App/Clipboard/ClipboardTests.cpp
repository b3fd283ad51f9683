// Copy, cut and the pastes against a document session and the run's private
// pasteboard: regions and origins, placement, recorded steps, frames and replays.
#include "App/Clipboard/Clipboard.h"
#include "App/Commands/FoundationCommands.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/FrameEditing.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Extensibility/NullCommandContext.h"
#include "Core/IO/ClipboardImage.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/IO/ImageDecoding.h"
#include "Core/IO/ImportErrors.h"
#include "Core/IO/LayerTransferPasteboard.h"
#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/Pasteboard.h"

#include <QColorSpace>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::core;
using namespace tavrin::core::tests;
namespace Clipboard = tavrin::app::Clipboard;

namespace {

/// A window's command context over one session, keeping what it was told to show.
struct ClipboardContext : tavrin::tests::NullCommandContext {
    std::shared_ptr<DocumentSession> session;
    std::vector<std::string> huds;
    std::vector<std::string> announcements;

    explicit ClipboardContext(DocumentState state) : session(makeSession(std::move(state))) {}
    DocumentEditing* document() override { return session.get(); }
    void showHUD(const LocalizedString& text) override { huds.push_back(text.resolved()); }
    void announce(const std::string& text) override { announcements.push_back(text); }

    const DocumentState& state() const { return session->state(); }
    std::size_t historyCount() const { return session->history().entries().size(); }
    const HistoryEntry& lastEntry() const { return session->history().entries().back(); }
};

/// The steps an action recording would keep.
struct StepLog : SessionRecorder {
    std::vector<std::string> steps;
    bool isRecording() const override { return true; }
    void recordCommand(std::shared_ptr<const RecordedCommand> command) override { steps.push_back(command->commandID); }
    void recordNotRecordable(const std::string& title) override { steps.push_back("not recordable: " + title); }
    void recordStep(std::shared_ptr<const ActionStep>) override { steps.push_back("stroke"); }
    void recordSelectLayer(const DocumentState&, const LayerID&) override {}
};

Pasteboard& board() { return AutomationEnvironment::pasteboard(); }

QByteArray png(int width, int height, QColor colour = QColor(20, 120, 220))
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    return LayerTransferPasteboard::encodePNG(image);
}

/// Puts a picture (and optionally a paste origin) on the run's pasteboard, as another program or a copy would.
void offer(const QByteArray& picture, std::optional<QByteArray> origin = std::nullopt)
{
    auto data = std::make_unique<QMimeData>();
    if (!picture.isNull()) data->setData("image/png", picture);
    if (origin) data->setData(Clipboard::originType, *origin);
    board().setMimeData(std::move(data));
}

void offerText(const QString& text)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    board().setMimeData(std::move(data));
}

QImage pastedPNG()
{
    const QMimeData* data = board().mimeData();
    return data ? QImage::fromData(data->data("image/png"), "PNG") : QImage();
}

Float4 pixelAt(const DocumentState& state, const LayerID& layer, std::int64_t x, std::int64_t y)
{
    const LayerPixels* pixels = state.pixels.get(layer);
    if (!pixels || !pixels->color) return Float4{0, 0, 0, 0};
    return pixels->color->readRGBA(PixelRect{x, y, 1, 1}).pixels[0];
}

/// One opaque pixel layer over the whole canvas.
DocumentState filledDocument(PixelSize size, LayerNode& layer, Float4 colour = {0.8f, 0.2f, 0.1f, 1})
{
    layer = pixelLayer("Paint");
    const PixelRect all(size);
    return document(size, {layer}, {colorGrid(all, colour)});
}

/// Runs a task to its end; answers its error, rethrown for the caller to inspect.
template <class E>
std::optional<E> failureOf(Task<void> task)
{
    try {
        runSync(std::move(task));
    } catch (const E& error) {
        return error;
    }
    return std::nullopt;
}

struct ClipboardTest : ::testing::Test {
    void SetUp() override { board().clear(); }
    void TearDown() override { board().clear(); }
};

} // namespace

// ---------------------------------------------------------------- copying

struct RegionCase {
    const char* name;
    std::optional<PixelRect> selection;
    QSize image;
    const char* origin;
};

TEST_F(ClipboardTest, CopyTakesTheSelectedRegionClippedToTheCanvasWithItsOrigin)
{
    const RegionCase cases[] = {
        {"no selection: the whole canvas", std::nullopt, QSize(300, 200), "0,0"},
        {"selection past the right edge", PixelRect{100, 40, 300, 50}, QSize(200, 50), "100,40"},
        {"selection inside", PixelRect{10, 20, 30, 40}, QSize(30, 40), "10,20"},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.name);
        LayerNode layer;
        DocumentState state = filledDocument({300, 200}, layer);
        if (c.selection) state.selection = Selection(maskGrid(*c.selection, 1), *c.selection);
        ClipboardContext context(state);
        runSync(Clipboard::copy(context, false));

        const QMimeData* data = board().mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->formats().contains("image/png"));
        EXPECT_TRUE(data->formats().contains("image/tiff"));
        EXPECT_EQ(data->data(Clipboard::originType), QByteArray(c.origin));
        const QImage image = pastedPNG();
        EXPECT_EQ(image.size(), c.image);
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 255);
        EXPECT_NEAR(image.pixelColor(0, 0).red(), 204, 1);
    }
}

TEST_F(ClipboardTest, TIFFIsMadeOnlyWhenAskedFor)
{
    LayerNode layer;
    ClipboardContext context(filledDocument({16, 8}, layer));
    runSync(Clipboard::copy(context, false));
    const QMimeData* data = board().mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(ClipboardImage::hasMadeTIFF(data));
    const QByteArray tiff = data->data("image/tiff");
    EXPECT_TRUE(ClipboardImage::hasMadeTIFF(data));
    const ImageInfo info = probeImage(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(tiff.constData()), std::size_t(tiff.size())));
    EXPECT_EQ(info.typeIdentifier, "public.tiff");
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(info.height, 8);
}

TEST_F(ClipboardTest, SoftSelectionEdgesSurviveTheCopyAndTheCut)
{
    LayerNode layer;
    DocumentState state = filledDocument({20, 10}, layer);
    const PixelRect selected{4, 2, 6, 4};
    state.selection = Selection(maskGrid(selected, 0.5f), selected);
    ClipboardContext context(state);
    runSync(Clipboard::cut(context));

    const QImage image = pastedPNG();
    ASSERT_EQ(image.size(), QSize(6, 4));
    EXPECT_NEAR(image.pixelColor(2, 2).alpha(), 128, 1);
    EXPECT_NEAR(image.pixelColor(2, 2).red(), 204, 2);  // the colour stays; only opacity goes

    EXPECT_EQ(context.lastEntry().title, "Cut");
    EXPECT_NEAR(pixelAt(context.state(), layer.id, 5, 3)[3], 0.5f, 2e-3f);
    EXPECT_NEAR(pixelAt(context.state(), layer.id, 0, 0)[3], 1.0f, 2e-3f);
}

TEST_F(ClipboardTest, CutOfTheMaskBlackensTheSelectedMask)
{
    LayerNode layer;
    DocumentState state = filledDocument({20, 10}, layer);
    state.pixels[layer.id].mask = maskGrid(PixelRect{0, 0, 20, 10}, 1);
    state.activeEditTarget = LayerEditTarget::mask;
    const PixelRect selected{0, 0, 5, 5};
    state.selection = Selection(maskGrid(selected, 1), selected);
    ClipboardContext context(state);
    runSync(Clipboard::cut(context));

    const TileGrid& mask = *context.state().pixels.get(layer.id)->mask;
    EXPECT_NEAR(mask.readMask(PixelRect{2, 2, 1, 1}).values[0], 0.0f, 1e-3f);
    EXPECT_NEAR(mask.readMask(PixelRect{10, 2, 1, 1}).values[0], 1.0f, 1e-3f);
    EXPECT_NEAR(pixelAt(context.state(), layer.id, 2, 2)[3], 1.0f, 2e-3f);  // the colour is not touched
}

TEST_F(ClipboardTest, FailedCopiesWriteNothing)
{
    struct Case {
        const char* name;
        bool merged;
        bool withLayer;
        std::optional<PixelRect> selection;
        std::optional<EditError::Kind> error;
    };
    const Case cases[] = {
        {"selection outside the canvas", false, true, PixelRect{500, 500, 10, 10}, EditError::Kind::emptySelection},
        {"no layer to copy", false, false, std::nullopt, EditError::Kind::noActiveLayer},
        {"copy merged needs no layer", true, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        offerText("kept");
        LayerNode layer;
        DocumentState state = filledDocument({40, 30}, layer);
        if (!c.withLayer) state.activeLayerID.reset();
        if (c.selection) state.selection = Selection(maskGrid(PixelRect{0, 0, 1, 1}, 1), *c.selection);
        ClipboardContext context(state);
        const std::optional<EditError> error = failureOf<EditError>(Clipboard::copy(context, c.merged));
        ASSERT_EQ(error.has_value(), c.error.has_value());
        if (c.error) {
            EXPECT_EQ(error->kind(), *c.error);
            EXPECT_EQ(board().mimeData()->text(), "kept");
        } else {
            EXPECT_EQ(pastedPNG().size(), QSize(40, 30));
        }
    }
}

TEST_F(ClipboardTest, CutOfAnUneditableLayerKeepsTheCopyAndRecordsNothing)
{
    struct Case {
        const char* name;
        std::function<void(LayerNode&)> change;
        EditError::Kind error;
    };
    const Case cases[] = {
        {"locked", [](LayerNode& n) { n.locks = LayerLocks::pixels; }, EditError::Kind::layerLocked},
        {"hidden", [](LayerNode& n) { n.isVisible = false; }, EditError::Kind::hiddenLayer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerNode layer;
        DocumentState state = filledDocument({30, 20}, layer);
        state.update(layer.id, c.change);
        ClipboardContext context(state);
        auto log = std::make_shared<StepLog>();
        context.session->actionRecorder = log;
        const std::size_t entries = context.historyCount();

        const std::optional<EditError> error = failureOf<EditError>(Clipboard::cut(context));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.error);
        EXPECT_EQ(pastedPNG().size(), QSize(30, 20));
        EXPECT_EQ(context.historyCount(), entries);
        EXPECT_NEAR(pixelAt(context.state(), layer.id, 5, 5)[3], 1.0f, 1e-3f);

        // The next, unrelated edit must not carry the cut's step.
        runSync(context.session->perform(CoreStrings::r("test.other", "Other"), std::nullopt, HistoryKind::edit,
                                          [](DocumentState&, EditContext&) -> Task<void> { co_return; }));
        EXPECT_EQ(context.lastEntry().command, nullptr);
        EXPECT_EQ(log->steps, std::vector<std::string>{"not recordable: Other"});
    }
}

TEST_F(ClipboardTest, CutAndCopyRecordTheirSteps)
{
    LayerNode layer;
    ClipboardContext context(filledDocument({10, 10}, layer));
    auto log = std::make_shared<StepLog>();
    context.session->actionRecorder = log;
    runSync(Clipboard::cut(context));
    ASSERT_NE(context.lastEntry().command, nullptr);
    EXPECT_EQ(context.lastEntry().command->commandID, "core.cut");
    Clipboard::noteInRecording(context, "core.copyMerged", RecordedTarget::document());
    EXPECT_EQ(log->steps, (std::vector<std::string>{"core.cut", "core.copyMerged"}));
}

// ---------------------------------------------------------------- pasting

TEST(ClipboardOrigin, ReadsExactlyTwoSignedIntegers)
{
    struct Case {
        const char* text;
        std::optional<Clipboard::PasteOrigin> origin;
    };
    const Case cases[] = {
        {"100,40", Clipboard::PasteOrigin{100, 40}},
        {"+100,-40", Clipboard::PasteOrigin{100, -40}},
        {"100,,40", Clipboard::PasteOrigin{100, 40}},
        {",7,8,", Clipboard::PasteOrigin{7, 8}},
        {"100,40,7", std::nullopt},
        {"100", std::nullopt},
        {"a,b", std::nullopt},
        {"", std::nullopt},
        {"1 ,2", std::nullopt},
        {"+-1,2", std::nullopt},
        {"-9223372036854775808,0", Clipboard::PasteOrigin{INT64_MIN, 0}},
        {"9223372036854775808,1,2", Clipboard::PasteOrigin{1, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(Clipboard::parseOrigin(c.text), c.origin) << c.text;
}

TEST_F(ClipboardTest, PasteCentresThePictureRoundingHalvesAwayFromZero)
{
    const struct {
        int width, height;
    } sizes[] = {{100, 60}, {101, 61}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        LayerNode layer;
        ClipboardContext context(filledDocument({1920, 1080}, layer));
        offer(png(size.width, size.height), QByteArray("5,5"));  // a plain paste ignores the origin
        runSync(Clipboard::paste(context, false, "core.paste", board()));

        const DocumentState& state = context.state();
        ASSERT_EQ(state.layers.size(), 2u);
        const LayerID pasted = *state.activeLayerID;
        EXPECT_EQ(state.layers.back().id, pasted);  // above the layer that was active
        EXPECT_EQ(state.findNode(pasted)->name, "Pasted Layer");
        EXPECT_NEAR(pixelAt(state, pasted, 910, 510)[3], 1, 1e-3f);
        EXPECT_NEAR(pixelAt(state, pasted, 909, 510)[3], 0, 1e-3f);
        EXPECT_NEAR(pixelAt(state, pasted, 910, 509)[3], 0, 1e-3f);
        EXPECT_NEAR(pixelAt(state, pasted, 910 + size.width - 1, 510 + size.height - 1)[3], 1, 1e-3f);
        EXPECT_NEAR(pixelAt(state, pasted, 910 + size.width, 510)[3], 0, 1e-3f);
        EXPECT_EQ(context.lastEntry().title, "Paste");
        ASSERT_NE(context.lastEntry().command, nullptr);
        EXPECT_EQ(context.lastEntry().command->commandID, "core.paste");
    }
}

TEST_F(ClipboardTest, PasteInPlacePutsTheCopyBackWhereItCameFrom)
{
    LayerNode layer;
    DocumentState state = filledDocument({300, 200}, layer, Float4{0, 0, 0, 0});
    state.pixels[layer.id].color = colorGrid(PixelRect{100, 40, 20, 10}, Float4{0.2f, 0.6f, 0.4f, 1});
    const PixelRect selected{100, 40, 20, 10};
    state.selection = Selection(maskGrid(selected, 1), selected);
    ClipboardContext context(state);
    runSync(Clipboard::copy(context, false));
    EXPECT_EQ(board().mimeData()->data(Clipboard::originType), QByteArray("100,40"));

    runSync(Clipboard::paste(context, true, "core.pasteInPlace", board()));
    const DocumentState& after = context.state();
    const LayerID pasted = *after.activeLayerID;
    ASSERT_NE(pasted, layer.id);
    expectPixel(pixelAt(after, pasted, 100, 40), Float4{0.2f, 0.6f, 0.4f, 1}, 4e-3f);
    expectPixel(pixelAt(after, pasted, 119, 49), Float4{0.2f, 0.6f, 0.4f, 1}, 4e-3f);
    EXPECT_NEAR(pixelAt(after, pasted, 99, 40)[3], 0, 1e-3f);
    EXPECT_NEAR(pixelAt(after, pasted, 120, 49)[3], 0, 1e-3f);
    EXPECT_EQ(context.lastEntry().command->commandID, "core.pasteInPlace");
}

TEST_F(ClipboardTest, PasteInPlaceWithoutAReadableOriginCentres)
{
    for (const std::optional<QByteArray>& origin : {std::optional<QByteArray>(), std::optional<QByteArray>("a,b")}) {
        LayerNode layer;
        ClipboardContext context(filledDocument({100, 100}, layer));
        offer(png(10, 10), origin);
        runSync(Clipboard::paste(context, true, "core.pasteInPlace", board()));
        const LayerID pasted = *context.state().activeLayerID;
        EXPECT_NEAR(pixelAt(context.state(), pasted, 45, 45)[3], 1, 1e-3f);
        EXPECT_NEAR(pixelAt(context.state(), pasted, 44, 45)[3], 0, 1e-3f);
    }
}

TEST_F(ClipboardTest, PasteWithoutALayerGoesOnTop)
{
    DocumentState state = document({50, 50}, {pixelLayer("A"), pixelLayer("B")});
    state.activeLayerID.reset();
    ClipboardContext context(state);
    offer(png(4, 4));
    runSync(Clipboard::paste(context, false, "core.paste", board()));
    ASSERT_EQ(context.state().layers.size(), 3u);
    EXPECT_EQ(context.state().layers.back().id, *context.state().activeLayerID);
}

TEST_F(ClipboardTest, PasteWithNothingToPasteDoesNothing)
{
    LayerNode layer;
    ClipboardContext context(filledDocument({10, 10}, layer));
    const std::size_t entries = context.historyCount();
    offerText("words");
    runSync(Clipboard::paste(context, false, "core.paste", board()));
    board().clear();
    runSync(Clipboard::paste(context, true, "core.pasteInPlace", board()));
    tavrin::tests::NullCommandContext noDocument;
    offer(png(3, 3));
    runSync(Clipboard::paste(noDocument, false, "core.paste", board()));
    EXPECT_EQ(context.historyCount(), entries);
}

TEST_F(ClipboardTest, ADamagedPictureFailsClearlyAndLeavesNoStepBehind)
{
    LayerNode layer;
    ClipboardContext context(filledDocument({10, 10}, layer));
    auto log = std::make_shared<StepLog>();
    context.session->actionRecorder = log;
    const std::size_t entries = context.historyCount();
    static const char damagedBytes[] = "\x89PNG\r\n\x1a\n garbage";
    offer(QByteArray(damagedBytes, sizeof damagedBytes - 1));

    const std::optional<ImportError> error =
        failureOf<ImportError>(Clipboard::paste(context, false, "core.paste", board()));
    ASSERT_TRUE(error);
    EXPECT_NE(std::string(error->what()).find("Pasted Layer"), std::string::npos) << error->what();
    EXPECT_EQ(context.historyCount(), entries);

    runSync(context.session->perform(CoreStrings::r("test.other", "Other"), std::nullopt, HistoryKind::edit,
                                      [](DocumentState&, EditContext&) -> Task<void> { co_return; }));
    EXPECT_EQ(log->steps, std::vector<std::string>{"not recordable: Other"});
}

// ---------------------------------------------------------------- frames

namespace {

LayerNode emptyFrame(std::string name = "Frame")
{
    FrameContent frame;
    frame.rect = PixelRect{10, 10, 40, 30};
    return FrameEditing::makeLayerNode(name, frame).node;
}

} // namespace

TEST_F(ClipboardTest, PlainPasteFillsAnEmptyActiveFrame)
{
    const LayerNode frame = emptyFrame();
    ClipboardContext context(document({100, 80}, {frame}));
    offer(png(20, 20));
    runSync(Clipboard::paste(context, false, "core.paste", board()));

    EXPECT_EQ(context.state().layers.size(), 1u);
    EXPECT_TRUE(FrameEditing::require(frame.id, context.state()).isFilled());
    EXPECT_EQ(context.lastEntry().title, "Place Image in Frame");
    ASSERT_NE(context.lastEntry().command, nullptr);
    EXPECT_EQ(context.lastEntry().command->commandID, "core.pasteIntoFrame");
    EXPECT_EQ(context.huds, std::vector<std::string>{"Placed in frame “Frame”"});
    EXPECT_EQ(context.announcements, context.huds);

    // Now the frame is occupied: a plain paste makes a layer and says how to replace instead.
    context.huds.clear();
    runSync(Clipboard::paste(context, false, "core.paste", board()));
    EXPECT_EQ(context.state().layers.size(), 2u);
    EXPECT_EQ(context.huds, std::vector<std::string>{"Frame is occupied – pasted as a layer. To replace: Edit ▸ "
                                                     "Paste Special ▸ Paste into Frame"});

    // Paste into Frame replaces the image of the filled frame.
    context.huds.clear();
    runSync(Clipboard::paste(context, true, "core.pasteInPlace", board()));  // in place never routes into a frame
    EXPECT_TRUE(context.huds.empty());
    DocumentState back = context.state();
    back.activeLayerID = frame.id;
    ClipboardContext again(back);
    ASSERT_EQ(Clipboard::activeEditableFrame(again), frame.id);
    runSync(Clipboard::pasteIntoFrame(again, frame.id, board(), nullptr));
    EXPECT_EQ(again.lastEntry().title, "Image Replaced in Frame");
}

TEST_F(ClipboardTest, OnlyAnEditableFrameTakesAPasteIntoFrame)
{
    struct Case {
        const char* name;
        std::function<void(LayerNode&)> change;
        bool editable;
    };
    const Case cases[] = {
        {"plain frame", [](LayerNode&) {}, true},
        {"pixels lock", [](LayerNode& n) { n.locks = LayerLocks::pixels; }, false},
        {"position lock", [](LayerNode& n) { n.locks = LayerLocks::position; }, false},
        {"all lock", [](LayerNode& n) { n.locks = LayerLocks::all; }, false},
        {"transparency lock only", [](LayerNode& n) { n.locks = LayerLocks::transparency; }, true},
        {"hidden", [](LayerNode& n) { n.isVisible = false; }, false},
    };
    for (const Case& c : cases) {
        LayerNode frame = emptyFrame();
        c.change(frame);
        ClipboardContext context(document({100, 80}, {frame}));
        EXPECT_EQ(Clipboard::activeEditableFrame(context).has_value(), c.editable) << c.name;
    }
    ClipboardContext pixels(document({10, 10}, {pixelLayer()}));
    EXPECT_FALSE(Clipboard::activeEditableFrame(pixels));

    const LayerNode inner = emptyFrame();
    LayerNode hiddenGroup(LayerID::make(), "Group", LayerKind::group({inner}, true));
    hiddenGroup.isVisible = false;
    DocumentState grouped = document({100, 80}, {hiddenGroup});
    grouped.activeLayerID = inner.id;
    ClipboardContext insideHiddenGroup(grouped);
    EXPECT_FALSE(Clipboard::activeEditableFrame(insideHiddenGroup));
}

// ---------------------------------------------------------------- replays

namespace {

/// A step of an action run over a working value, with its own edit context.
struct Step {
    RecordingContext edit;
    std::shared_ptr<DocumentSession> session;  // supplies the renderer
    ActionStepContext context;

    explicit Step(const DocumentState& state)
        : edit(state), session(makeSession(state)),
          context(state, edit.context.get(), std::nullopt, RecordedTarget::activeLayer(), nullptr, nullptr, nullptr,
                  session->renderer().get(), nullptr, nullptr)
    {
    }
};

} // namespace

TEST_F(ClipboardTest, ReplayingAPasteWithAnEmptyClipboardFails)
{
    Step step(document({10, 10}, {pixelLayer()}));
    for (int kind = 0; kind < 2; ++kind) {
        const std::optional<EditError> error = failureOf<EditError>(
            kind == 0 ? Clipboard::replayPaste(step.context, false, nullptr) : Clipboard::replayPasteIntoFrame(step.context));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), EditError::Kind::unsupported);
        EXPECT_STREQ(error->what(), "Not supported: the clipboard holds no image");
    }
}

TEST_F(ClipboardTest, ReplaysWorkOnTheWorkingValue)
{
    LayerNode layer;
    Step step(filledDocument({40, 20}, layer));
    runSync(Clipboard::replayCut(step.context));
    EXPECT_EQ(pastedPNG().size(), QSize(40, 20));
    EXPECT_NEAR(pixelAt(step.context.state, layer.id, 3, 3)[3], 0, 1e-3f);

    runSync(Clipboard::replayPaste(step.context, true, nullptr));
    EXPECT_EQ(step.context.state.layers.size(), 2u);
    EXPECT_NEAR(pixelAt(step.context.state, *step.context.state.activeLayerID, 3, 3)[3], 1, 1e-3f);
}

TEST_F(ClipboardTest, ReplayedPasteIntoFrameFallsBackToANewLayerWithANote)
{
    LayerNode filledFrame = emptyFrame("Full");
    struct Case {
        const char* name;
        DocumentState state;
        std::string note;
        std::size_t layers;
    };
    DocumentState occupied = document({100, 80}, {filledFrame});
    {
        RecordingContext edit(occupied);
        const QByteArray picture = png(5, 5);
        const DocumentSource source =
            DocumentSource::make(std::vector<std::uint8_t>(picture.begin(), picture.end()), "picture.png");
        runSync(FrameEditing::setSource(source, filledFrame.id, occupied, *edit, false));
    }
    Case cases[] = {
        {"pixel layer", document({100, 80}, {pixelLayer()}), "No frame is active – pasted as a new layer", 2},
        {"filled frame", occupied, "The active frame already holds an image – pasted as a new layer", 2},
        {"empty frame", document({100, 80}, {emptyFrame()}), "Placed in frame “Frame”", 1},
    };
    offer(png(8, 8));
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Step step(c.state);
        runSync(Clipboard::replayPasteIntoFrame(step.context));
        EXPECT_EQ(step.context.reportNote(), c.note);
        EXPECT_EQ(step.context.state.layers.size(), c.layers);
    }
}

TEST_F(ClipboardTest, AnOriginFarOffTheCanvasFailsWithoutChangingTheDocument)
{
    // Another program may put any text under the private type.
    for (const char* origin : {"9223372036854775807,0", "-9223372036854775808,-9223372036854775808"}) {
        SCOPED_TRACE(origin);
        LayerNode layer;
        ClipboardContext context(filledDocument({20, 20}, layer));
        const std::size_t entries = context.historyCount();
        offer(png(4, 4), QByteArray(origin));
        const std::exception_ptr error = runCatching(Clipboard::paste(context, true, "core.pasteInPlace", board()));
        ASSERT_TRUE(error);
        EXPECT_TRUE(holds<tavrin::core::Error>(error));
        EXPECT_EQ(context.historyCount(), entries);
        EXPECT_EQ(context.state().layers.size(), 1u);
    }
}

// ---------------------------------------------------------------- through the command table

namespace {

const FeatureRegistry& foundationCommands()
{
    static FeatureRegistry* registry = [] {
        auto* r = new FeatureRegistry;
        app::FoundationCommands::registerIn(*r);
        return r;
    }();
    return *registry;
}

const CommandDescriptor& command(const std::string& id)
{
    const CommandDescriptor* found = foundationCommands().command(id);
    if (!found) throw std::logic_error("no command " + id);
    return *found;
}

} // namespace

TEST_F(ClipboardTest, TheCommandsRecordACopyOnlyWhenItSucceeded)
{
    LayerNode layer;
    DocumentState state = filledDocument({10, 10}, layer);
    state.selection = Selection(maskGrid(PixelRect{0, 0, 1, 1}, 1), PixelRect{50, 50, 5, 5});  // misses the canvas
    ClipboardContext context(state);
    auto log = std::make_shared<StepLog>();
    context.session->actionRecorder = log;

    EXPECT_TRUE(runCatching(command("core.copy").perform(context)));
    EXPECT_TRUE(runCatching(command("core.copyMerged").perform(context)));
    EXPECT_TRUE(log->steps.empty());

    ClipboardContext whole(filledDocument({10, 10}, layer));
    whole.session->actionRecorder = log;
    runSync(command("core.copy").perform(whole));
    runSync(command("core.copyMerged").perform(whole));
    EXPECT_EQ(log->steps, (std::vector<std::string>{"core.copy", "core.copyMerged"}));
}

TEST_F(ClipboardTest, PasteCommandsAreEnabledByWhatThePasteboardHolds)
{
    ClipboardContext context(document({100, 80}, {emptyFrame()}));
    for (const char* id : {"core.paste", "core.pasteInPlace", "core.pasteIntoFrame"})
        EXPECT_FALSE(command(id).isEnabled(context)) << id;
    offer(png(5, 5));
    for (const char* id : {"core.paste", "core.pasteInPlace", "core.pasteIntoFrame"})
        EXPECT_TRUE(command(id).isEnabled(context)) << id;

    runSync(command("core.pasteIntoFrame").perform(context));
    EXPECT_EQ(context.lastEntry().title, "Place Image in Frame");
}

TEST_F(ClipboardTest, ReplayingTheRecordedPasteWithAnEmptyClipboardSaysSo)
{
    Step step(document({10, 10}, {pixelLayer()}));
    for (const char* id : {"core.paste", "core.pasteInPlace", "core.pasteIntoFrame"}) {
        const std::optional<EditError> error = failureOf<EditError>(command(id).replay(step.context));
        ASSERT_TRUE(error) << id;
        EXPECT_STREQ(error->what(), "Not supported: the clipboard holds no image") << id;
    }
}

TEST_F(ClipboardTest, APictureInAnotherProfileIsConvertedAndSaysSo)
{
    QImage picture(6, 4, QImage::Format_RGBA8888);
    picture.fill(QColor(255, 0, 0));
    picture.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    LayerNode layer;
    ClipboardContext context(filledDocument({50, 50}, layer));
    offer(LayerTransferPasteboard::encodePNG(picture));
    runSync(Clipboard::paste(context, false, "core.paste", board()));
    EXPECT_EQ(context.lastEntry().title.rfind("Paste (converted from ", 0), 0u) << context.lastEntry().title;
    // Display P3 red lies outside sRGB: converted, its red exceeds 1.
    EXPECT_GT(pixelAt(context.state(), *context.state().activeLayerID, 25, 25)[0], 1.0f);
}
