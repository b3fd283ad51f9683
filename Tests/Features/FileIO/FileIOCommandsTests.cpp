// The file commands through a test context: what is enabled without a
// document, quick export, Place's remembered choice and message, Open as
// Layers without a document, and import notes replacing each other.
#include "Features/FileIO/Commands/FileIOCommands.h"
#include "Features/FileIO/Export/FileIOSettings.h"
#include "Features/FileIO/FileIOPackage.h"
#include "Features/FileIO/UI/FilePanels.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/IO/ImageDecoding.h"

#include "FileIOTestContext.h"

#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::fileio;
using namespace tavrin::core::tests;
using tavrin::fileio::tests::FileIOTestContext;

namespace {

/// Answers the next file panels: picks `file`, optionally changes the
/// panel first, and accepts it.
struct PanelAnswer {
    explicit PanelAnswer(std::filesystem::path file, std::function<void(QFileDialog&)> before = {})
    {
        FilePanels::onPanelShown = [file, before](QFileDialog& dialog) {
            QPointer<QFileDialog> guarded(&dialog);
            QTimer::singleShot(0, [guarded, file, before] {
                if (!guarded) return;
                if (before) before(*guarded);
                guarded->selectFile(QString::fromStdString(file.string()));
                static_cast<QDialog*>(guarded.data())->accept();
            });
        };
    }
    ~PanelAnswer() { FilePanels::onPanelShown = nullptr; }
};

struct CommandsFixture {
    FileIOTestContext context;
    std::shared_ptr<core::DocumentSession> session;
    QTemporaryDir dir;

    CommandsFixture()
    {
        FileIOPackage::registerIn(context.features);
        session = core::DocumentSession::make(
            document({40, 30}, {pixelLayer("base")}, {colorGrid(core::PixelRect(0, 0, 40, 30), {0, 0, 1, 1})}),
            nullptr, context.jobCenter, nullptr, "Poster", &roomyPool());
        context.current = session.get();
    }
    std::filesystem::path at(const std::string& name) const { return std::filesystem::path(dir.path().toStdString()) / name; }
    std::exception_ptr run(const char* id)
    {
        return runCatching(context.features.command(id)->perform(context));
    }
};

} // namespace

TEST(FileIOCommands, WithoutADocumentOnlyOpenAsLayersIsEnabled)
{
    FileIOTestContext context;
    FileIOPackage::registerIn(context.features);
    const struct {
        const char* id;
        bool enabled;
    } cases[] = {{FileIOCommands::exportAs, false},
                 {FileIOCommands::quickExportPNG, false},
                 {FileIOCommands::place, false},
                 {FileIOCommands::openAsLayers, true}};
    for (const auto& c : cases) {
        const auto* command = context.features.command(c.id);
        ASSERT_NE(command, nullptr) << c.id;
        EXPECT_EQ(command->enabled(context), c.enabled) << c.id;
        EXPECT_FALSE(command->isRecordable()) << c.id;
    }
    EXPECT_EQ(context.features.command(FileIOCommands::exportAs)->shortcut, core::ShortcutKey::parsing("alt+shift+cmd+w"));
    EXPECT_EQ(context.features.command(FileIOCommands::openAsLayers)->shortcut, core::ShortcutKey::parsing("shift+cmd+o"));
}

TEST(FileIOCommands, OpenAsLayersWithoutADocumentOpensTheFiles)
{
    CommandsFixture f;
    f.context.current = nullptr;
    QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString(f.at("a.png").string()));
    PanelAnswer answer(f.at("a.png"));
    ASSERT_EQ(f.run(FileIOCommands::openAsLayers), nullptr);
    EXPECT_EQ(f.context.opened, (std::vector<std::filesystem::path>{f.at("a.png")}));
}

TEST(FileIOCommands, QuickExportWritesTheWholeCanvasIn8BitsAndStoresNothing)
{
    CommandsFixture f;
    ImageExportOptions remembered;
    remembered.bitDepth = 16;
    remembered.percent = 25;
    remembered.removeLocation = false;
    f.context.store.set(FileIOSettings::exportOptions, remembered);
    const auto options = FileIOCommands::quickExportOptions(f.context.store);
    EXPECT_EQ(options.color, ExportColorHandling::sRGB);
    EXPECT_EQ(options.bitDepth, 8);
    EXPECT_EQ(options.percent, 100);
    EXPECT_FALSE(options.removeLocation);
    f.context.store.set(FileIOSettings::quickExportConvertToSRGB, false);
    EXPECT_EQ(FileIOCommands::quickExportOptions(f.context.store).color, ExportColorHandling::document);

    const auto revision = f.context.store.revision();
    PanelAnswer answer(f.at("quick.png"));
    ASSERT_EQ(f.run(FileIOCommands::quickExportPNG), nullptr);
    const auto image = core::decodeImageFile(f.at("quick.png"), core::DecodeLimits::standard());
    EXPECT_EQ(image.info.width, 40);
    EXPECT_EQ(image.info.height, 30);
    EXPECT_EQ(image.info.bitsPerComponent, 8);
    EXPECT_EQ(f.context.store.revision(), revision);
    EXPECT_EQ(f.context.huds.back(), "Exported “quick.png”");
    EXPECT_EQ(f.context.announcements.back(), "Export finished: quick.png");
}

TEST(FileIOCommands, PlaceStoresTheSizeChoiceBeforeReadingAndAnnouncesTheName)
{
    CommandsFixture f;
    std::ofstream(f.at("broken.png"), std::ios::binary) << "not an image";
    {
        PanelAnswer answer(f.at("broken.png"), [](QFileDialog& dialog) {
            if (auto* size = dialog.findChild<QComboBox*>("fileio.place.size")) size->setCurrentIndex(1);
        });
        EXPECT_NE(f.run(FileIOCommands::place), nullptr);
    }
    EXPECT_FALSE(f.context.store.get(FileIOSettings::placeFits));

    QImage beach(10, 6, QImage::Format_RGB32);
    beach.fill(Qt::yellow);
    beach.save(QString::fromStdString(f.at("beach.jpeg").string()), "JPEG");
    PanelAnswer answer(f.at("beach.jpeg"));
    const std::size_t entries = f.session->history().entries().size();
    ASSERT_EQ(f.run(FileIOCommands::place), nullptr);
    EXPECT_EQ(f.context.announcements.back(), "Placed “beach” as a new layer");
    EXPECT_EQ(f.session->history().entries().size(), entries + 1);
    EXPECT_EQ(f.session->state().layers.back().name, "beach");
}

TEST(FileIOCommands, NewImportNotesReplaceTheOpenPanel)
{
    CommandsFixture f;
    FileIOCommands::showWarnings({}, f.context);
    EXPECT_TRUE(f.context.panels.empty());
    FileIOCommands::showWarnings({"one"}, f.context);
    FileIOCommands::showWarnings({"two", "three"}, f.context);
    ASSERT_EQ(f.context.panels.size(), 2u);
    EXPECT_EQ(f.context.panels[0].first, "fileio.importWarnings");
    EXPECT_TRUE(f.context.panels[0].second->isClosed());
    EXPECT_FALSE(f.context.panels[1].second->isClosed());
    EXPECT_EQ(f.context.announcements.back(), "Import notes: 2");
    // Another document gets a panel of its own.
    auto other = core::DocumentSession::make(document({4, 4}), nullptr, f.context.jobCenter, nullptr, "B", &roomyPool());
    f.context.current = other.get();
    FileIOCommands::showWarnings({"four"}, f.context);
    EXPECT_FALSE(f.context.panels[1].second->isClosed());
    f.context.current = f.session.get();
    FileIOCommands::showWarnings({"five"}, f.context);
    EXPECT_TRUE(f.context.panels[1].second->isClosed());
}
