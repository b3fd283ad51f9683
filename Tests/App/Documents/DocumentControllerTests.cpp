// Opening files through the document controller: plain images, action files,
// files that a registered importer reads, several files at once, the command
// line, and the desktop's list of recent files.
#include "App/AppDelegate.h"
#include "App/AppServices.h"
#include "App/Documents/DocumentController.h"
#include "App/Documents/RecentDocuments.h"
#include "Core/Actions/ForeignActionSources.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/IO/ImportErrors.h"
#include "Core/IO/ImportedDocument.h"
#include "UI/Canvas/QuietPresentation.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <fstream>

using namespace tavrin;
using namespace tavrin::app;

namespace {

core::ImportedDocument importedWith(std::vector<core::LayerNode> nodes)
{
    std::vector<core::ImportedLayer> layers;
    for (core::LayerNode& node : nodes) layers.emplace_back(std::move(node), core::LayerPixels{});
    return core::ImportedDocument(core::CanvasInfo({64, 32}, {}, 72), std::move(layers), {}, {}, {}, {}, false);
}

/// Claims Photoshop documents; answers two named layers and notes each read.
class LayeredImporter final : public core::DocumentImporter {
public:
    LayeredImporter(bool preservesLayers, std::shared_ptr<int> reads, std::vector<std::string> warnings = {})
        : preservesLayers_(preservesLayers), reads_(std::move(reads)), warnings_(std::move(warnings))
    {
    }
    core::FileFormatDescriptor descriptor() const override
    {
        return core::FileFormatDescriptor("test.layered", core::LocalizedString({}, {}, "Layered"),
                                          {"com.adobe.photoshop-image"}, preservesLayers_, 50);
    }
    core::Task<core::ImportedDocument> read(std::filesystem::path, core::TileFactory) const override
    {
        ++*reads_;
        core::ImportedDocument imported = importedWith({core::tests::pixelLayer("Unten"), core::tests::pixelLayer("Oben")});
        imported.warnings = warnings_;
        co_return imported;
    }

private:
    bool preservesLayers_;
    std::shared_ptr<int> reads_;
    std::vector<std::string> warnings_;
};

struct Opening : ::testing::Test {
    void TearDown() override
    {
        core::ForeignActionOpenSource::reset();
        core::ForeignActionOpenSource::opener = nullptr;
        core::ForeignActionOpenSource::coalescingWindow = std::chrono::milliseconds(200);
        documents.releaseAll();
    }
    /// Registers the packages given (none by default) and opens the controller.
    void start(std::vector<FeatureCatalog::Register> packages = {})
    {
        services.setUp(packages);
        documents.setServices(&services);
        documents.setRecentListFile(folder.filePath("recently-used.xbel"));
        core::ForeignActionOpenSource::coalescingWindow = std::chrono::milliseconds(10);
        core::ForeignActionOpenSource::opener = [this](std::vector<std::filesystem::path> files,
                                                       core::CommandContext&) {
            collected.push_back(std::move(files));
        };
    }
    std::filesystem::path file(const std::string& name) const
    {
        return std::filesystem::path(folder.path().toStdString()) / name;
    }
    std::filesystem::path writePng(const std::string& name, int width = 40, int height = 30)
    {
        QImage image(width, height, QImage::Format_RGBA8888);
        image.fill(Qt::blue);
        image.save(QString::fromStdString(file(name).string()), "PNG");
        return file(name);
    }
    std::filesystem::path writeBytes(const std::string& name, const std::string& bytes)
    {
        std::ofstream(file(name), std::ios::binary) << bytes;
        return file(name);
    }
    std::vector<std::string> openNames() const
    {
        std::vector<std::string> names;
        for (const auto& document : documents.documents()) names.push_back(document->session()->displayName());
        return names;
    }

    QTemporaryDir folder;
    std::vector<std::vector<std::filesystem::path>> collected;
    DocumentController documents;
    AppServices services{documents};
};

} // namespace

TEST_F(Opening, APictureOpensAsAnUntitledDocumentNamedAfterItsBaseName)
{
    start();
    const auto path = writePng("Urlaub am See.png", 40, 30);
    TavrinDocument* document = core::runSync(documents.openDocument(path, false));
    ASSERT_NE(document, nullptr);
    const core::DocumentState& state = document->session()->state();
    EXPECT_EQ(document->session()->displayName(), "Urlaub am See");
    EXPECT_EQ(state.canvas.size, (core::PixelSize{40, 30}));
    ASSERT_EQ(state.layers.size(), 1u);
    EXPECT_EQ(state.layers.front().name, "Background");
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(document->fileURL());
    EXPECT_EQ(document->fileType(), TavrinDocument::nativeType);
}

TEST_F(Opening, AnActionFileOpensNothingShowsNothingAndGoesToTheActionImporter)
{
    start();
    const qsizetype errorsBefore = ui::QuietPresentation::suppressedErrors().size();
    for (const char* name : {"Effekte.atn", "LAUT.ATN"}) {
        bool completed = false;
        std::exception_ptr error;
        documents.openDocument(writeBytes(name, "8BPS-not-really"), true,
                               [&](TavrinDocument* document, bool alreadyOpen, std::exception_ptr e) {
                                   completed = true;
                                   EXPECT_EQ(document, nullptr);
                                   EXPECT_FALSE(alreadyOpen);
                                   error = e;
                               });
        ASSERT_TRUE(completed) << name;
        EXPECT_THROW(std::rethrow_exception(error), core::CancellationError) << name;
    }
    EXPECT_TRUE(documents.documents().empty());
    // Both arrived within the gathering window: one batch, in arrival order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !collected.empty(); }, 2000));
    ASSERT_EQ(collected.size(), 1u);
    EXPECT_EQ(collected[0], (std::vector<std::filesystem::path>{file("Effekte.atn"), file("LAUT.ATN")}));
    EXPECT_EQ(ui::QuietPresentation::suppressedErrors().size(), errorsBefore);

    // Without an action importer the file is dropped (with a fault in the log).
    core::ForeignActionOpenSource::opener = nullptr;
    EXPECT_THROW(core::runSync(documents.openDocument(file("Effekte.atn"), true)), core::CancellationError);
    EXPECT_TRUE(documents.documents().empty());
}

TEST_F(Opening, AFileThatARegisteredImporterClaimsOpensWithItsLayersUntitled)
{
    auto reads = std::make_shared<int>(0);
    start({[reads](core::FeatureRegistry& registry) {
        registry.registerImporter(std::make_shared<LayeredImporter>(true, reads));
    }});
    TavrinDocument* document = core::runSync(documents.openDocument(writeBytes("Plakat.psd", "8BPS"), false));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(*reads, 1);
    EXPECT_EQ(document->session()->displayName(), "Plakat");
    const core::DocumentState& state = document->session()->state();
    ASSERT_EQ(state.layers.size(), 2u);
    EXPECT_EQ(state.layers[0].name, "Unten");
    EXPECT_EQ(state.layers[1].name, "Oben");
}

TEST_F(Opening, APreflightDocumentIsUsedWithoutAskingTheImporter)
{
    auto reads = std::make_shared<int>(0);
    start({[reads](core::FeatureRegistry& registry) {
        registry.registerImporter(std::make_shared<LayeredImporter>(true, reads));
        registry.registerImportPreflight(
            [](std::filesystem::path, core::CommandContext&) -> core::Task<std::optional<core::ImportedDocument>> {
                co_return importedWith({core::tests::pixelLayer("Vorab")});
            });
    }});
    TavrinDocument* document = core::runSync(documents.openDocument(writeBytes("Plakat.psd", "8BPS"), false));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(*reads, 0);
    ASSERT_EQ(document->session()->state().layers.size(), 1u);
    EXPECT_EQ(document->session()->state().layers[0].name, "Vorab");
}

TEST(SingleFlatLayer, OnlyOnePixelLayerOfAFlatImporterIsNamedBackground)
{
    auto reads = std::make_shared<int>(0);
    const auto flat = std::make_shared<LayeredImporter>(false, reads);
    const auto layered = std::make_shared<LayeredImporter>(true, reads);
    core::LayerNode group(core::LayerID::make(), "Gruppe", core::LayerKind::group({}, true));
    struct Case {
        const char* what;
        std::vector<core::LayerNode> layers;
        std::shared_ptr<const core::DocumentImporter> importer;
        std::string expectedFirstName;
    };
    const Case cases[] = {
        {"one pixel layer, flat importer", {core::tests::pixelLayer("Bild")}, flat, "Background"},
        {"one pixel layer, layered importer", {core::tests::pixelLayer("Bild")}, layered, "Bild"},
        {"two layers", {core::tests::pixelLayer("Bild"), core::tests::pixelLayer("Zwei")}, flat, "Bild"},
        {"one group", {group}, flat, "Gruppe"},
    };
    for (const Case& c : cases) {
        core::ImportedDocument imported = importedWith(c.layers);
        DocumentController::nameSingleFlatLayerBackground(imported, c.importer);
        EXPECT_EQ(imported.layers.front().node.name, c.expectedFirstName) << c.what;
    }
}

TEST_F(Opening, OpeningSeveralHandsActionFilesOverTogetherThenOpensTheRestInOrderUntilOneFails)
{
    start();
    const std::vector<std::filesystem::path> files = {writePng("eins.png"), writeBytes("a.atn", "x"),
                                                      writePng("zwei.png"), writeBytes("b.atn", "x"),
                                                      writePng("drei.png")};
    core::runSync(documents.open(files));
    EXPECT_EQ(openNames(), (std::vector<std::string>{"eins", "zwei", "drei"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !collected.empty(); }, 2000));
    ASSERT_EQ(collected.size(), 1u);
    EXPECT_EQ(collected[0], (std::vector<std::filesystem::path>{file("a.atn"), file("b.atn")}));

    documents.releaseAll();
    const std::vector<std::filesystem::path> failing = {writePng("vorher.png"), writeBytes("kaputt.png", "no image"),
                                                        writePng("nachher.png")};
    EXPECT_THROW(core::runSync(documents.open(failing)), core::ImportError);
    EXPECT_EQ(openNames(), std::vector<std::string>{"vorher"});
}

TEST_F(Opening, QuietRunsLeaveTheRecentFilesAlone)
{
    start();
    core::runSync(documents.openDocument(writePng("still.png"), false));
    EXPECT_FALSE(QFile::exists(folder.filePath("recently-used.xbel")));
}

TEST(LaunchArguments, FilesAreTheArgumentsThatAreNoSettings)
{
    struct Case {
        QStringList arguments;
        bool treatAsOpen;
        QStringList expected;
    };
    const Case cases[] = {
        {{"tavrin", "picture.png"}, true, {"picture.png"}},
        {{"tavrin", "-QVWatchdog", "a.png", "b.tavdoc"}, true, {"b.tavdoc"}},
        {{"tavrin", "-QVWatchdog", "-QVPanelHullOff", "a.png"}, true, {}},
        {{"tavrin", "-QVWatchdogThresholdMs", "-5", "a.png"}, true, {"a.png"}},
        {{"tavrin", "picture.png"}, false, {}},
        {{"tavrin"}, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppDelegate::launchFiles(c.arguments, c.treatAsOpen), c.expected) << c.arguments.join(' ').toStdString();
}

namespace {

struct Bookmark {
    QString href, added, mimeType;
    qint64 count = 0;
};

std::vector<Bookmark> bookmarks(const QString& list)
{
    QFile file(list);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QXmlStreamReader reader(&file);
    std::vector<Bookmark> found;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) continue;
        if (reader.name() == QLatin1String("bookmark"))
            found.push_back({reader.attributes().value("href").toString(), reader.attributes().value("added").toString(),
                             {}, 0});
        else if (reader.name() == QLatin1String("mime-type") && !found.empty())
            found.back().mimeType = reader.attributes().value("type").toString();
        else if (reader.name() == QLatin1String("application") && !found.empty() &&
                 reader.attributes().value("name") == QLatin1String("tavrin"))
            found.back().count = reader.attributes().value("count").toLongLong();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return found;
}

} // namespace

TEST(RecentFiles, NotingAddsOrRefreshesOneEntryAndKeepsEveryOtherOne)
{
    QTemporaryDir folder;
    const QString list = folder.filePath("share/recently-used.xbel");
    const std::filesystem::path picture = folder.filePath("Bild.png").toStdString();
    QImage(4, 4, QImage::Format_RGBA8888).save(QString::fromStdString(picture.string()), "PNG");

    ASSERT_TRUE(RecentDocuments::note(picture, list));
    std::vector<Bookmark> entries = bookmarks(list);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].href, QUrl::fromLocalFile(QString::fromStdString(picture.string())).toString(QUrl::FullyEncoded));
    EXPECT_EQ(entries[0].mimeType, "image/png");
    EXPECT_EQ(entries[0].count, 1);
    const QString added = entries[0].added;

    // Another program's entry, written as a desktop toolkit writes it.
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    text.replace("</xbel>", "<bookmark href=\"file:///tmp/other.txt\" added=\"2020-01-01T00:00:00.000000Z\" "
                            "modified=\"2020-01-01T00:00:00.000000Z\" visited=\"2020-01-01T00:00:00.000000Z\">"
                            "<info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"text/plain\"/>"
                            "<bookmark:applications><bookmark:application name=\"gedit\" exec=\"'gedit %u'\" "
                            "modified=\"2020-01-01T00:00:00.000000Z\" count=\"7\"/></bookmark:applications>"
                            "</metadata></info></bookmark></xbel>");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();

    ASSERT_TRUE(RecentDocuments::note(picture, list));
    entries = bookmarks(list);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].href, "file:///tmp/other.txt");
    EXPECT_EQ(entries[1].count, 2);
    EXPECT_EQ(entries[1].added, added);
}

TEST(RecentFiles, AListThatCannotBeUnderstoodIsLeftAsItWas)
{
    QTemporaryDir folder;
    const QString list = folder.filePath("recently-used.xbel");
    for (const QByteArray& damaged : {QByteArray("<xbel version=\"1.0\"><bookmark href=\"x\">"),
                                      QByteArray("<html><body/></html>"), QByteArray("\x00\x01garbage", 9)}) {
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        EXPECT_FALSE(RecentDocuments::note("/tmp/some.png", list));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), damaged);
    }
}

namespace {

std::vector<std::string> asked;
TavrinDocument::CloseAnswer firstAnswer = TavrinDocument::CloseAnswer::discard;

core::Task<TavrinDocument::CloseAnswer> recordingQuestion(TavrinDocument& document)
{
    asked.push_back(document.displayName());
    co_return asked.size() == 1 ? firstAnswer : TavrinDocument::CloseAnswer::discard;
}

} // namespace

TEST_F(Opening, TheReviewDescribesEachEditedDocumentByNameAndWhatKeepsIt)
{
    start();
    TavrinDocument* untitled = documents.openUntitledDocument(TavrinDocument::defaultState({8, 8}, {}), "Skizze", false);
    EXPECT_EQ(DocumentController::reviewDescription(*untitled), "Skizze (ungesichert)");
    untitled->setAutosavedContentsFileURL(file("skizze.tavdoc"));
    EXPECT_EQ(DocumentController::reviewDescription(*untitled), "Skizze (ungesichert, Autosave vorhanden)");
    untitled->setAutosavedContentsFileURL(std::nullopt);
    untitled->setFileURL(file("Skizze.tavdoc"));
    EXPECT_EQ(DocumentController::reviewDescription(*untitled), "Skizze");
}

TEST_F(Opening, TheReviewAsksAboutEditedDocumentsOnlyAndStopsAtTheFirstCancel)
{
    start();
    TavrinDocument::CloseQuestion kept = TavrinDocument::closeQuestion;
    TavrinDocument::closeQuestion = recordingQuestion;
    for (const char* name : {"Eins", "Unverändert", "Zwei"}) {
        TavrinDocument* document = documents.openUntitledDocument(TavrinDocument::defaultState({8, 8}, {}), name, false);
        if (std::string(name) != "Unverändert") document->updateChangeCount(DocumentChange::done);
    }
    struct Case {
        TavrinDocument::CloseAnswer first;
        bool expectedAll;
        std::vector<std::string> expectedAsked;
    };
    for (const Case& c : {Case{TavrinDocument::CloseAnswer::cancel, false, {"Eins"}},
                          Case{TavrinDocument::CloseAnswer::discard, true, {"Eins", "Zwei"}}}) {
        asked.clear();
        firstAnswer = c.first;
        std::optional<bool> reviewed;
        documents.reviewUnsavedDocuments([&reviewed](bool all) { reviewed = all; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return reviewed.has_value(); }, 30000));
        EXPECT_EQ(*reviewed, c.expectedAll);
        EXPECT_EQ(asked, c.expectedAsked);
    }
    TavrinDocument::closeQuestion = kept;
}

TEST_F(Opening, ANewDocumentTakesTheWholeCanvasAndOneLayerFilledOrTransparent)
{
    start();
    const core::CanvasInfo canvas({30, 20}, core::ColorProfile::displayP3(), 300);
    struct Case {
        std::optional<core::RGBAColor> background;
        bool filled;
    };
    for (const Case& c : {Case{core::RGBAColor{1, 0, 0, 1}, true}, Case{std::nullopt, false}}) {
        const std::shared_ptr<core::DocumentSession> session =
            core::runSync(documents.newDocument(canvas, c.background, std::string("Neu")));
        const core::DocumentState& state = session->state();
        EXPECT_EQ(state.canvas, canvas);
        EXPECT_EQ(session->displayName(), "Neu");
        ASSERT_EQ(state.layers.size(), 1u);
        const core::LayerPixels& pixels = state.pixels.at(state.layers.front().id);
        ASSERT_TRUE(pixels.color);
        EXPECT_EQ(pixels.color->tightBounds(),
                  c.filled ? std::optional<core::PixelRect>(core::PixelRect{0, 0, 30, 20}) : std::nullopt);
    }
}

TEST_F(Opening, ImportWarningsAreShownInTheWindowOnlyWhenTheDocumentIsDisplayed)
{
    auto reads = std::make_shared<int>(0);
    auto shown = std::make_shared<std::vector<std::vector<std::string>>>();
    start({[reads, shown](core::FeatureRegistry& registry) {
        registry.registerImporter(
            std::make_shared<LayeredImporter>(true, reads, std::vector<std::string>{"Ebenenstil weggelassen"}));
        registry.registerImportWarningsPresenter(
            [shown](const std::vector<std::string>& warnings, core::CommandContext& context) {
                EXPECT_NE(context.document(), nullptr);
                shown->push_back(warnings);
            });
    }});
    core::runSync(documents.openDocument(writeBytes("still.psd", "8BPS"), false));
    EXPECT_TRUE(shown->empty());
    core::runSync(documents.openDocument(writeBytes("gezeigt.psd", "8BPS"), true));
    ASSERT_EQ(shown->size(), 1u);
    EXPECT_EQ(shown->front(), std::vector<std::string>{"Ebenenstil weggelassen"});
}
