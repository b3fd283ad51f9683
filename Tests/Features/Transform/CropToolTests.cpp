// The crop session, the crop tool on a real document session, horizon
// detection on synthetic scenes, the crop options bar and the package's tools.
#include "Features/Transform/Tools/CropTool.h"

#include "Core/Extensibility/ShortcutKey.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"
#include "Features/Transform/Operations/AutoStraighten.h"
#include "Features/Transform/Tools/FreeTransformController.h"
#include "Features/Transform/TransformPackage.h"
#include "Features/Transform/TransformSettings.h"
#include "Features/Transform/TransformTestSupport.h"
#include "Features/Transform/UI/CropOptionsBar.h"
#include "UI/Widgets/FakeToolContext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

namespace tavrin::transform::tests {
namespace {

// ------------------------------------------------------------ session

TEST(CropSession, PresetsSetTheirNumbersAndShapeTheBox)
{
    struct Case {
        CropPreset preset;
        double w, h;
        RectF box;
    };
    const Case cases[] = {
        {CropPreset::sixteenNine, 16, 9, {0, 156.25, 3000, 1687.5}},
        {CropPreset::original, 3000, 2000, {0, 0, 3000, 2000}},
        {CropPreset::free, 0, 0, {0, 0, 3000, 2000}},
        {CropPreset::square, 1, 1, {500, 0, 2000, 2000}},
    };
    for (const auto& c : cases) {
        CropSession session({3000, 2000});
        session.select(c.preset);
        EXPECT_EQ(session.ratioWidth(), c.w) << rawValue(c.preset);
        EXPECT_EQ(session.ratioHeight(), c.h) << rawValue(c.preset);
        EXPECT_EQ(session.box().rect, c.box) << rawValue(c.preset);
        EXPECT_TRUE(session.isPristine());
    }
}

TEST(CropSession, FreeKeepsABoxTheUserMade)
{
    CropSession session({3000, 2000});
    session.setRect(10, 20, 300, 400);
    session.select(CropPreset::free);
    EXPECT_EQ(session.box().rect, (RectF{10, 20, 300, 400}));
}

TEST(CropSession, CustomRatioLimitsAndChoosesThePreset)
{
    struct Case {
        double w, h;
        double storedW, storedH;
        CropPreset preset;
    };
    const Case cases[] = {
        {4, 0, 4, 0, CropPreset::free},
        {4, 5, 4, 5, CropPreset::custom},
        {400000, 2, 300000, 2, CropPreset::custom},
        {std::nan(""), 3, 0, 3, CropPreset::free},
        {-INFINITY, 3, 0, 3, CropPreset::free},
        {INFINITY, 3, 300000, 3, CropPreset::custom},
    };
    for (const auto& c : cases) {
        CropSession session({3000, 2000});
        session.setCustomRatio(c.w, c.h);
        EXPECT_EQ(session.ratioWidth(), c.storedW);
        EXPECT_EQ(session.ratioHeight(), c.storedH);
        EXPECT_EQ(session.preset(), c.preset);
    }
}

TEST(CropSession, AngleFoldsIgnoresNaNAndFitsTheBox)
{
    CropSession session({3000, 2000});
    int changes = 0;
    session.onChange = [&] { ++changes; };
    session.setAngle(270);
    EXPECT_DOUBLE_EQ(session.angle(), -90);
    EXPECT_FALSE(session.isPristine());
    const int before = changes;
    const CropBox box = session.box();
    session.setAngle(std::nan(""));
    EXPECT_EQ(changes, before);
    EXPECT_EQ(session.box(), box);

    CropSession whole({3000, 2000});
    whole.setAngle(30);
    for (const PointF corner : whole.box().corners()) {
        EXPECT_GE(corner.x, -1e-6);
        EXPECT_LE(corner.x, 3000 + 1e-6);
        EXPECT_GE(corner.y, -1e-6);
        EXPECT_LE(corner.y, 2000 + 1e-6);
    }
    EXPECT_NEAR(whole.box().center().x, 1500, 1e-6);
}

TEST(CropSession, SetRectLimitsEachValue)
{
    CropSession session({100, 100});
    session.setRect(5'000'000, std::nan(""), 0, 70'000);
    EXPECT_EQ(session.box().rect, (RectF{131072, 0, 1, 65536}));
    EXPECT_EQ(session.positionRange().upperBound, 131072);
    EXPECT_EQ(CropSession({700000, 10}).positionRange().lowerBound, -1'200'000);
}

TEST(CropSession, SwapAndResetKeepThePreset)
{
    CropSession session({3000, 2000});
    session.select(CropPreset::sixteenNine);
    session.swapRatio();
    EXPECT_EQ(session.preset(), CropPreset::custom);
    EXPECT_EQ(session.ratioWidth(), 9);
    EXPECT_EQ(session.ratioHeight(), 16);

    CropSession square({300, 200});
    square.select(CropPreset::square);
    square.setAngle(3);
    square.reset({300, 200});
    EXPECT_EQ(square.box(), CropBox(RectF{50, 0, 200, 200}, 0));
    EXPECT_TRUE(square.isPristine());
}

TEST(CropSession, EqualValuesSendNoNotice)
{
    CropSession session({100, 100});
    int notices = 0;
    auto subscriptions = session.observeAll([&] { ++notices; });
    session.setOverlay(CropOverlay::thirds);
    session.setDeleteCroppedPixels(false);
    session.setBox(session.box());
    EXPECT_EQ(notices, 0);
    session.setOverlay(CropOverlay::grid);
    EXPECT_EQ(notices, 1);
}

// ------------------------------------------------------------ tool

struct CropCanvasContext : ui::fakes::FakeToolContext {
    std::shared_ptr<DocumentSession> session;
    std::shared_ptr<FeatureRegistry> features = squareRegistry();
    std::unique_ptr<UserDefaults> defaults = UserDefaults::temporary();
    SettingsStore store{*defaults};
    ViewportModel view;
    std::vector<std::string> reports;
    std::vector<std::string> huds;

    DocumentEditing& document() override { return *session; }
    SettingsStore& settings() override { return store; }
    ViewportModel& viewport() override { return view; }
    FeatureRegistry& registry() override { return *features; }
    void report(const std::exception& error) override
    {
        const auto* e = dynamic_cast<const Error*>(&error);
        reports.push_back(e ? e->message() : error.what());
    }
    void setPreview(const std::optional<LayerPreview>&, const LayerID&) override {}
    void setNeedsOverlayUpdate() override {}
    void showHUD(const LocalizedString& text) override { huds.push_back(text.resolved()); }
};

struct CropFixture {
    CropCanvasContext context;
    CropTool tool;
    LayerNode layer = pixelLayer("Layer 1");

    explicit CropFixture(PixelSize size = {3000, 2000}, bool activate = true)
    {
        context.session = makeSession(document(size, {layer}, {colorGrid(PixelRect(0, 0, 40, 40), kRed)}),
                                      context.features);
        context.view.configure({400, 400}, 1, {double(size.width), double(size.height)});
        context.view.setZoom(1);
        if (activate) tool.activate(context);
    }
    ~CropFixture() { tool.deactivate(context); }

    static PointerEvent at(PointF p, ModifierFlags modifiers = 0, std::int64_t clicks = 1)
    {
        PointerEvent event;
        event.sample.location = p;
        event.modifiers = modifiers;
        event.clickCount = clicks;
        return event;
    }
    std::size_t historyCount() const { return context.session->history().entries().size(); }
    bool settle() { return QTest::qWaitFor([&] { return !tool.session().isApplying() && !tool.isWorking(); }, 20000); }
    PixelSize canvas() const { return context.session->state().canvas.size; }
};

TEST(CropTool, ActivationCoversTheCanvas)
{
    CropFixture f({3000, 2000}, false);
    EXPECT_EQ(f.tool.session().canvasSize(), (PixelSize{1, 1}));
    f.tool.activate(f.context);
    EXPECT_EQ(f.tool.session().box(), CropBox(RectF{0, 0, 3000, 2000}, 0));
    EXPECT_TRUE(f.tool.session().isPristine());
}

TEST(CropTool, ApplyingSixteenNineCropsToWholePixelsAsOneEntry)
{
    CropFixture f;
    f.tool.session().select(CropPreset::sixteenNine);
    const std::size_t before = f.historyCount();
    f.tool.commit(f.context);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.historyCount(), before + 1);
    EXPECT_EQ(f.canvas(), (PixelSize{3000, 1688}));
    EXPECT_EQ(f.context.session->history().entries().back().title, "Crop");
    EXPECT_TRUE(f.context.reports.empty());
    // The box covers the new canvas with the preset's shape.
    EXPECT_EQ(f.tool.session().canvasSize(), (PixelSize{3000, 1688}));
    EXPECT_TRUE(f.tool.session().isPristine());
}

TEST(CropTool, UntouchedWholeCanvasMakesNoEntryButATurnApplies)
{
    CropFixture f({200, 100});
    const std::size_t before = f.historyCount();
    f.tool.commit(f.context);
    QTest::qWait(50);
    EXPECT_EQ(f.historyCount(), before);
    EXPECT_FALSE(f.tool.session().isApplying());

    f.tool.session().setAngle(0.5);
    f.tool.commit(f.context);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.historyCount(), before + 1);
}

TEST(CropTool, DoubleClickInsideApplies)
{
    CropFixture f({200, 100});
    f.tool.session().setRect(10, 10, 100, 50);
    f.tool.pointerDown(CropFixture::at({50, 30}, 0, 2), f.context);
    EXPECT_FALSE(f.tool.isDragging());
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.canvas(), (PixelSize{100, 50}));
}

TEST(CropTool, ArrowKeysNudgeAndModifiersPassThrough)
{
    CropFixture f({200, 100});
    KeyEvent right;
    right.keyCode = ArrowKey::right;
    right.modifiers = Modifier::shift;
    EXPECT_TRUE(f.tool.keyDown(right, f.context));
    EXPECT_EQ(f.tool.session().box().rect.x, 10);
    EXPECT_FALSE(f.tool.session().isPristine());
    right.modifiers = Modifier::command;
    EXPECT_FALSE(f.tool.keyDown(right, f.context));
}

TEST(CropTool, StraightenLineSetsTheAngleAndEndsTheMode)
{
    CropFixture f({1000, 1000});
    f.tool.session().setStraightening(true);
    f.tool.pointerDown(CropFixture::at({0, 0}), f.context);
    f.tool.pointerUp(CropFixture::at({1, 0}), f.context);
    EXPECT_TRUE(f.tool.session().isStraightening());
    EXPECT_EQ(f.tool.session().angle(), 0);
    f.tool.pointerDown(CropFixture::at({0, 0}), f.context);
    f.tool.pointerDragged(CropFixture::at({100, 10}), f.context);
    f.tool.pointerUp(CropFixture::at({200, 20}), f.context);
    EXPECT_NEAR(f.tool.session().angle(), 5.71, 0.01);
    EXPECT_FALSE(f.tool.session().isStraightening());
}

TEST(CropTool, PressInsidePristineBoxDrawsThenMoves)
{
    CropFixture f({400, 400});
    f.tool.pointerDown(CropFixture::at({100, 100}, Modifier::control), f.context);
    f.tool.pointerUp(CropFixture::at({100, 100}, Modifier::control), f.context);
    EXPECT_EQ(f.tool.session().box().rect, (RectF{0, 0, 400, 400}));
    EXPECT_FALSE(f.tool.session().isPristine());
    f.tool.session().setRect(100, 100, 100, 100);
    f.tool.pointerDown(CropFixture::at({150, 150}, Modifier::control), f.context);
    f.tool.pointerUp(CropFixture::at({170, 160}, Modifier::control), f.context);
    EXPECT_EQ(f.tool.session().box().rect, (RectF{120, 110, 100, 100}));
}

TEST(CropTool, StoredOverlayIsReadOnFirstActivation)
{
    struct Case {
        std::string stored;
        CropOverlay overlay;
    };
    const Case cases[] = {{"grid", CropOverlay::grid}, {"none", CropOverlay::none}, {"Grid", CropOverlay::thirds},
                          {"", CropOverlay::thirds}};
    for (const auto& c : cases) {
        CropFixture f({100, 100}, false);
        f.context.store.set(TransformSettings::cropOverlay, c.stored);
        f.tool.activate(f.context);
        EXPECT_EQ(f.tool.session().overlay(), c.overlay) << c.stored;
    }
}

TEST(CropTool, EscapeResetsButNotWhileApplying)
{
    CropFixture f({200, 100});
    f.tool.session().setRect(10, 10, 50, 50);
    f.tool.session().setApplying(true);
    f.tool.cancel(f.context);
    EXPECT_EQ(f.tool.session().box().rect, (RectF{10, 10, 50, 50}));
    f.tool.session().setApplying(false);
    f.tool.cancel(f.context);
    EXPECT_EQ(f.tool.session().box().rect, (RectF{0, 0, 200, 100}));
}

TEST(CropTool, OverlayDrawsShadeOutlineGuidesAndHandles)
{
    CropFixture f({300, 300});
    auto items = f.tool.overlay(f.context);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].style, OverlayStyle::cropShade());
    EXPECT_FALSE(items[3].inDocumentSpace);
    f.tool.session().setOverlay(CropOverlay::none);
    EXPECT_EQ(f.tool.overlay(f.context).size(), 3u);
}

// ------------------------------------------------------------ straightening

/// Light sky over dark ground, the horizon through the centre turned by
/// `degrees` clockwise, with a little noise.
QImage horizonScene(int width, int height, double degrees)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 215, 235));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width / 2.0, height / 2.0);
    painter.rotate(degrees);
    painter.fillRect(QRectF(-4.0 * width, 0, 8.0 * width, 4.0 * height), QColor(60, 80, 50));
    painter.end();
    QRandomGenerator random(7);
    for (int i = 0; i < width * height / 50; ++i) {
        const int x = int(random.bounded(width));
        const int y = int(random.bounded(height));
        const QColor c = image.pixelColor(x, y);
        const int d = int(random.bounded(20)) - 10;
        image.setPixelColor(x, y, QColor(std::clamp(c.red() + d, 0, 255), std::clamp(c.green() + d, 0, 255),
                                         std::clamp(c.blue() + d, 0, 255)));
    }
    return image;
}

TEST(AutoStraighten, FindsKnownTiltsAndCroppingLevelsThem)
{
    for (const double tilt : {-12.0, -3.5, 0.0, 2.0, 7.25}) {
        const QImage scene = horizonScene(1024, 768, tilt);
        const auto found = AutoStraighten::horizonAngle(scene);
        ASSERT_TRUE(found) << tilt;
        EXPECT_NEAR(*found, tilt, 0.15) << tilt;
        // The crop turns the picture back by the box's angle.
        const QImage levelled = scene.transformed(QTransform().rotate(-*found), Qt::SmoothTransformation);
        const QImage inner = levelled.copy(levelled.rect().adjusted(200, 200, -200, -200));
        const auto after = AutoStraighten::horizonAngle(inner);
        ASSERT_TRUE(after) << tilt;
        EXPECT_NEAR(*after, 0, 0.15) << tilt;
    }
}

TEST(AutoStraighten, NoHorizonInPlainOrVerticalPictures)
{
    QImage plain(400, 300, QImage::Format_RGB32);
    plain.fill(Qt::gray);
    EXPECT_FALSE(AutoStraighten::horizonAngle(plain));
    QImage stripes(400, 300, QImage::Format_RGB32);
    stripes.fill(Qt::white);
    QPainter painter(&stripes);
    for (int x = 20; x < 400; x += 40) painter.fillRect(x, 0, 12, 300, Qt::black);
    painter.end();
    EXPECT_FALSE(AutoStraighten::horizonAngle(stripes));
    EXPECT_FALSE(AutoStraighten::horizonAngle(QImage()));
}

TEST(AutoStraighten, ScaleAndAnnouncement)
{
    EXPECT_DOUBLE_EQ(AutoStraighten::renderScale({4000, 3000}), 0.256);
    EXPECT_DOUBLE_EQ(AutoStraighten::renderScale({800, 600}), 1);
    EXPECT_DOUBLE_EQ(AutoStraighten::renderScale({0, 0}), 1);
    QLocale::setDefault(QLocale(QLocale::English));
    EXPECT_EQ(AutoStraighten::announcement(0.05 * 180 / M_PI), "Straightened by 2.9°");
    EXPECT_EQ(AutoStraighten::announcement(0), "Straightened by 0°");
    EXPECT_EQ(AutoStraighten::announcement(-0.01), "Straightened by 0°");
}

TEST(AutoStraighten, ToolShowsNoHorizonAndKeepsTheBox)
{
    CropFixture f({300, 200});
    const CropBox box = f.tool.session().box();
    f.tool.autoStraighten(f.context);
    EXPECT_TRUE(f.tool.session().isAnalyzing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.tool.session().isAnalyzing(); }, 20000));
    EXPECT_EQ(f.context.huds, std::vector<std::string>{"No horizon found."});
    EXPECT_EQ(f.tool.session().box(), box);
    EXPECT_TRUE(f.tool.session().isPristine());

    f.tool.session().setApplying(true);
    f.tool.autoStraighten(f.context);
    EXPECT_FALSE(f.tool.session().isAnalyzing());
    f.tool.session().setApplying(false);
}

// ------------------------------------------------------------ options bar

TEST(CropOptionsBar, TwelveGroupsInOrderWithTheirPriorities)
{
    CropFixture f({100, 100});
    const auto groups = CropOptionsBar::groups(f.tool, f.context);
    const std::vector<std::int64_t> expected{20, 20, 20, 20, 20, 10, 10, 10, 1, 0, 29, 30};
    ASSERT_EQ(groups.size(), 12u);
    EXPECT_EQ(groups.front().id, "transform.crop.aspect");
    EXPECT_EQ(groups.back().id, "transform.crop.commit");
    for (std::size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(groups[i].priority, expected[i]) << groups[i].id;
    EXPECT_FALSE(CropOptionsBar::groupFromRawValue("transform.crop.nothing"));
}

TEST(CropOptionsBar, FieldsMenusAndSettings)
{
    CropFixture f({100, 100});
    f.tool.session().setCustomRatio(16, 9);
    std::unique_ptr<QWidget> width(CropOptionsBar::groupView(CropOptionsBar::Group::ratioWidth, f.tool, f.context));
    auto* field = width->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setText("0");
    Q_EMIT field->editingFinished();
    EXPECT_EQ(f.tool.session().preset(), CropPreset::free);

    std::unique_ptr<QWidget> overlay(CropOptionsBar::groupView(CropOptionsBar::Group::overlay, f.tool, f.context));
    auto* menu = overlay->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QAction* grid = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "Grid") grid = action;
    ASSERT_NE(grid, nullptr);
    grid->trigger();
    EXPECT_TRUE(grid->isChecked());
    EXPECT_EQ(f.context.store.get(TransformSettings::cropOverlay), "grid");
    EXPECT_EQ(f.tool.session().overlay(), CropOverlay::grid);

    std::unique_ptr<QWidget> del(CropOptionsBar::groupView(CropOptionsBar::Group::deleteCropped, f.tool, f.context));
    del->findChild<QCheckBox*>()->click();
    EXPECT_TRUE(f.context.store.get(TransformSettings::deleteCroppedPixels));

    f.tool.session().setRect(10.5, 20.4, 99.5, 100.5);
    EXPECT_EQ(CropOptionsBar::rectFieldValues(f.tool.session()), (std::array<double, 4>{11, 20, 100, 101}));
}

// ------------------------------------------------------------ registration

TEST(TransformPackage, RegistersMoveAndCropTools)
{
    FeatureRegistry registry;
    TransformPackage::registerIn(registry);
    const auto& groups = registry.toolGroups();
    ASSERT_GE(groups.size(), 2u);
    EXPECT_EQ(groups[0].id.rawValue, "transform.move");
    EXPECT_EQ(groups[0].order, 100);
    EXPECT_EQ(groups[0].shortcut, U'v');
    EXPECT_EQ(groups[1].id.rawValue, "transform.crop");
    EXPECT_EQ(groups[1].order, 230);
    EXPECT_EQ(groups[1].shortcut, U'c');
    const auto& tools = registry.tools();
    ASSERT_GE(tools.size(), 2u);
    EXPECT_EQ(tools[1].id, "transform.crop");
    EXPECT_EQ(tools[1].order, 0);
    const auto a = tools[1].make();
    const auto b = tools[1].make();
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(dynamic_cast<CropTool*>(a.get()), nullptr);
    EXPECT_FALSE(registry.commands().empty());
}

} // namespace
} // namespace tavrin::transform::tests
