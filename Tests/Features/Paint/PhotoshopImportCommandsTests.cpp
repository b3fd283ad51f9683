// File ▸ Import: the submenu and its two commands, the chooser hook, the end
// of a run (catalogues, sheet, announcement) and the report sheet.
#include "Core/IO/FeatureRegistry.h"
#include "Core/Jobs/Jobs.h"
#include "Features/Paint/Commands/PhotoshopImportCommands.h"
#include "Features/Paint/Model/PresetCatalogs.h"
#include "Features/Paint/PaintPackage.h"
#include "Features/Paint/Photoshop/SwatchSetLibrary.h"
#include "Features/Paint/UI/PhotoshopImportReportView.h"
#include "FillCommandsTests.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace tavrin::paint {
namespace {

namespace fs = std::filesystem;

/// A window's context whose job centre is shared, and which keeps its sheets and announcements.
class ImportCommandContext : public testing::PaintCommandContext {
public:
    using testing::PaintCommandContext::PaintCommandContext;
    core::JobCenter& jobs() override { return *sharedJobs; }
    void presentSheet(const core::ViewRequest& view) override { shown.push_back(view); }
    void announce(const std::string& text) override { announced.push_back(text); }

    std::shared_ptr<core::JobCenter> sharedJobs = std::make_shared<core::JobCenter>();
    std::vector<core::ViewRequest> shown;
    std::vector<std::string> announced;
};

struct ImportCommandRig {
    std::unique_ptr<core::UserDefaults> defaults = core::UserDefaults::temporary();
    core::SettingsStore settings{*defaults};
    core::FeatureRegistry registry;
    core::ColorState colors;
    ImportCommandContext context{registry, colors, settings};
    QTemporaryDir dir;

    ImportCommandRig()
    {
        PaintPackage::registerIn(registry);
        PhotoshopImportRunner& runner = PhotoshopImportCommands::runner();
        const fs::path root = dir.path().toStdString();
        runner.brushDirectory = root / "brushes";
        runner.gradientDirectory = root / "gradients";
        runner.swatchDirectory = root / "swatches";
        runner.patternDirectory = root / "patterns";
    }
    ~ImportCommandRig() { PhotoshopImportCommands::chooserHook = nullptr; }
};

TEST(PhotoshopImportCommands, TheImportSubmenuStandsInFilesExportSection)
{
    ImportCommandRig rig;
    const auto& submenus = rig.registry.submenus();
    const auto submenu = std::find_if(submenus.begin(), submenus.end(), [](const auto& s) { return s.id == "paint.psImport"; });
    ASSERT_NE(submenu, submenus.end());
    EXPECT_EQ(submenu->title.resolved(), "Import");
    EXPECT_EQ(submenu->section, core::MenuSectionID("file#export"));
    EXPECT_EQ(submenu->order, 5);
    EXPECT_EQ(submenu->sections, std::vector<std::string>{"main"});

    struct Case {
        const char* id;
        const char* title;
        std::int64_t order;
    };
    for (const Case& c : {Case{"paint.importPhotoshopPresets", "Import Photoshop Presets…", 10},
                          Case{"paint.importPhotoshopFolder", "Import Photoshop Presets from Folder…", 20}}) {
        const core::CommandDescriptor& command = rig.registry.commands().at(c.id);
        EXPECT_EQ(command.title.resolved(), c.title);
        EXPECT_TRUE(command.isEnabled(rig.context)) << c.id;  // no document
        EXPECT_FALSE(command.replay) << c.id;
        const auto& placements = rig.registry.placements();
        const auto placed = std::find_if(placements.begin(), placements.end(),
                                         [&](const auto& p) { return p.commandID == c.id; });
        ASSERT_NE(placed, placements.end());
        EXPECT_EQ(placed->section, core::MenuSectionID("paint.psImport#main"));
        EXPECT_EQ(placed->order, c.order);
    }
}

TEST(PhotoshopImportCommands, ACancelledChooserStartsNoJob)
{
    ImportCommandRig rig;
    std::vector<bool> asked;
    PhotoshopImportCommands::chooserHook = [&](bool directoriesOnly) {
        asked.push_back(directoriesOnly);
        return std::vector<fs::path>{};
    };
    core::runSync(rig.context.perform("paint.importPhotoshopPresets"));
    core::runSync(rig.context.perform("paint.importPhotoshopFolder"));
    EXPECT_EQ(asked, (std::vector<bool>{false, true}));
    EXPECT_TRUE(rig.context.sharedJobs->jobs().empty());
    EXPECT_TRUE(rig.context.shown.empty());
}

TEST(PhotoshopImportCommands, AFinishedRunReloadsTheCataloguesShowsTheReportAndAnnouncesIt)
{
    ImportCommandRig rig;
    const fs::path kiwi = fs::path(TAVRIN_SHARED_FIXTURES) / "presets" / "grd" / "kiwi.grd";
    if (!fs::exists(kiwi)) GTEST_SKIP() << "shared preset files missing";
    GradientCatalog& gradients = GradientCatalog::shared();
    const auto savedFolder = gradients.directory().peek();
    gradients.setDirectory(PhotoshopImportCommands::runner().gradientDirectory);
    PhotoshopImportCommands::chooserHook = [&](bool) { return std::vector<fs::path>{kiwi}; };
    core::runSync(rig.context.perform("paint.importPhotoshopPresets"));
    ASSERT_EQ(rig.context.sharedJobs->jobs().size(), 1u);
    EXPECT_EQ(rig.context.sharedJobs->jobs()[0].title, "Importing Photoshop presets");
    QElapsedTimer clock;
    clock.start();
    while (rig.context.announced.empty() && clock.elapsed() < 20000) QCoreApplication::processEvents();
    ASSERT_EQ(rig.context.announced.size(), 1u);
    EXPECT_NE(rig.context.announced[0].find("gradients"), std::string::npos);
    EXPECT_EQ(rig.context.shown.size(), 1u);
    EXPECT_EQ(gradients.sets().peek().size(), 1u);  // already listed when the sheet shows
    gradients.setDirectory(savedFolder);
    gradients.reload();
}

PhotoshopImportReport importSheetReport(bool cancelled, int failures)
{
    PhotoshopImportReport report;
    report.wasCancelled = cancelled;
    report.tipsByVersion = {{"6", 2}, {"10", 3}};
    for (int i = 0; i < failures; ++i) report.failures.push_back({"file" + std::to_string(i) + ".abr", "The file is damaged."});
    return report;
}

std::vector<QString> importSheetTexts(const QWidget& view)
{
    std::vector<QString> texts;
    for (const QLabel* label : view.findChildren<QLabel*>()) texts.push_back(label->text());
    return texts;
}

TEST(PhotoshopImportReportView, TitlesVersionsAndAScrollingFailureList)
{
    struct Case {
        bool cancelled;
        int failures;
        const char* title;
    };
    for (const Case& c : {Case{true, 0, "Import cancelled"}, Case{false, 30, "Import finished"}}) {
        PhotoshopImportReportView view(importSheetReport(c.cancelled, c.failures));
        view.adjustSize();
        const std::vector<QString> texts = importSheetTexts(view);
        EXPECT_EQ(view.findChild<QLabel*>("title")->text(), c.title);
        const auto ten = std::find(texts.begin(), texts.end(), QStringLiteral("10: 3"));
        const auto six = std::find(texts.begin(), texts.end(), QStringLiteral("6: 2"));
        ASSERT_NE(ten, texts.end());
        EXPECT_LT(ten, six);  // text order
        EXPECT_EQ(view.failureList() != nullptr, c.failures > 0);
        if (view.failureList()) {
            EXPECT_LE(view.failureList()->height(), PhotoshopImportReportView::failureListHeight);
            EXPECT_GT(view.failureList()->widget()->sizeHint().height(), PhotoshopImportReportView::failureListHeight);
        }
        EXPECT_EQ(view.width(), 420);
    }
}

TEST(PhotoshopImportReportView, ReturnClosesTheSheet)
{
    QDialog sheet;
    auto* view = new PhotoshopImportReportView(PhotoshopImportReport{}, &sheet);
    (new QVBoxLayout(&sheet))->addWidget(view);
    sheet.show();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

} // namespace
} // namespace tavrin::paint
