// A real-window check of the free transform overlay: this test starts a
// virtual X server on a free display (ended by its process id) and runs this
// program again on it, where a test canvas view shows a document with a free
// transform session open and writes a screenshot; the box, the handles and
// the pivot cross are then read back pixel by pixel.
#include "Core/Support/VirtualDisplay.h"
#include "Core/Model/ViewportModel.h"
#include "Features/Transform/Tools/FreeTransformController.h"
#include "Features/Transform/TransformTestSupport.h"
#include "UI/Canvas/CanvasOverlayView.h"
#include "UI/Widgets/FakeToolContext.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdlib>

namespace tavrin::transform::tests {
namespace {

/// The canvas of the screen test: identity view mapping at zoom 1.
struct ScreenCanvasContext : ui::fakes::FakeToolContext {
    std::shared_ptr<DocumentSession> session;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::temporary();
    SettingsStore store{*defaults};
    ViewportModel view;
    DocumentEditing& document() override { return *session; }
    SettingsStore& settings() override { return store; }
    ViewportModel& viewport() override { return view; }
};

// Runs only in the child process on the virtual display.
TEST(FreeTransformScreenChild, DrawsTheCanvasWithAnOpenSession)
{
    const char* shot = std::getenv("TAVRIN_FREE_TRANSFORM_SHOT");
    if (!shot) GTEST_SKIP() << "the child of FreeTransformScreen";
    ScreenCanvasContext context;
    LayerNode layer = pixelLayer("Layer 1");
    context.session = makeSession(document({400, 300}, {layer}, {colorGrid(PixelRect(100, 80, 200, 120), {0.2f, 0.4f, 0.9f, 1})}));
    context.view.configure({400, 300}, 1, {400, 300});
    auto model = std::make_shared<MoveToolModel>();
    auto controller = std::make_shared<FreeTransformController>(model, std::make_shared<WorkSlot>());
    controller->setContext(&context);
    controller->begin(FreeTransformMode::free);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->session() != nullptr; }, 20000));

    // The test canvas view: the document on white, the controller's overlay above.
    QWidget window;
    window.setFixedSize(400, 300);
    auto* canvas = new QLabel(&window);
    canvas->setGeometry(0, 0, 400, 300);
    QImage image(400, 300, QImage::Format_RGB32);
    const TileGrid& grid = *context.session->state().pixels.at(layer.id).color;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const Float4 p = grid.pixel(x, y);
            // Over white.
            auto channel = [&](int c) { return int(std::lround(255 * (p[std::size_t(c)] + (1 - p[3])))); };
            image.setPixel(x, y, qRgb(channel(0), channel(1), channel(2)));
        }
    canvas->setPixmap(QPixmap::fromImage(image));
    auto* overlay = new ui::CanvasOverlayView(&window);
    overlay->setGeometry(0, 0, 400, 300);
    std::vector<std::pair<QPainterPath, OverlayStyle>> items;
    for (const OverlayItem& item : controller->overlay(context)) items.emplace_back(item.path, item.style);
    overlay->setItems(items);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    QTest::qWait(300);
    const QPixmap grabbed = window.screen()->grabWindow(window.winId());
    ASSERT_TRUE(grabbed.save(QString::fromUtf8(shot)));
}

TEST(FreeTransformScreen, TheBoxHandlesAndPivotCrossAppearOnTheCanvas)
{
    tavrin::tests::VirtualDisplay xvfb;
    if (!xvfb.start(120, 400, "800x600x24")) GTEST_SKIP() << "Xvfb is not installed (tools/install-deps installs it)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("free-transform.png");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", xvfb.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("TAVRIN_FREE_TRANSFORM_SHOT", file);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=FreeTransformScreenChild.DrawsTheCanvasWithAnOpenSession"});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0);
    // A reviewer may keep the screenshot: TAVRIN_SCREEN_SHOTS names a folder for it.
    if (const char* keep = std::getenv("TAVRIN_SCREEN_SHOTS"))
        QFile::copy(file, QDir(QString::fromUtf8(keep)).filePath("free-transform.png"));
    const QImage shot = QImage(file).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(400, 300));
    // Inside the layer: its blue.
    EXPECT_EQ(qRed(shot.pixel(150, 120)), 51);
    EXPECT_EQ(qGreen(shot.pixel(150, 120)), 102);
    EXPECT_NEAR(qBlue(shot.pixel(150, 120)), 230, 1);
    // The handles are white squares (7 × 7 points) at the corners and edge middles of (100, 80, 200, 120).
    for (const QPoint handle : {QPoint(100, 80), QPoint(200, 80), QPoint(300, 140), QPoint(300, 200), QPoint(100, 140)})
        EXPECT_EQ(shot.pixel(handle), qRgb(255, 255, 255)) << handle.x() << "," << handle.y();
    // The outline is drawn along the top edge between the handles, the pivot cross at the centre.
    int marked = 0;
    const QRgb inside = shot.pixel(150, 120);
    for (int x = 120; x < 180; ++x) marked += shot.pixel(x, 80) != inside || shot.pixel(x, 79) != qRgb(255, 255, 255);
    EXPECT_GT(marked, 50);
    EXPECT_NE(shot.pixel(207, 140), inside);  // on the cross's horizontal arm
    EXPECT_NE(shot.pixel(200, 147), inside);  // on its vertical arm
}

} // namespace
} // namespace tavrin::transform::tests
