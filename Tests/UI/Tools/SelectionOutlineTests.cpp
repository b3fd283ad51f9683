// The marching ants: the traced resolution, the outline following the
// selection (or the quick mask's clip), only the newest outline arriving,
// hiding with the settings, and ants that move unless motion is reduced.
#include "CanvasControllerSupport.h"

#include "Core/Imaging/MaskOps.h"
#include "Core/Jobs/InteractiveEdit.h"
#include "Core/Settings/Settings.h"
#include "UI/Canvas/CanvasOverlayView.h"
#include "UI/Canvas/ReducedMotion.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::ui;
using namespace tavrin::ui::testing;
using core::PointF;

namespace {

core::Selection rectangle(const QRectF& rect, core::PixelSize canvas)
{
    QPainterPath path;
    path.addRect(rect);
    return core::Selection(core::MaskOps::fillSync(path, false, canvas), core::PixelRect(0, 0, canvas.width, canvas.height));
}

void change(CanvasRig& rig, const std::function<void(core::DocumentState&)>& body)
{
    auto edit = rig.session->beginInteractive(core::LocalizedString("UI", "t", "t"), std::nullopt);
    edit->update(body);
    edit->commit();
}

/// Traced edges run through pixel edge midpoints: the bounds match to within a point.
bool near(const QRectF& a, const QRectF& b)
{
    return std::abs(a.left() - b.left()) <= 1 && std::abs(a.top() - b.top()) <= 1 &&
           std::abs(a.right() - b.right()) <= 1 && std::abs(a.bottom() - b.bottom()) <= 1;
}

/// Waits (with a generous limit, for a busy machine) until the overlay's ants cover `rect` in view points.
bool antsCover(CanvasRig& rig, const QRectF& rect)
{
    const auto& ants = rig.view->overlay()->antsBlack;
    return QTest::qWaitFor([&] { return !ants.path.isEmpty() && near(ants.path.boundingRect(), rect); }, 20000);
}

struct OutlineRig : CanvasRig {
    OutlineRig()
    {
        controller->viewport().setZoom(1, PointF{0, 0});
        controller->viewport().setOrigin({0, 0});
    }
    ~OutlineRig() { ReducedMotion::setOverride(nullptr); }
};

} // namespace

TEST(SelectionOutline, LargeCanvasesAreTracedAtAReducedResolution)
{
    struct Case {
        core::PixelSize canvas;
        double scale;
    };
    for (const Case& c : {Case{{1000, 800}, 1}, Case{{8192, 2048}, 0.5}, Case{{0, 0}, 1}, Case{{4096, 4096}, 1},
                          Case{{16384, 100}, 0.25}}) {
        SCOPED_TRACE(std::to_string(c.canvas.width) + " × " + std::to_string(c.canvas.height));
        EXPECT_DOUBLE_EQ(CanvasController::contourScale(c.canvas), c.scale);
    }
}

TEST(SelectionOutline, TheAntsFollowTheSelectionInViewCoordinatesAndGoAtOnceWithIt)
{
    OutlineRig rig;
    EXPECT_FALSE(rig.controller->showsSelectionEdges());
    change(rig, [](core::DocumentState& s) { s.selection = rectangle({10, 20, 100, 50}, s.canvas.size); });
    ASSERT_TRUE(antsCover(rig, QRectF(10, 20, 100, 50)));
    EXPECT_TRUE(rig.controller->showsSelectionEdges());

    rig.controller->viewport().setZoom(2, PointF{0, 0});
    rig.controller->viewport().setOrigin({5, 5});
    EXPECT_TRUE(near(rig.view->overlay()->antsBlack.path.boundingRect(), QRectF(25, 45, 200, 100)))
        << "re-mapped, not re-traced";

    change(rig, [](core::DocumentState& s) { s.selection.reset(); });
    EXPECT_FALSE(rig.controller->showsSelectionEdges()) << "removed without waiting";
    EXPECT_FALSE(rig.controller->selectionPath());
}

TEST(SelectionOutline, OnlyTheNewestOfTwoQuickChangesIsShown)
{
    OutlineRig rig;
    change(rig, [](core::DocumentState& s) { s.selection = rectangle({0, 0, 300, 200}, s.canvas.size); });
    change(rig, [](core::DocumentState& s) { s.selection = rectangle({40, 40, 20, 20}, s.canvas.size); });
    ASSERT_TRUE(antsCover(rig, QRectF(40, 40, 20, 20)));
    // Give a late first result every chance to arrive; it must be dropped.
    QTest::qWait(200);
    EXPECT_TRUE(near(rig.controller->selectionPath()->boundingRect(), QRectF(40, 40, 20, 20)));
}

TEST(SelectionOutline, TheQuickMaskOutlinesItsClipInsteadOfTheSelection)
{
    OutlineRig rig;
    change(rig, [](core::DocumentState& s) {
        s.selection = rectangle({0, 0, 50, 50}, s.canvas.size);
        s.isQuickMaskActive = true;
        s.quickMaskClip = rectangle({100, 100, 30, 30}, s.canvas.size);
    });
    EXPECT_TRUE(antsCover(rig, QRectF(100, 100, 30, 30)));
}

TEST(SelectionOutline, HiddenEdgesKeepTheOutlineSoTurningThemOnShowsItAtOnce)
{
    OutlineRig rig;
    change(rig, [](core::DocumentState& s) { s.selection = rectangle({10, 10, 30, 30}, s.canvas.size); });
    ASSERT_TRUE(antsCover(rig, QRectF(10, 10, 30, 30)));
    for (const auto* key : {&core::CoreSettings::showExtras, &core::CoreSettings::showSelectionEdges}) {
        rig.settings.set(*key, false);
        rig.controller->applySelectionPath();
        EXPECT_FALSE(rig.controller->showsSelectionEdges());
        EXPECT_TRUE(rig.controller->selectionPath());
        rig.settings.set(*key, true);
        rig.controller->applySelectionPath();
        EXPECT_TRUE(rig.controller->showsSelectionEdges());
    }
}

TEST(SelectionOutline, TheAntsMoveBetweenTwoScreenshotsUnlessMotionIsReduced)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        OutlineRig rig;
        ReducedMotion::setOverride([reduced] { return reduced; });
        rig.view->resize(400, 300);
        change(rig, [](core::DocumentState& s) { s.selection = rectangle({20, 20, 200, 150}, s.canvas.size); });
        ASSERT_TRUE(antsCover(rig, QRectF(20, 20, 200, 150)));
        CanvasOverlayView& overlay = *rig.view->overlay();
        EXPECT_EQ(overlay.antsAnimated(), !reduced);
        const QImage first = overlay.grab().toImage();
        const double phase = overlay.antsBlack.dashPhase;
        QTest::qWait(300);
        if (!reduced) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return overlay.antsBlack.dashPhase != phase; }, 20000));
        }
        const QImage second = overlay.grab().toImage();
        EXPECT_EQ(first == second, reduced);
    }
}
