// The marquee, lasso, polygonal lasso and magic wand on a document: the
// rectangle rule, the keys that change a drag, closing polygons, the 45°
// constraint, the Delete keys and the wand's modes.
#include "Features/Selection/Model/SelectionGeometry.h"
#include "Features/Selection/Tools/LassoTools.h"
#include "Features/Selection/Tools/MagicWandTool.h"
#include "Features/Selection/Tools/MarqueeTool.h"

#include "SelectionToolRig.h"

#include <gtest/gtest.h>

namespace tavrin::selection {
namespace {

namespace Modifier = core::Modifier;
using core::PixelRect;
using core::PointF;
using core::RectF;
using testing::SelectionToolRig;

constexpr core::ModifierFlags noSnap = Modifier::control;

TEST(SelectionGeometry, AreaOfPolygons)
{
    struct Case {
        const char* name;
        std::vector<PointF> points;
        double area;
    };
    const Case cases[] = {
        {"two points", {{0, 0}, {10, 10}}, 0},
        {"collinear", {{0, 0}, {5, 5}, {10, 10}}, 0},
        {"square clockwise", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 100},
        {"square anticlockwise", {{0, 10}, {10, 10}, {10, 0}, {0, 0}}, 100},
        {"figure eight", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(SelectionGeometry::polygonArea(c.points), c.area) << c.name;
    EXPECT_EQ(SelectionGeometry::polyline({{3, 4}}).elementCount(), 1);
    const QPainterPath triangle = SelectionGeometry::polygonPath({{0, 0}, {4, 0}, {4, 3}});
    ASSERT_EQ(triangle.elementCount(), 4);
    EXPECT_EQ(QPointF(triangle.elementAt(3)), QPointF(0, 0));
    EXPECT_EQ(SelectionGeometry::polyline({{0, 0}, {4, 0}, {4, 3}}).elementCount(), 3);
    EXPECT_TRUE(SelectionGeometry::polygonPath({}).isEmpty());
}

TEST(MarqueeTool, RectangleRule)
{
    MarqueeOptions fixedSize;
    fixedSize.style = MarqueeStyle::fixedSize;
    MarqueeOptions ratio;
    ratio.style = MarqueeStyle::fixedRatio;
    ratio.ratioWidth = 16;
    ratio.ratioHeight = 9;
    const MarqueeOptions normal;
    struct Case {
        const char* name;
        PointF anchor, current;
        bool square, fromCenter;
        MarqueeOptions options;
        RectF expected;
    };
    const Case cases[] = {
        {"fixed size hangs from the pointer", {0, 0}, {10.4, 20.6}, false, false, fixedSize, {10, 21, 64, 64}},
        {"fixed size centred", {0, 0}, {10.4, 20.6}, false, true, fixedSize, {-22, -11, 64, 64}},
        {"ratio 16:9", {0, 0}, {100, 30}, false, false, ratio, {0, 0, 100, 56}},
        {"ratio ignores square", {0, 0}, {100, 30}, true, false, ratio, {0, 0, 100, 56}},
        {"square", {10, 10}, {14, 12}, true, false, normal, {10, 10, 4, 4}},
        {"square from centre", {10, 10}, {14, 12}, true, true, normal, {6, 6, 8, 8}},
        {"up and left", {50, 40}, {20.2, 10.7}, false, false, normal, {20, 11, 30, 29}},
        {"rounded corners", {0.4, 0.5}, {9.5, 9.4}, false, false, normal, {0, 1, 10, 8}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarqueeTool::rectangle(c.anchor, c.current, c.square, c.fromCenter, c.options.sanitized()),
                  c.expected)
            << c.name;
}

TEST(MarqueeTool, ADragSelectsOneRectangleAndAClickDeselects)
{
    SelectionToolRig rig(std::make_unique<MarqueeTool>(MarqueeTool::Shape::rectangle));
    rig.drag({10, 10}, {60, 40});
    rig.settle();
    EXPECT_EQ(rig.titles().back(), "Rectangular Marquee");
    EXPECT_EQ(rig.doc.bounds(), PixelRect(10, 10, 50, 30));
    // The rectangle never anti-aliases: its edge pixels are whole.
    EXPECT_FLOAT_EQ(rig.doc.coverage(10, 10), 1.0f);
    rig.click({150, 80});
    rig.settle();
    EXPECT_EQ(rig.titles().back(), "Deselect");
    EXPECT_FALSE(rig.doc.bounds());
    // With Shift held at the press (mode add) a click does nothing.
    rig.doc.select(PixelRect(0, 0, 5, 5));
    const std::size_t before = rig.doc.entryCount();
    rig.click({150, 80}, Modifier::shift | noSnap);
    rig.settle();
    EXPECT_EQ(rig.doc.entryCount(), before);
}

TEST(MarqueeTool, KeysDuringTheDrag)
{
    struct Case {
        const char* name;
        std::function<void(SelectionToolRig&)> gesture;
        std::optional<PixelRect> selected;
        SelectionModeOption mode = SelectionModeOption::newSelection;
    };
    auto down = [](SelectionToolRig& r, PointF p, core::ModifierFlags m) {
        r.tool->pointerDown(SelectionToolRig::at(p, m | noSnap), r.context);
    };
    auto move = [](SelectionToolRig& r, PointF p, core::ModifierFlags m) {
        r.tool->pointerDragged(SelectionToolRig::at(p, m | noSnap), r.context);
    };
    auto up = [](SelectionToolRig& r, PointF p, core::ModifierFlags m) {
        r.tool->pointerUp(SelectionToolRig::at(p, m | noSnap), r.context);
    };
    auto space = [](SelectionToolRig& r, bool pressed) {
        core::KeyEvent e;
        e.characters = " ";
        e.keyCode = 65;
        return pressed ? r.tool->keyDown(e, r.context) : r.tool->keyUp(e, r.context);
    };
    const Case cases[] = {
        {"shift pressed during the drag squares",
         [=](SelectionToolRig& r) {
             down(r, {10, 10}, 0);
             move(r, {14, 12}, 0);
             up(r, {14, 12}, Modifier::shift);
         },
         PixelRect(10, 10, 4, 4)},
        {"shift and alt pressed during the drag square from the centre",
         [=](SelectionToolRig& r) {
             down(r, {10, 10}, 0);
             move(r, {14, 12}, Modifier::shift | Modifier::option);
             up(r, {14, 12}, Modifier::shift | Modifier::option);
         },
         PixelRect(6, 6, 8, 8)},
        {"shift held from the press only adds",
         [=](SelectionToolRig& r) {
             down(r, {10, 10}, Modifier::shift);
             move(r, {14, 12}, Modifier::shift);
             up(r, {14, 12}, Modifier::shift);
         },
         PixelRect(10, 10, 4, 2), SelectionModeOption::add},
        {"shift released and pressed again squares",
         [=](SelectionToolRig& r) {
             down(r, {10, 10}, Modifier::shift);
             move(r, {14, 12}, 0);
             up(r, {14, 12}, Modifier::shift);
         },
         PixelRect(10, 10, 4, 4), SelectionModeOption::add},
        {"space moves the marquee",
         [=](SelectionToolRig& r) {
             down(r, {0, 0}, 0);
             move(r, {50, 40}, 0);
             EXPECT_TRUE(space(r, true));
             move(r, {80, 40}, 0);
             EXPECT_TRUE(space(r, false));
             up(r, {80, 40}, 0);
         },
         PixelRect(30, 0, 50, 40)},
        {"resizing after space goes on from the moved anchor",
         [=](SelectionToolRig& r) {
             down(r, {0, 0}, 0);
             move(r, {50, 40}, 0);
             space(r, true);
             move(r, {80, 40}, 0);
             space(r, false);
             up(r, {90, 50}, 0);
         },
         PixelRect(30, 0, 60, 50)},
        {"escape leaves the selection",
         [=](SelectionToolRig& r) {
             down(r, {0, 0}, 0);
             move(r, {50, 40}, 0);
             r.tool->cancel(r.context);
             up(r, {50, 40}, 0);
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SelectionToolRig rig(std::make_unique<MarqueeTool>(MarqueeTool::Shape::rectangle));
        rig.doc.select(PixelRect(150, 80, 2, 2));
        c.gesture(rig);
        rig.settle();
        if (!c.selected) {
            EXPECT_EQ(rig.doc.bounds(), PixelRect(150, 80, 2, 2)) << c.name;
            EXPECT_TRUE(rig.tool->overlay(rig.context).empty()) << c.name;
            continue;
        }
        const PixelRect expected = c.mode == SelectionModeOption::add
                                       ? PixelRect(c.selected->x, c.selected->y, 152 - c.selected->x, 82 - c.selected->y)
                                       : *c.selected;
        EXPECT_EQ(rig.doc.bounds(), expected) << c.name;
        if (c.mode == SelectionModeOption::add) {
            EXPECT_FLOAT_EQ(rig.doc.coverage(c.selected->x + c.selected->width - 1, c.selected->y + c.selected->height - 1), 1.0f) << c.name;
            EXPECT_FLOAT_EQ(rig.doc.coverage(c.selected->x + c.selected->width, c.selected->y), 0.0f) << c.name;
        }
    }
}

TEST(MarqueeTool, FixedSizeSelectsOnAClickAndAltPressedAfterThePressCentres)
{
    SelectionToolRig rig(std::make_unique<MarqueeTool>(MarqueeTool::Shape::rectangle));
    MarqueeOptions options;
    options.style = MarqueeStyle::fixedSize;
    rig.doc.settings.set(SelectionSettings::marquee, options);
    rig.click({10.4, 20.6});
    rig.settle();
    EXPECT_EQ(rig.doc.bounds(), PixelRect(10, 21, 64, 64));
    SelectionToolRig centred(std::make_unique<MarqueeTool>(MarqueeTool::Shape::rectangle));
    centred.doc.settings.set(SelectionSettings::marquee, options);
    centred.tool->pointerDown(SelectionToolRig::at({10.4, 20.6}, noSnap), centred.context);
    centred.tool->flagsChanged(Modifier::option | noSnap, centred.context);
    const auto drawn = static_cast<MarqueeTool&>(*centred.tool).currentRect(centred.context);
    EXPECT_EQ(drawn, (RectF{-22, -11, 64, 64}));
    centred.tool->pointerUp(SelectionToolRig::at({10.4, 20.6}, Modifier::option | noSnap), centred.context);
    centred.settle();
    // The selection keeps what lies on the canvas.
    EXPECT_EQ(centred.doc.bounds(), PixelRect(0, 0, 42, 53));
}

TEST(MarqueeTool, ModeIsFixedAtThePress)
{
    SelectionToolRig rig(std::make_unique<MarqueeTool>(MarqueeTool::Shape::ellipse));
    rig.doc.select(PixelRect(150, 80, 2, 2));
    rig.tool->pointerDown(SelectionToolRig::at({10, 10}, noSnap), rig.context);
    MarqueeOptions options;
    options.mode = SelectionModeOption::add;
    rig.doc.settings.set(SelectionSettings::marquee, options);
    rig.tool->pointerDragged(SelectionToolRig::at({50, 50}, noSnap), rig.context);
    rig.tool->pointerUp(SelectionToolRig::at({50, 50}, noSnap), rig.context);
    rig.settle();
    EXPECT_EQ(rig.titles().back(), "Elliptical Marquee");
    EXPECT_EQ(rig.doc.bounds(), PixelRect(10, 10, 40, 40));
}

TEST(LassoTool, StrokesThatAreClicks)
{
    struct Case {
        const char* name;
        std::vector<PointF> stroke;
        core::ModifierFlags modifiers;
        std::string last;
    };
    const Case cases[] = {
        {"a triangle selects", {{10, 10}, {60, 10}, {60, 60}}, 0, "Lasso"},
        {"out and back along a line is a click", {{10, 10}, {80, 10}, {10, 10}}, 0, "Deselect"},
        {"no movement is a click", {{10, 10}, {10, 10}}, 0, "Deselect"},
        {"a click with shift does nothing", {{10, 10}, {10, 10}}, Modifier::shift, "Setup"},
    };
    for (const Case& c : cases) {
        SelectionToolRig rig(std::make_unique<LassoTool>());
        rig.doc.select(PixelRect(150, 80, 2, 2));
        rig.tool->pointerDown(SelectionToolRig::at(c.stroke.front(), c.modifiers | noSnap), rig.context);
        for (std::size_t i = 1; i + 1 < c.stroke.size(); ++i)
            rig.tool->pointerDragged(SelectionToolRig::at(c.stroke[i], c.modifiers | noSnap), rig.context);
        rig.tool->pointerUp(SelectionToolRig::at(c.stroke.back(), c.modifiers | noSnap), rig.context);
        rig.settle();
        EXPECT_EQ(rig.titles().back(), c.last) << c.name;
    }
}

TEST(LassoTool, SmallMovementsAddNoPointAndTwoPointsDrawTheLineAndTheClosingSegment)
{
    SelectionToolRig rig(std::make_unique<LassoTool>());
    auto& lasso = static_cast<LassoTool&>(*rig.tool);
    rig.tool->pointerDown(SelectionToolRig::at({10, 10}, noSnap), rig.context);
    EXPECT_TRUE(rig.tool->overlay(rig.context).empty());
    const int updates = rig.context.overlayUpdates;
    rig.tool->pointerDragged(SelectionToolRig::at({10.3, 10.2}, noSnap), rig.context);
    EXPECT_EQ(lasso.points().size(), 1u);
    EXPECT_EQ(rig.context.overlayUpdates, updates);
    rig.tool->pointerDragged(SelectionToolRig::at({20, 10}, noSnap), rig.context);
    const auto items = rig.tool->overlay(rig.context);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].style.dash, (std::vector<double>{2, 3}));
    rig.tool->cancel(rig.context);
}

TEST(PolygonLassoTool, FortyFiveDegreeConstraint)
{
    struct Case {
        PointF to, expected;
    };
    const Case cases[] = {{{10, 3}, {10.440306508910551, 0}},
                          {{10, 8}, {9.0553851381374173, 9.0553851381374173}},
                          {{0, 0}, {0, 0}},
                          {{-10, 0.5}, {-10.012492197250394, 0}}};
    for (const Case& c : cases) {
        const PointF p = PolygonLassoTool::constrained45({0, 0}, c.to);
        EXPECT_NEAR(p.x, c.expected.x, 1e-9) << c.to.x << "," << c.to.y;
        EXPECT_NEAR(p.y, c.expected.y, 1e-9) << c.to.x << "," << c.to.y;
    }
}

TEST(PolygonLassoTool, DeleteKeys)
{
    struct Case {
        std::uint16_t key;
        core::ModifierFlags modifiers;
        bool taken;
    };
    const Case cases[] = {{SelectionKeys::backspace, 0, true},
                          {SelectionKeys::forwardDelete, 0, true},
                          {SelectionKeys::backspace, Modifier::shift, true},
                          {SelectionKeys::backspace, Modifier::command, false},
                          {SelectionKeys::backspace, Modifier::option, false},
                          {SelectionKeys::forwardDelete, Modifier::control, false},
                          {SelectionKeys::left, 0, false}};
    for (const Case& c : cases) EXPECT_EQ(PolygonLassoTool::isDeleteKey(c.key, c.modifiers), c.taken) << c.key;
}

TEST(PolygonLassoTool, ClosingAndEndingPolygons)
{
    struct Case {
        const char* name;
        std::function<void(SelectionToolRig&)> gesture;
        bool selects;
        std::size_t cornersLeft;
    };
    const Case cases[] = {
        {"click near the first corner closes",
         [](SelectionToolRig& r) {
             r.click({10, 10});
             r.click({60, 10});
             r.click({60, 60});
             r.click({14, 13}); // 5 view points away
         },
         true, 0},
        {"the closing click adds no corner, a far one does",
         [](SelectionToolRig& r) {
             r.click({10, 10});
             r.click({60, 10});
             r.click({60, 60});
             r.click({17, 10});
         },
         false, 4},
        {"one click and a double click elsewhere select nothing",
         [](SelectionToolRig& r) {
             r.click({10, 10});
             r.click({60, 60});
             r.click({60, 60}, noSnap, 2);
         },
         false, 0},
        {"return with three corners closes",
         [](SelectionToolRig& r) {
             r.click({10, 10});
             r.click({60, 10});
             r.click({60, 60});
             r.tool->commit(r.context);
         },
         true, 0},
        {"return with two corners ends without an edit",
         [](SelectionToolRig& r) {
             r.click({10, 10});
             r.click({60, 10});
             r.tool->commit(r.context);
         },
         false, 0},
        {"backspace removes the last corner",
         [](SelectionToolRig& r) {
             r.click({10, 10});
             r.click({60, 10});
             EXPECT_TRUE(r.key(SelectionKeys::backspace));
         },
         false, 1},
        {"backspace on the only corner ends the polygon",
         [](SelectionToolRig& r) {
             r.click({10, 10});
             EXPECT_TRUE(r.key(SelectionKeys::backspace));
             EXPECT_TRUE(r.tool->overlay(r.context).empty());
         },
         false, 0},
        {"ctrl+backspace is not taken",
         [](SelectionToolRig& r) {
             r.click({10, 10});
             EXPECT_FALSE(r.key(SelectionKeys::backspace, Modifier::command));
         },
         false, 1},
        {"escape drops the polygon",
         [](SelectionToolRig& r) {
             r.click({10, 10});
             r.click({60, 10});
             r.click({60, 60});
             r.tool->cancel(r.context);
         },
         false, 0},
    };
    for (const Case& c : cases) {
        SelectionToolRig rig(std::make_unique<PolygonLassoTool>());
        const std::size_t before = rig.doc.entryCount();
        c.gesture(rig);
        rig.settle();
        auto& polygon = static_cast<PolygonLassoTool&>(*rig.tool);
        EXPECT_EQ(polygon.corners().size(), c.cornersLeft) << c.name;
        EXPECT_EQ(rig.doc.entryCount(), before + (c.selects ? 1 : 0)) << c.name;
        if (c.selects) {
            EXPECT_EQ(rig.titles().back(), "Polygonal Lasso") << c.name;
            EXPECT_EQ(rig.doc.bounds(), PixelRect(10, 10, 50, 50)) << c.name;
        }
        rig.tool->cancel(rig.context);
    }
}

TEST(PolygonLassoTool, APressInsideTheSelectionStartsAPolygonAndShiftFromTheFirstClickOnlyAdds)
{
    SelectionToolRig rig(std::make_unique<PolygonLassoTool>());
    rig.doc.select(PixelRect(0, 0, 100, 100));
    rig.click({10, 10}, Modifier::shift | noSnap);
    auto& polygon = static_cast<PolygonLassoTool&>(*rig.tool);
    EXPECT_FALSE(rig.tool->moveDrag());
    ASSERT_EQ(polygon.corners().size(), 1u);
    // Shift still held from the first click: no constraint.
    rig.tool->pointerMoved(SelectionToolRig::at({20, 13}, Modifier::shift | noSnap), rig.context);
    EXPECT_EQ(polygon.hover(), (PointF{20, 13}));
    // Released and pressed again: the constraint applies.
    rig.tool->pointerMoved(SelectionToolRig::at({20, 13}, noSnap), rig.context);
    rig.tool->flagsChanged(Modifier::shift | noSnap, rig.context);
    ASSERT_TRUE(polygon.hover());
    EXPECT_NEAR(polygon.hover()->y, 10, 1e-9);
    rig.tool->cancel(rig.context);
}

TEST(PolygonLassoTool, CloseTargetShowsFromTheThirdCornerNearTheFirst)
{
    SelectionToolRig rig(std::make_unique<PolygonLassoTool>());
    rig.click({10, 10});
    rig.click({60, 10});
    rig.tool->pointerMoved(SelectionToolRig::at({12, 12}, noSnap), rig.context);
    EXPECT_EQ(rig.tool->overlay(rig.context).size(), 1u);
    rig.click({60, 60});
    rig.tool->pointerMoved(SelectionToolRig::at({12, 12}, noSnap), rig.context);
    const auto items = rig.tool->overlay(rig.context);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FALSE(items[1].inDocumentSpace);
    rig.tool->pointerMoved(SelectionToolRig::at({30, 30}, noSnap), rig.context);
    EXPECT_EQ(rig.tool->overlay(rig.context).size(), 1u);
    rig.tool->cancel(rig.context);
}

TEST(MagicWandTool, ClicksAndTheirModes)
{
    // The document is white everywhere: the wand selects the whole canvas.
    const PixelRect canvas(0, 0, 200, 100);
    struct Case {
        const char* name;
        SelectionModeOption optionsMode;
        core::ModifierFlags modifiers;
        std::optional<PixelRect> after;
        std::string last;
    };
    const Case cases[] = {
        {"shift and alt intersect even with options subtract", SelectionModeOption::subtract,
         Modifier::shift | Modifier::option, PixelRect(20, 20, 10, 10), "Magic Wand"},
        {"options subtract", SelectionModeOption::subtract, 0, std::nullopt, "Magic Wand"},
        {"ctrl uses the options' mode", SelectionModeOption::subtract, Modifier::command, std::nullopt, "Magic Wand"},
        {"a plain click inside in mode add is a wand click", SelectionModeOption::add, 0, canvas, "Magic Wand"},
        {"a plain click inside in mode new replaces", SelectionModeOption::newSelection, 0, canvas, "Magic Wand"},
    };
    for (const Case& c : cases) {
        SelectionToolRig rig(std::make_unique<MagicWandTool>());
        WandOptions options;
        options.mode = c.optionsMode;
        rig.doc.settings.set(SelectionSettings::wand, options);
        rig.doc.select(PixelRect(20, 20, 10, 10));
        rig.click({25, 25}, c.modifiers);
        rig.settle();
        EXPECT_EQ(rig.doc.bounds(), c.after) << c.name;
        EXPECT_EQ(rig.titles().back(), c.last) << c.name;
    }
}

TEST(MagicWandTool, QuickClicksGiveEntriesInOrderAndAnOutOfRangeToleranceIsBounded)
{
    SelectionToolRig rig(std::make_unique<MagicWandTool>());
    // Left half black, so that only a tolerance of 255 reaches across.
    rig.doc.edit([layer = rig.doc.layer](core::DocumentState& s, core::EditContext&) -> core::Task<void> {
        core::RGBABuffer black = core::RGBABuffer::uninitialized(PixelRect(0, 0, 100, 100));
        for (auto& p : black.pixels) p = core::Float4{0, 0, 0, 1};
        s.pixels[layer].color = s.pixels[layer].color->writing(black);
        co_return;
    });
    WandOptions options;
    options.tolerance = 400;
    rig.doc.settings.set(SelectionSettings::wand, options);
    const std::size_t before = rig.doc.entryCount();
    rig.click({150, 50});
    rig.click({10, 50}, Modifier::option);
    rig.settle();
    EXPECT_EQ(rig.doc.entryCount(), before + 2);
    EXPECT_EQ(rig.titles().back(), "Magic Wand");
    // The first click took everything (255 reaches black from white), the second took it all away.
    EXPECT_FALSE(rig.doc.bounds());
}

} // namespace
} // namespace tavrin::selection
