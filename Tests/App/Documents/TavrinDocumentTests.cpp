// The document class: its default value, reading packages and images,
// saving with a preview, failing saves, autosaves beside the user's file and
// their recovery, and closing and saving around a stroke still being finished.
#include "App/Documents/AutosaveRecovery.h"
#include "App/Documents/DocumentContext.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Commands/FileActions.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/IO/ImportErrors.h"
#include "Core/IO/PackageTestSupport.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/LogCapture.h"
#include "Core/Support/Parallel.h"
#include "App/DocumentTestSupport.h"
#include "UI/Canvas/QuietPresentation.h"

#include <QImage>

#include <fstream>

using namespace tavrin;
using namespace tavrin::app;
using namespace tavrin::app::tests;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using core::testing::ScratchFolder;

namespace {

std::string nativeType()
{
    return std::string(TavrinDocument::nativeType);
}

void writePNG(const fs::path& path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(QColor(200, 40, 40));
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "png"));
}

std::uint32_t crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

/// A PNG whose header claims `edge` × `edge` pixels and that holds almost nothing.
void writeHugePNGHeader(const fs::path& path, std::uint32_t edge)
{
    auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    const std::string ihdr = "IHDR" + be32(edge) + be32(edge) + std::string{8, 6, 0, 0, 0};
    std::string bytes = "\x89PNG\r\n\x1a\n";
    bytes += be32(13) + ihdr + be32(crc32(ihdr));
    // An empty data chunk and the end: a reader sees a whole header.
    bytes += be32(0) + "IDAT" + be32(crc32("IDAT"));
    bytes += be32(0) + "IEND" + be32(crc32("IEND"));
    std::ofstream(path, std::ios::binary) << bytes;
}

void renameActiveLayer(core::DocumentSession& session, const std::string& name)
{
    core::DocumentState state = session.state();
    state.update(*state.activeLayerID, [&](core::LayerNode& node) { node.name = name; });
    session.commitSynchronously(std::move(state), "Rename", std::nullopt, core::HistoryKind::edit, nullptr);
}

std::string activeLayerName(const core::DocumentState& state)
{
    return state.activeLayer() ? state.activeLayer()->name : std::string();
}

std::string errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::exception_ptr failureOf(core::Task<void> task)
{
    try {
        core::runSync(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

/// Autosave records in the test's own folder.
struct DocumentFiles : DocumentsFixture {
    void SetUp() override
    {
        DocumentsFixture::SetUp();
        AutosaveRecovery::setFolder(folder / "Autosave Information");
    }
    void TearDown() override
    {
        DocumentsFixture::TearDown();
        AutosaveRecovery::setFolder({});
        TavrinDocument::savePanel = nullptr;
        TavrinDocument::closeQuestion = nullptr;
    }

    TavrinDocument* open(core::DocumentState state, std::string name = "Doc")
    {
        return documents.openUntitledDocument(std::move(state), std::move(name), false);
    }
    /// A document saved at `<folder>/<name>.tavdoc`.
    TavrinDocument* saved(core::DocumentState state, const std::string& name)
    {
        TavrinDocument* document = open(std::move(state), name);
        core::runSync(document->save(folder / (name + ".tavdoc"), nativeType(), SaveOperation::saveAs));
        return document;
    }
    void answerSavePanelWith(fs::path path)
    {
        TavrinDocument::savePanel = [path](TavrinDocument&, SaveOperation, std::vector<std::string> types)
            -> core::Task<std::optional<std::pair<fs::path, std::string>>> {
            co_return std::make_pair(path, types.front());
        };
    }

    ScratchFolder folder;
};

} // namespace

// ====================================================================== types and default value

TEST(TavrinDocumentTypes, SaveOffersPackageAndOnlyACopyOffersPNG)
{
    const std::vector<std::string> nativeOnly{nativeType()};
    const std::vector<std::string> both{nativeType(), "public.png"};
    EXPECT_EQ(nativeOnly, TavrinDocument::writableTypes(SaveOperation::save));
    EXPECT_EQ(nativeOnly, TavrinDocument::writableTypes(SaveOperation::saveAs));
    EXPECT_EQ(nativeOnly, TavrinDocument::writableTypes(SaveOperation::autosave));
    EXPECT_EQ(both, TavrinDocument::writableTypes(SaveOperation::saveTo));
    EXPECT_EQ(nativeType(), TavrinDocument::readableTypes().front());
    EXPECT_EQ(10u, TavrinDocument::readableTypes().size());
}

TEST(TavrinDocumentTypes, TypeOfAFileFollowsItsExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a.tavdoc", "local.tavrin.document"}, {"a.TAVDOC", "local.tavrin.document"}, {"a.png", "public.png"},
        {"a.JPG", "public.jpeg"},              {"a.webp", "org.webmproject.webp"},    {"a.psd", "com.adobe.photoshop-image"},
        {"a.txt", ""},                         {"noextension", ""}};
    for (const auto& [name, type] : cases) EXPECT_EQ(type, TavrinDocument::typeForContents(name)) << name;
}

TEST(TavrinDocumentDefault, UntitledIsOneWhiteBackgroundLayer)
{
    const core::DocumentState state = TavrinDocument::defaultState(TavrinDocument::defaultSize, core::RGBAColor::white);
    EXPECT_EQ(core::PixelSize(1920, 1080), state.canvas.size);
    EXPECT_EQ(72, state.canvas.dpi);
    EXPECT_EQ(core::ColorProfile::sRGB(), state.canvas.profile);
    ASSERT_EQ(1u, state.layers.size());
    EXPECT_EQ("Background", state.layers[0].name);
    EXPECT_EQ(state.layers[0].id, state.activeLayerID);
    EXPECT_EQ(std::vector<core::LayerID>{state.layers[0].id}, state.selectedLayerIDs);
    EXPECT_FALSE(state.selection);

    const core::DocumentState clear = TavrinDocument::defaultState({300, 200}, std::nullopt);
    const core::TileGrid& grid = *clear.pixels.at(clear.layers[0].id).color;
    EXPECT_TRUE(grid.tiles().empty());
    EXPECT_EQ(core::Float4{}, grid.fill());
}

// ====================================================================== reading

TEST_F(DocumentFiles, OpenedImageBecomesAnUntitledUneditedDocumentNamedAfterIt)
{
    writePNG(folder / "picture.png", 40, 30);
    auto document = std::make_unique<TavrinDocument>(documents);
    core::runSync(document->readContents(folder / "picture.png"));
    EXPECT_EQ("public.png", document->fileType());
    document->makeWindowControllers();

    EXPECT_EQ("picture", document->displayName());
    EXPECT_FALSE(document->fileURL());
    EXPECT_EQ(nativeType(), document->fileType());
    EXPECT_FALSE(document->isDocumentEdited());
    const core::DocumentState& state = document->session()->state();
    EXPECT_EQ(core::PixelSize(40, 30), state.canvas.size);
    ASSERT_EQ(1u, state.layers.size());
    EXPECT_EQ("Background", state.layers[0].name);
    EXPECT_EQ("picture", document->session()->displayName());
}

TEST_F(DocumentFiles, PackageExtensionWinsOverTheReportedType)
{
    core::TavdocFormat::write(core::testing::paintDocument(), folder / "Painted.tavdoc");
    TavrinDocument document(documents);
    document.read(folder / "Painted.tavdoc", "public.png");
    document.makeWindowControllers();
    EXPECT_EQ("Paint", document.session()->state().layers.at(0).name);
}

TEST_F(DocumentFiles, UnreadableOrOversizedFilesFailWithOneClearError)
{
    std::ofstream(folder / "broken.png") << "this is not a picture";
    std::ofstream(folder / "empty.jpg");
    writeHugePNGHeader(folder / "huge.png", 200000);
    core::TavdocFormat::write(core::testing::paintDocument(), folder / "Damaged.tavdoc");
    fs::remove(folder / "Damaged.tavdoc" / "manifest.json");
    std::ofstream(folder / "Damaged.tavdoc" / "manifest.json") << "{ not json";

    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"broken.png", "“broken.png” could not be read."},
        {"empty.jpg", "“empty.jpg” could not be read."},
        {"huge.png", "huge.png"},
        {"Damaged.tavdoc", "The document is damaged"},
    };
    for (const Case& c : cases) {
        TavrinDocument document(documents);
        const std::exception_ptr error = failureOf(document.readContents(folder / c.file));
        ASSERT_TRUE(error) << c.file;
        EXPECT_NE(std::string::npos, errorText(error).find(c.message)) << c.file << ": " << errorText(error);
    }
    // The oversized picture is refused by its header, before anything is decoded.
    TavrinDocument huge(documents);
    try {
        huge.read(folder / "huge.png", "public.png");
        ADD_FAILURE() << "read a 200000² picture";
    } catch (const core::ImportError& error) {
        EXPECT_EQ(core::ImportError::Kind::tooLarge, error.kind());
    }
}

// ====================================================================== saving

TEST_F(DocumentFiles, SavedPackageReopensEqualWithManifestAndPreview)
{
    const core::DocumentState rich = core::testing::richDocument();
    TavrinDocument* document = saved(rich, "Rich");
    const fs::path package = folder / "Rich.tavdoc";
    EXPECT_TRUE(fs::exists(package / "manifest.json"));
    EXPECT_EQ(package, document->fileURL());
    EXPECT_EQ("Rich", document->displayName());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(1u, document->saveCounter());
    EXPECT_FALSE(document->pendingWriteToken());
    core::testing::expectSameDocument(document->session()->state(), core::TavdocFormat::read(package));
}

TEST_F(DocumentFiles, PreviewIsAtMost1024OnTheLongerSideAndNeverEnlarged)
{
    const std::pair<core::PixelSize, QSize> cases[] = {
        {{4000, 3000}, {1024, 768}}, {{800, 600}, {800, 600}}, {{1, 1}, {1, 1}}, {{3000, 4000}, {768, 1024}}};
    int n = 0;
    for (const auto& [canvas, preview] : cases) {
        const std::string name = "Preview" + std::to_string(n++);
        saved(TavrinDocument::defaultState(canvas, core::RGBAColor::white), name);
        const QImage image(QString::fromStdString((folder / (name + ".tavdoc") / "preview" / "composite.png").string()));
        EXPECT_EQ(preview, image.size()) << canvas.width << " × " << canvas.height;
    }
}

TEST_F(DocumentFiles, SaveToPNGWritesTheFullCompositeAndKeepsTheDocumentsFile)
{
    TavrinDocument* document = saved(TavrinDocument::defaultState({4000, 3000}, core::RGBAColor::white), "Big");
    renameActiveLayer(*document->session(), "edited");
    core::runSync(document->save(folder / "Big.png", "public.png", SaveOperation::saveTo));
    const QImage image(QString::fromStdString((folder / "Big.png").string()));
    EXPECT_EQ(QSize(4000, 3000), image.size());
    EXPECT_EQ(qRgb(255, 255, 255), image.pixel(3999, 2999));
    EXPECT_EQ(folder / "Big.tavdoc", document->fileURL());
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(DocumentFiles, WriteNeedsASnapshotOffTheMainThread)
{
    TavrinDocument* document = open(core::testing::paintDocument());
    const fs::path target = folder / "Direct.tavdoc";
    auto offMain = [&]() -> core::Task<void> {
        co_await core::runOffMain([&] { document->write(target, nativeType(), SaveOperation::save, std::nullopt); });
    };
    const std::exception_ptr error = failureOf(offMain());
    ASSERT_TRUE(error);
    EXPECT_EQ("Not supported: snapshot", errorText(error));
    EXPECT_FALSE(fs::exists(target));
    // On the main thread the session's value is used.
    document->write(target, nativeType(), SaveOperation::save, std::nullopt);
    EXPECT_EQ("Paint", core::TavdocFormat::read(target).layers.at(0).name);
}

TEST_F(DocumentFiles, FailingSaveKeepsThePreviousFileAndTellsTheUser)
{
    TavrinDocument* document = saved(core::testing::paintDocument(), "Kept");
    renameActiveLayer(*document->session(), "second version");
    const auto errorsBefore = ui::QuietPresentation::suppressedErrors().size();
    bool ok = true;
    {
        FileSizeLimit full(1024);
        ok = core::runSync(document->saveDocument());
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(errorsBefore + 1, ui::QuietPresentation::suppressedErrors().size());
    EXPECT_EQ("Paint", activeLayerName(core::TavdocFormat::read(folder / "Kept.tavdoc")));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(folder / "Kept.tavdoc", document->fileURL());
    EXPECT_FALSE(document->pendingWriteToken());
    // Once there is room again, the same document saves.
    EXPECT_TRUE(core::runSync(document->saveDocument()));
    EXPECT_EQ("second version", activeLayerName(core::TavdocFormat::read(folder / "Kept.tavdoc")));
    EXPECT_FALSE(document->isDocumentEdited());
}

// ====================================================================== autosave

TEST_F(DocumentFiles, AutosaveGoesBesideTheFileAndNeverRewritesIt)
{
    TavrinDocument* document = saved(core::testing::paintDocument(), "Pic");
    const std::string manifestBefore = core::testing::readBytes(folder / "Pic.tavdoc" / "manifest.json");
    renameActiveLayer(*document->session(), "autosaved edit");
    ASSERT_TRUE(document->hasUnautosavedChanges());

    EXPECT_TRUE(core::runSync(document->autosave()));
    const fs::path autosave = folder / ".Pic (Autosaved).tavdoc";
    EXPECT_EQ(autosave, document->autosavedContentsFileURL());
    EXPECT_EQ("autosaved edit", activeLayerName(core::TavdocFormat::read(autosave)));
    EXPECT_EQ(manifestBefore, core::testing::readBytes(folder / "Pic.tavdoc" / "manifest.json"));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(document->hasUnautosavedChanges());
    // Recorded for the next start, and held by this document while it lives.
    std::size_t records = 0;
    for (const auto& item : fs::directory_iterator(folder / "Autosave Information"))
        records += item.path().string().ends_with(".autosave.json");
    EXPECT_EQ(1u, records);
    EXPECT_TRUE(AutosaveRecovery::Claim::isHeld(autosave));
    EXPECT_TRUE(AutosaveRecovery::pending().empty());

    // Saving puts the changes into the file; the autosave and its record go.
    EXPECT_TRUE(core::runSync(document->saveDocument()));
    EXPECT_FALSE(fs::exists(autosave));
    EXPECT_FALSE(document->autosavedContentsFileURL());
    EXPECT_TRUE(AutosaveRecovery::pending().empty());
    EXPECT_FALSE(AutosaveRecovery::Claim::isHeld(autosave));
    EXPECT_EQ("autosaved edit", activeLayerName(core::TavdocFormat::read(folder / "Pic.tavdoc")));
}

TEST_F(DocumentFiles, AutosaveLeftByACrashIsOfferedBackOnTheNextStart)
{
    TavrinDocument* document = saved(core::testing::paintDocument(), "Crash");
    renameActiveLayer(*document->session(), "unsaved work");
    ASSERT_TRUE(core::runSync(document->autosave()));
    TavrinDocument* untitled = open(TavrinDocument::defaultState({64, 64}, core::RGBAColor::white), "Sketch");
    renameActiveLayer(*untitled->session(), "sketch work");
    ASSERT_TRUE(core::runSync(untitled->autosave()));
    ASSERT_TRUE(untitled->autosavedContentsFileURL());
    EXPECT_EQ(folder / "Autosave Information", untitled->autosavedContentsFileURL()->parent_path());

    // The program ends without closing its documents, as in a crash.
    documents.releaseAll();
    const std::vector<TavrinDocument*> restored = AutosaveRecovery::restore(documents);
    ASSERT_EQ(2u, restored.size());
    std::map<std::string, TavrinDocument*> byName;
    for (TavrinDocument* d : restored) byName[activeLayerName(d->session()->state())] = d;
    ASSERT_TRUE(byName.count("unsaved work") && byName.count("sketch work"));

    TavrinDocument* back = byName["unsaved work"];
    EXPECT_EQ(folder / "Crash.tavdoc", back->fileURL());
    EXPECT_EQ("Crash", back->displayName());
    EXPECT_TRUE(back->isDocumentEdited());
    EXPECT_EQ("Paint", activeLayerName(core::TavdocFormat::read(folder / "Crash.tavdoc")));
    EXPECT_FALSE(byName["sketch work"]->fileURL());
    EXPECT_EQ("Sketch", byName["sketch work"]->displayName());

    // Closing (after discarding) removes what was offered; nothing is offered again.
    const fs::path autosave = *back->autosavedContentsFileURL();
    back->close();
    byName["sketch work"]->close();
    EXPECT_FALSE(fs::exists(autosave));
    EXPECT_TRUE(AutosaveRecovery::pending().empty());
    EXPECT_TRUE(fs::exists(folder / "Crash.tavdoc"));
}

TEST_F(DocumentFiles, DamagedAutosaveIsNotOpenedAndKeptOnDisk)
{
    TavrinDocument* document = saved(core::testing::paintDocument(), "Torn");
    renameActiveLayer(*document->session(), "edit");
    ASSERT_TRUE(core::runSync(document->autosave()));
    const fs::path autosave = *document->autosavedContentsFileURL();
    documents.releaseAll();
    core::testing::writeBytes(autosave / "index.json", "damaged");

    EXPECT_TRUE(AutosaveRecovery::restore(documents).empty());
    EXPECT_TRUE(documents.documents().empty());
    EXPECT_TRUE(fs::exists(autosave));
    EXPECT_TRUE(AutosaveRecovery::pending().empty());
}

// ====================================================================== closing and the finish gate

TEST_F(DocumentFiles, ClosingAnEditedDocumentFollowsTheAnswer)
{
    struct Case {
        TavrinDocument::CloseAnswer answer;
        bool closes;
        bool saved;
    };
    const Case cases[] = {{TavrinDocument::CloseAnswer::cancel, false, false},
                          {TavrinDocument::CloseAnswer::discard, true, false},
                          {TavrinDocument::CloseAnswer::save, true, true}};
    int n = 0;
    for (const Case& c : cases) {
        const fs::path target = folder / ("Closing" + std::to_string(n++) + ".tavdoc");
        answerSavePanelWith(target);
        TavrinDocument::closeQuestion = [answer = c.answer](TavrinDocument&) -> core::Task<TavrinDocument::CloseAnswer> {
            co_return answer;
        };
        TavrinDocument* document = open(core::testing::paintDocument());
        EXPECT_TRUE(core::runSync(document->canClose())) << "unedited";
        renameActiveLayer(*document->session(), "edited");
        EXPECT_EQ(c.closes, core::runSync(document->canClose()));
        EXPECT_EQ(c.saved, fs::exists(target));
        document->close();
    }
}

struct DocumentStrokeGate : DocumentFiles {
    HeldStrokes strokes;
    FakeClock clock;
    core::tests::LogCapture log;

    std::size_t logged(const std::string& part) const
    {
        std::size_t n = 0;
        for (const auto& line : log.lines()) n += line.text.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(DocumentStrokeGate, SaveWaitsTwoSecondsThenSavesAnyway)
{
    TavrinDocument* document = saved(core::testing::paintDocument(), "Waiting");
    renameActiveLayer(*document->session(), "before the stroke");
    HeldStroke& stroke = strokes.releasedOn(*document->session());

    EXPECT_TRUE(core::runSync(document->saveDocument()));
    EXPECT_EQ(StrokeFinishGate::Duration(2s), clock.elapsed());
    EXPECT_EQ(1u, logged("Sichern: auf Strichabschluss gewartet 2 s – Zeitgrenze erreicht"));
    EXPECT_EQ("before the stroke", activeLayerName(core::TavdocFormat::read(folder / "Waiting.tavdoc")));
    HeldStrokes::finish(*document->session(), stroke);
}

TEST_F(DocumentStrokeGate, StrokeFinishedWithinTheWaitIsInTheSavedFile)
{
    TavrinDocument* document = saved(core::testing::paintDocument(), "Stroked");
    HeldStroke& stroke = strokes.releasedOn(*document->session());
    clock.at(1s, [&] { HeldStrokes::finish(*document->session(), stroke); });

    EXPECT_TRUE(core::runSync(document->saveDocument()));
    EXPECT_EQ(StrokeFinishGate::Duration(1s), clock.elapsed());
    EXPECT_EQ("Paint painted", activeLayerName(core::TavdocFormat::read(folder / "Stroked.tavdoc")));
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(DocumentStrokeGate, CloseIsRefusedWhenTheStrokeNeverFinishes)
{
    TavrinDocument::closeQuestion = [](TavrinDocument&) -> core::Task<TavrinDocument::CloseAnswer> {
        ADD_FAILURE() << "asked about changes while a stroke was unfinished";
        co_return TavrinDocument::CloseAnswer::discard;
    };
    TavrinDocument* document = open(core::testing::paintDocument());
    HeldStroke& stroke = strokes.releasedOn(*document->session());

    EXPECT_FALSE(core::runSync(document->canClose()));
    EXPECT_EQ(StrokeFinishGate::Duration(30s), clock.elapsed());
    EXPECT_EQ(1u, logged("Schließen: auf Strichabschluss gewartet 30 s – harte Grenze erreicht"));
    EXPECT_EQ(1u, logged("Schließen: Strichabschluss nach 30 s nicht übernommen – abgebrochen"));
    EXPECT_EQ(1u, documents.documents().size());
    HeldStrokes::finish(*document->session(), stroke);
}

TEST_F(DocumentStrokeGate, WindowCloseWaitsForTheStrokeAndThenAsks)
{
    int asked = 0;
    TavrinDocument::closeQuestion = [&asked](TavrinDocument&) -> core::Task<TavrinDocument::CloseAnswer> {
        ++asked;
        co_return TavrinDocument::CloseAnswer::discard;
    };
    TavrinDocument* document = open(core::testing::paintDocument());
    HeldStroke& stroke = strokes.releasedOn(*document->session());
    clock.at(5s, [&] { HeldStrokes::finish(*document->session(), stroke); });

    EXPECT_FALSE(document->windowController()->close());
    ASSERT_TRUE(spinUntil([&] { return documents.documents().empty(); }));
    EXPECT_EQ(1, asked); // the stroke left the document edited
    EXPECT_EQ(StrokeFinishGate::Duration(5s), clock.elapsed());
}

// ====================================================================== revert and duplicate

TEST_F(DocumentFiles, RevertWhileAnEditHoldsTheSessionChangesNothing)
{
    TavrinDocument* document = saved(core::testing::paintDocument(), "Revert");
    renameActiveLayer(*document->session(), "edited");
    HeldStrokes strokes;
    HeldStroke& stroke = strokes.releasedOn(*document->session());
    try {
        document->revert(folder / "Revert.tavdoc", nativeType());
        ADD_FAILURE() << "reverted a held document";
    } catch (const core::EditError& error) {
        EXPECT_STREQ("Another action is still running.", error.what());
    }
    EXPECT_EQ("edited", activeLayerName(document->session()->state()));
    HeldStrokes::finish(*document->session(), stroke);

    document->revert(folder / "Revert.tavdoc", nativeType());
    EXPECT_EQ("Paint", activeLayerName(document->session()->state()));
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(DocumentFiles, DuplicateIsANamedCopyWithAHistoryOfItsOwn)
{
    TavrinDocument* document = open(core::testing::paintDocument(), "Poster");
    renameActiveLayer(*document->session(), "edited");
    TavrinDocument* copy = document->duplicate();
    EXPECT_EQ("Poster copy", copy->displayName());
    EXPECT_EQ("edited", activeLayerName(copy->session()->state()));
    EXPECT_FALSE(copy->fileURL());
    EXPECT_EQ(0u, copy->session()->history().current());
}

// ====================================================================== the File menu

TEST_F(DocumentFiles, TheFileMenusSaveAndCloseReachTheDocumentInFront)
{
    FileActions::install(services, documents);
    TavrinDocument* document = saved(core::testing::paintDocument(), "Menu");
    document->makeWindowControllers();
    DocumentWindowController* window = document->windowController();
    ASSERT_NE(window, nullptr);
    services.setActiveWindowController(window);
    renameActiveLayer(*document->session(), "from the menu");

    core::runSync(services.registry->perform("core.save", *window->context()));
    ASSERT_TRUE(spinUntil([&] { return !document->isDocumentEdited(); }));
    EXPECT_EQ("from the menu", activeLayerName(core::TavdocFormat::read(folder / "Menu.tavdoc")));

    core::runSync(services.registry->perform("core.close", *window->context()));
    EXPECT_TRUE(spinUntil([&] { return documents.documents().empty(); }));
    FileActions::uninstall();
}
