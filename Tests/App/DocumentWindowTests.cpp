// The document window on the offscreen platform: its parts, and a subtitle
// that follows zoom, layer choice and renames.
#include "App/AppServices.h"
#include "App/DocumentController.h"
#include "App/DocumentWindowController.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/MenuSkeleton.h"
#include "Core/Model/DocumentState.h"
#include "UI/Widgets/PanelSidebar.h"
#include "UI/Widgets/StatusBar.h"
#include "UI/Widgets/ToolPalette.h"

#include <QApplication>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::app;

namespace {

struct DocumentWindow : ::testing::Test {
    void SetUp() override
    {
        services.setUp({});
        documents.setServices(&services);
    }
    void TearDown() override
    {
        documents.releaseAll();
    }

    DocumentController documents;
    AppServices services{documents};
};

void renameActiveLayer(core::DocumentSession& session, const std::string& name)
{
    core::DocumentState state = session.state();
    for (core::LayerNode& node : state.layers)
        if (node.id == *state.activeLayerID) node.name = name;
    session.commitSynchronously(std::move(state), "Rename", std::nullopt, core::HistoryKind::edit, nullptr);
}

} // namespace

TEST(DocumentWindowSubtitle, ReadsZoomBitDepthAndLayer)
{
    struct Case {
        double zoom;
        std::optional<std::string> layer;
        const char* expected;
    };
    for (const Case& c : {Case{1.0, "Background", "100 % · RGB/16-bit floating point · Background"},
                          Case{0.5, "Ebene 2", "50 % · RGB/16-bit floating point · Ebene 2"},
                          Case{2.0, std::nullopt, "200 % · RGB/16-bit floating point · \u2013"}})
        EXPECT_EQ(DocumentWindowController::subtitleText(c.zoom, c.layer).toStdString(), c.expected);
}

TEST_F(DocumentWindow, TheDefaultDocumentIsAWhiteFullHDImageWithOneBackgroundLayer)
{
    TavrinDocument* document = documents.openDefaultDocument();
    ASSERT_NE(document, nullptr);
    const core::DocumentState& state = document->session()->state();
    EXPECT_EQ(state.canvas.size, (core::PixelSize{1920, 1080}));
    EXPECT_EQ(state.canvas.dpi, 72);
    ASSERT_EQ(state.layers.size(), 1u);
    EXPECT_EQ(state.layers[0].name, "Background");
    EXPECT_EQ(state.activeLayerID, state.layers[0].id);
    EXPECT_EQ(document->session()->displayName(), "Untitled");
}

TEST_F(DocumentWindow, HoldsPaletteCanvasStatusBarAndSideBar)
{
    TavrinDocument* document = documents.openDefaultDocument();
    DocumentWindowController* window = document->windowController();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isAncestorOf(window->toolPalette()));
    EXPECT_TRUE(window->isAncestorOf(window->canvasView()));
    EXPECT_TRUE(window->isAncestorOf(window->statusView()));
    EXPECT_TRUE(window->isAncestorOf(window->sidebarView()));
    EXPECT_GE(window->width(), 960);
}

TEST_F(DocumentWindow, SubtitleFollowsZoomAndRenames)
{
    TavrinDocument* document = documents.openDefaultDocument();
    DocumentWindowController* window = document->windowController();
    window->setZoom(2);
    EXPECT_EQ(window->subtitle().toStdString(), "200 % · RGB/16-bit floating point · Background");
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Untitled")));
    EXPECT_TRUE(window->windowTitle().endsWith(window->subtitle()));
    renameActiveLayer(*document->session(), "Himmel");
    EXPECT_EQ(window->subtitle().toStdString(), "200 % · RGB/16-bit floating point · Himmel");
}

TEST_F(DocumentWindow, ClosingTheWindowForgetsTheDocument)
{
    TavrinDocument* document = documents.openDefaultDocument();
    ASSERT_EQ(documents.documents().size(), 1u);
    document->close();
    EXPECT_TRUE(documents.documents().empty());
    QTest::qWait(10);  // the document is released on the next turn
}

TEST_F(DocumentWindow, CarriesTheMenusOfTheMenuBarInOrder)
{
    DocumentWindowController* window = documents.openDefaultDocument()->windowController();
    const QList<QAction*> menus = window->menuBar()->actions();
    const auto& skeleton = core::MenuSkeleton::menus();
    ASSERT_EQ(std::size_t(menus.size()), skeleton.size() + 1);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("Tavrin"));
    for (std::size_t i = 0; i < skeleton.size(); ++i)
        EXPECT_EQ(menus[qsizetype(i) + 1]->text().toStdString(), skeleton[i].title.resolved());
}
