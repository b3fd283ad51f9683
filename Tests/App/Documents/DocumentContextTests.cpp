// The context through which commands and panels reach their document window:
// what it answers while the window lives, and after it closed.
#include "App/AppServices.h"
#include "App/Documents/DocumentContext.h"
#include "App/Documents/DocumentController.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/DocumentTestSupport.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasController.h"
#include "Core/Compositing/CompositeSource.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/History/HistoryModel.h"
#include "Core/Storage/PixelExport.h"
#include "UI/Widgets/StatusBar.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::app;

namespace {

struct Context : tavrin::app::tests::DocumentsFixture {};

} // namespace

TEST(ContextHistogram, MeasuresAtFullSizeUpTo1024PixelsOnTheLongerSide)
{
    struct Case {
        core::PixelSize canvas;
        double scale;
    };
    for (const Case& c : {Case{{4000, 3000}, 0.256}, Case{{800, 600}, 1.0}, Case{{1024, 10}, 1.0},
                          Case{{10, 2048}, 0.5}, Case{{0, 0}, 1.0}})
        EXPECT_DOUBLE_EQ(DocumentContext::histogramScale(c.canvas), c.scale) << c.canvas.width << " × " << c.canvas.height;
}

TEST_F(Context, ServesItsWindowWhileItLives)
{
    TavrinDocument* document =
        documents.openUntitledDocument(TavrinDocument::defaultState({64, 48}, core::RGBAColor::white), "Fenster", false);
    DocumentWindowController* window = document->windowController();
    const std::shared_ptr<DocumentContext> context = window->context();
    EXPECT_EQ(window->context(), context);
    EXPECT_EQ(context->document(), window->session().get());
    EXPECT_EQ(context->viewport(), &window->viewportModel());
    EXPECT_EQ(&context->documents(), &documents);
    EXPECT_EQ(context->editorContext().get(), static_cast<core::EditorContext*>(context.get()));
    ASSERT_NE(context->history(), nullptr);

    context->announce("Ebene eingefügt");
    EXPECT_EQ(window->statusView()->accessibleDescription(), QStringLiteral("Ebene eingefügt"));

    const std::optional<core::Histogram> histogram =
        core::runSync(context->histogram(core::CompositeSource::visible()));
    EXPECT_TRUE(histogram.has_value());
}

TEST_F(Context, AContextKeptAfterItsWindowClosedAnswersNoneAndDoesNothing)
{
    TavrinDocument* document =
        documents.openUntitledDocument(TavrinDocument::defaultState({64, 48}, core::RGBAColor::white), "Weg", false);
    const std::shared_ptr<DocumentContext> context = document->windowController()->context();
    documents.releaseAll();

    EXPECT_EQ(context->controller(), nullptr);
    EXPECT_EQ(context->document(), nullptr);
    EXPECT_EQ(context->viewport(), nullptr);
    EXPECT_EQ(context->history(), nullptr);
    EXPECT_FALSE(core::runSync(context->histogram(core::CompositeSource::visible())));
    EXPECT_FALSE(core::runSync(context->pickColorFromCanvas()));
    context->announce("niemand hört zu");
    context->showHUD(core::LocalizedString({}, {}, "auch nicht"));

    const std::shared_ptr<core::PanelWindowHandle> handle =
        context->presentPanel("test.panel", core::LocalizedString({}, {}, "Panel"), core::ViewRequest{});
    ASSERT_TRUE(handle);
    handle->close();
    EXPECT_EQ(services.openAppWindowCount(), 0u);
}

TEST_F(Context, APickFromTheCanvasWaitsForTheCanvasAndEndsWithNoneWhenItGoes)
{
    TavrinDocument* document =
        documents.openUntitledDocument(TavrinDocument::defaultState({64, 48}, core::RGBAColor::white), "Pipette", false);
    DocumentWindowController* window = document->windowController();
    const std::shared_ptr<DocumentContext> context = window->context();

    auto answer = std::make_shared<std::optional<std::optional<core::RGBAColor>>>();
    auto pick = [](std::shared_ptr<DocumentContext> context,
                   std::shared_ptr<std::optional<std::optional<core::RGBAColor>>> answer) -> core::Task<void> {
        *answer = co_await context->pickColorFromCanvas();
    };
    const core::TaskHandle handle = core::startOnMain(pick(context, answer));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->canvasController().isPickPending(); }, 30000));
    EXPECT_FALSE(answer->has_value());

    documents.releaseAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return handle.isFinished(); }, 30000));
    ASSERT_TRUE(answer->has_value());
    EXPECT_FALSE(answer->value().has_value());
}
