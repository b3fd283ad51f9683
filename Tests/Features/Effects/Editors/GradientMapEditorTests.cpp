// The Gradient Map editor: where an added stop goes and which colour it
// takes, the limits of adding and removing, the bindings of a stop by index,
// the bar's columns, and the rows the editor shows per stop.
#include "Features/Effects/Adjustments/GradientMapAdjustment.h"
#include "Features/Effects/Editors/EffectControls.h"
#include "Features/Effects/Editors/EffectEditors.h"
#include "Features/Effects/Editors/EffectSlider.h"
#include "Features/Effects/Editors/GradientMapEditor.h"

#include <QCoreApplication>
#include <QPointer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace tavrin;
using namespace tavrin::effects;

namespace {

GradientMapParameters gradientWithStops(std::vector<double> positions)
{
    GradientMapParameters p;
    p.stops.clear();
    for (double x : positions) p.stops.push_back({core::Uuid::random(), x, core::RGBAColor{float(x), 0, 0, 1}, 0.5});
    return p;
}

} // namespace

TEST(GradientMapEditorOperations, AddingAppendsHalfwayBetweenTheMiddleStops)
{
    const GradientMapParameters standard;
    const auto added = GradientMapEditor::adding(standard);
    ASSERT_TRUE(added);
    ASSERT_EQ(added->stops.size(), 3u);
    const GradientMapStop& grey = added->stops.back();
    EXPECT_DOUBLE_EQ(grey.position, 0.5);
    EXPECT_NEAR(grey.color.r, 0.5, 1e-6);
    EXPECT_NEAR(grey.color.g, 0.5, 1e-6);
    EXPECT_EQ(grey.color.a, 1);
    EXPECT_EQ(grey.midpoint, 0.5);
    EXPECT_EQ(added->resolvedStops().size(), 3u);
    for (float t : {0.1f, 0.3f, 0.5f, 0.8f}) {
        const auto before = GradientMapAdjustment::color(standard.resolvedStops(), t);
        const auto after = GradientMapAdjustment::color(added->resolvedStops(), t);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(before[c], after[c], 1e-5) << t << " the bar does not change";
    }

    // Unsorted in the list: the middle is found by position.
    const auto four = GradientMapEditor::adding(gradientWithStops({1, 0.6, 0, 0.2}));
    ASSERT_TRUE(four);
    EXPECT_DOUBLE_EQ(four->stops.back().position, 0.4);
    const auto three = GradientMapEditor::adding(gradientWithStops({0, 0.3, 1}));
    ASSERT_TRUE(three);
    EXPECT_DOUBLE_EQ(three->stops.back().position, 0.15);
}

TEST(GradientMapEditorOperations, AddAndRemoveKeepTheirLimits)
{
    std::vector<double> many(32, 0.5);
    EXPECT_FALSE(GradientMapEditor::adding(gradientWithStops(many)));
    EXPECT_FALSE(GradientMapEditor::removing(GradientMapParameters{}, 1));
    const auto three = gradientWithStops({0, 0.5, 1});
    EXPECT_FALSE(GradientMapEditor::removing(three, 3));
    const auto removed = GradientMapEditor::removing(three, 2);
    ASSERT_TRUE(removed);
    ASSERT_EQ(removed->stops.size(), 2u);
    EXPECT_EQ(removed->stops[1].id, three.stops[1].id);
}

TEST(GradientMapEditorOperations, StopsOutsideTheListReadAPlaceholderAndIgnoreWrites)
{
    const GradientMapParameters standard;
    const GradientMapStop placeholder = GradientMapEditor::stop(standard, 5);
    EXPECT_EQ(placeholder.position, 0);
    EXPECT_EQ(placeholder.color, core::RGBAColor::black);
    EXPECT_FALSE(GradientMapEditor::replacing(standard, 2, placeholder));
}

TEST(GradientMapEditorOperations, BarColumnsRunFromStartToEnd)
{
    const struct {
        double width;
        std::size_t columns;
    } cases[] = {{0, 2}, {2.9, 2}, {3, 3}, {200.6, 200}, {NAN, 2}};
    for (const auto& c : cases) EXPECT_EQ(GradientMapEditor::barColumns(c.width), c.columns) << c.width;
    EXPECT_EQ(GradientMapEditor::barPosition(0, 5, false), 0);
    EXPECT_EQ(GradientMapEditor::barPosition(4, 5, false), 1);
    EXPECT_EQ(GradientMapEditor::barPosition(4, 5, true), 0);
}

TEST(GradientMapEditorView, RowsFollowTheStopsAndButtonsTheirLimits)
{
    StagedEditor::setScheduler([](std::chrono::milliseconds, QObject* guard, std::function<void()> work) {
        const QPointer<QObject> alive(guard);
        if (alive) work();
    });
    GradientMapParameters record;
    const auto maker = EffectEditors::editor<GradientMapParameters>("effects.gradientMap");
    ASSERT_TRUE(maker);
    std::unique_ptr<QWidget> editor((*maker)({[&] { return record; }, [&](GradientMapParameters p) { record = p; }, {}},
                                             nullptr));
    editor->show();
    const auto titles = [&] {
        std::vector<QString> all;
        for (EffectGrid* grid : editor->findChildren<EffectGrid*>())
            for (EffectSlider* row : grid->sliders()) all.push_back(row->spec().title);
        return all;
    };
    auto* add = editor->findChild<QToolButton*>("effects.gradientMap.addStop");
    auto* remove = editor->findChild<QToolButton*>("effects.gradientMap.removeStop");
    ASSERT_TRUE(add && remove);
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(titles(), (std::vector<QString>{"Stop Position", "Midpoint", "Stop Position"}));
    add->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(record.stops.size(), 3u);
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_EQ(titles(), (std::vector<QString>{"Stop Position", "Midpoint", "Stop Position", "Midpoint",
                                              "Stop Position"}))
        << "only the last stop of the list has no midpoint";
    EXPECT_EQ(editor->findChildren<EffectColorWell*>().size(), 3);
    const core::Uuid added = record.stops.back().id;
    remove->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(record.stops.size(), 2u);
    EXPECT_NE(record.stops.back().id, added);
    for (int i = 0; i < 30; ++i) add->click();
    EXPECT_EQ(record.stops.size(), 32u);
    EXPECT_FALSE(add->isEnabled());
    StagedEditor::resetScheduler();
}
