// Switching to a document window behind another while a layer is dragged
// over it: which window counts as behind, the resting delay, and cancelling.
#include "UI/Widgets/TabSpringLoading.h"

#include <QDialog>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

using tavrin::ui::TabSpringLoading;

namespace {

struct SpringLoading : ::testing::Test {
    void SetUp() override
    {
        for (QMainWindow* w : {&back, &front}) w->show();
        TabSpringLoading::noteActivated(&back);
        TabSpringLoading::noteActivated(&front);
        TabSpringLoading::selectHook = [this](QWidget* w) { selected.push_back(w); };
    }
    void TearDown() override { TabSpringLoading::selectHook = nullptr; }

    QMainWindow back, front;
    std::vector<QWidget*> selected;
};

} // namespace

TEST_F(SpringLoading, OnlyAVisibleWindowBehindAnotherOfItsKindIsInTheBackground)
{
    EXPECT_TRUE(TabSpringLoading::isInBackground(&back));
    EXPECT_FALSE(TabSpringLoading::isInBackground(&front));
    QDialog panel;
    panel.show();
    TabSpringLoading::noteActivated(&panel);
    EXPECT_FALSE(TabSpringLoading::isInBackground(&front)) << "a window of another kind in front does not count";
    front.hide();
    EXPECT_FALSE(TabSpringLoading::isInBackground(&back));
    EXPECT_FALSE(TabSpringLoading::isInBackground(&front)) << "a hidden window is not in the background";
}

TEST_F(SpringLoading, RestingOverAWindowBehindSwitchesToItOnce)
{
    TabSpringLoading spring;
    const int before = TabSpringLoading::selectCount;
    spring.pointerMoved(QPoint(10, 10), &front);
    EXPECT_EQ(spring.pendingWindow(), nullptr) << "the front window needs no switch";
    spring.pointerMoved(QPoint(10, 10), &back);
    EXPECT_EQ(spring.pendingWindow(), &back);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !selected.empty(); }));
    EXPECT_EQ(selected, std::vector<QWidget*>{&back});
    EXPECT_EQ(TabSpringLoading::selectCount, before + 1);
    EXPECT_EQ(spring.pendingWindow(), nullptr);
}

TEST_F(SpringLoading, LeavingBeforeTheDelayCancelsAndFiringSwitchesAtOnce)
{
    {
        TabSpringLoading spring;
        spring.pointerMoved(QPoint(), &back);
        spring.cancel();
        spring.pointerMoved(QPoint(), &back);
        spring.pointerMoved(QPoint(), nullptr);
        EXPECT_EQ(spring.pendingWindow(), nullptr);
        spring.pointerMoved(QPoint(), &back);
    }  // released while pending: never switches
    QTest::qWait(TabSpringLoading::hoverDelayMs + 300);
    EXPECT_TRUE(selected.empty());

    TabSpringLoading spring;
    spring.pointerMoved(QPoint(), &back);
    spring.fire();
    EXPECT_EQ(selected, std::vector<QWidget*>{&back});
}
