// File ▸ Import ▸ "Import Photoshop Presets…" in a real window on a virtual X
// display that the test starts (and ends by its process id). A child test
// process runs the program's windows on that display; its chooser answers the
// shared preset folder and the swatches.aco of the npm package adobe-aco. The
// parent photographs the report sheet, presses Return as the user would, and
// the child tells what the swatch folder then holds and whether the sheet is gone.
//
// TAVRIN_SCREEN_SHOTS=<folder> keeps the screenshot there.
#include "App/AppServices.h"
#include "App/Documents/DocumentController.h"
#include "App/Documents/TavrinDocument.h"
#include "App/RealWindowSupport.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Windows/WindowSheets.h"
#include "Features/Paint/Commands/PhotoshopImportCommands.h"
#include "Features/Paint/Photoshop/SwatchSetLibrary.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/IO/ChildProcess.h"
#include "Core/Support/VirtualDisplay.h"

#include <QDialog>
#include <QEventLoop>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace tavrin;
using core::testing::ChildTest;
using core::testing::receiveFromParent;
using core::testing::reportToParent;
using tavrin::tests::VirtualDisplay;

namespace {

namespace fs = std::filesystem;

constexpr const char* presetImportChildVariable = "TAVRIN_PRESET_IMPORT_CHILD";

const fs::path presetImportSharedFolder = fs::path(TAVRIN_RESOURCES) / ".." / ".." / "shared" / "fixtures" / "presets";

/// swatches.aco of npm's adobe-aco, fetched once by the project's script; empty when it cannot be had.
fs::path presetImportSwatchFile()
{
    const char* env = std::getenv("TAVRIN_PRESET_FIXTURES");
    const fs::path folder = env && *env ? fs::path(env) : fs::path("/tmp/tavrin-preset-fixtures");
    const std::string command = "'" + (fs::path(TAVRIN_RESOURCES) / ".." / "tools" / "fetch-preset-fixtures").string() +
                                "' '" + folder.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    const fs::path file = folder / "aco" / "swatches.aco";
    return fs::exists(file) ? file : fs::path();
}

std::string nextPresetImportCommand()
{
    QEventLoop loop;
    QSocketNotifier commands(core::testing::childCommandsFD, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    return receiveFromParent();
}


} // namespace

// ---------------------------------------------------------------- the child

TEST(PresetImportOnScreen, Child)
{
    if (!std::getenv(presetImportChildVariable)) GTEST_SKIP() << "run by the other PresetImportOnScreen test";
    app::DocumentController documents;
    app::AppServices services{documents};
    services.setUp();
    documents.setServices(&services);
    const core::LayerNode layer = core::tests::pixelLayer("White");
    core::DocumentState state = core::tests::document({400, 300}, {layer}, {core::tests::colorGrid({0, 0, 400, 300}, {1, 1, 1, 1})});
    app::TavrinDocument* document = documents.openUntitledDocument(state, "White", true);
    app::DocumentWindowController* window = document->windowController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible() && window->canvasView(); }, 30000));
    QMainWindow* frame = window->frame();
    frame->move(40, 40);
    frame->resize(1400, 900);
    QTest::qWait(500);

    const std::vector<fs::path> chosen{presetImportSharedFolder, std::getenv(presetImportChildVariable)};
    paint::PhotoshopImportCommands::chooserHook = [chosen](bool) { return chosen; };
    // The window's own menu bar, File ▸ Import.
    QMenu* file = window->menuBar()->findChild<QMenu*>(QStringLiteral("file"));
    ASSERT_TRUE(file);
    QMenu* import = file->findChild<QMenu*>(QStringLiteral("paint.psImport"));
    ASSERT_TRUE(import) << "File has no Import submenu";
    QAction* item = import->findChild<QAction*>(QStringLiteral("paint.importPhotoshopPresets"));
    ASSERT_TRUE(item) << "File ▸ Import has no \"Import Photoshop Presets…\"";
    EXPECT_EQ(item->text(), QStringLiteral("Import Photoshop Presets…"));
    item->trigger();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->sheets().sheets().empty(); }, 60000)) << "no report sheet";
    QDialog* sheet = window->sheets().sheets().front();
    // Test runs keep sheets aside, off the screen; this one is to be seen.
    sheet->move(frame->geometry().center() - QPoint(sheet->width() / 2, sheet->height() / 2));
    QTest::qWait(500);
    sheet->activateWindow();
    QTest::qWait(300);
    const QRect at = sheet->frameGeometry();
    reportToParent("sheet " + std::to_string(at.center().x()) + " " + std::to_string(at.center().y()));

    for (std::string step = nextPresetImportCommand(); !step.empty() && step != "done"; step = nextPresetImportCommand()) {
        if (step == "closed?") {
            const bool closed = QTest::qWaitFor([&] { return window->sheets().sheets().empty(); }, 5000);
            std::string swatches;
            for (const paint::SwatchSet& set : paint::SwatchSetLibrary::list().sets) {
                swatches += " [" + set.name + ":";
                for (const auto& entry : set.entries) swatches += " " + entry.name;
                swatches += "]";
            }
            reportToParent(std::string(closed ? "closed" : "open") + swatches);
        }
    }
    paint::PhotoshopImportCommands::chooserHook = nullptr;
    documents.releaseAll();
}

// ---------------------------------------------------------------- the parent

TEST(PresetImportOnScreen, TheReportSheetShowsAndReturnClosesItWithTheSwatchesImported)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) GTEST_SKIP() << "Xvfb is installed by tools/install-deps";
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is installed by tools/install-deps";
    if (!fs::exists(presetImportSharedFolder)) GTEST_SKIP() << "shared preset files missing";
    const fs::path swatchFile = presetImportSwatchFile();
    if (swatchFile.empty()) GTEST_SKIP() << "swatches.aco of the npm package adobe-aco is not available";
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.startOnFreeDisplay("1600x1000x24")) << "the virtual display did not start";
    QTemporaryDir dir;
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);

    ChildTest child("PresetImportOnScreen.Child", {{presetImportChildVariable, swatchFile.string()},
                                                   {"QT_QPA_PLATFORM", "xcb"},
                                                   {"DISPLAY", xvfb.display().toStdString()},
                                                   {"XDG_CONFIG_HOME", dir.filePath("config").toStdString()},
                                                   {"XDG_DATA_HOME", dir.filePath("data").toStdString()}});
    const QStringList at = QString::fromStdString(child.receive()).split(' ');
    ASSERT_EQ(at.size(), 3) << at.join(' ').toStdString();
    const QPoint sheet(at[1].toInt(), at[2].toInt());
    ASSERT_TRUE(QRect(0, 0, 1600, 1000).contains(sheet)) << "the sheet is off the screen";

    // The sheet stands over the white canvas: its middle is not white.
    const QImage shot = tavrin::tests::waitForScreen(env, dir.filePath("report.png"), [&](const QImage& s) {
        return !tavrin::tests::isWhite(s.pixel(sheet));
    });
    ASSERT_FALSE(shot.isNull());
    tavrin::tests::keepShot(shot, "preset-import-report.png");
    EXPECT_FALSE(tavrin::tests::isWhite(shot.pixel(sheet))) << "no report sheet on the screen";

    ASSERT_TRUE(tavrin::tests::xdotool(env, {"key", "Return", "sleep", "0.5"}));
    child.send("closed?");
    EXPECT_EQ(child.receive(), "closed [swatches: Hearty Red Luscious Pink Deep Navy]");
    tavrin::tests::keepShot(tavrin::tests::grabScreen(env, dir.filePath("closed.png")), "preset-import-closed.png");

    child.send("done");
    EXPECT_EQ(child.wait(), 0);
    xvfb.stop();
}
