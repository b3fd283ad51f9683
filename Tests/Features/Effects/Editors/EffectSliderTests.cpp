// The slider row: steps, texts in a locale, the accessible adjustments, the
// double-click reset, arrow keys, the logarithmic track, the number field's
// limit and the placeholders before the row's stage.
#include "Features/Effects/Editors/EffectSlider.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::effects;

namespace {

struct SliderFixture : ::testing::Test {
    double value = 0;
    int writes = 0;
    EffectGrid grid;

    EffectSliderSpec spec(ui::DoubleRange range, int digits, double defaultValue = 0, QString unit = {})
    {
        EffectSliderSpec s;
        s.title = "Amount";
        s.value = {[this] { return value; },
                   [this](double v) {
                       value = v;
                       ++writes;
                   }};
        s.range = s.limit = range;
        s.unit = unit;
        s.fractionDigits = digits;
        s.defaultValue = defaultValue;
        return s;
    }
};

void doubleClick(QWidget* widget)
{
    const QPoint at = widget->rect().center();
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

TEST(SliderLogic, TextsInUnitedStatesEnglish)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(SliderLogic::valueText(100, 0, 0, "%", us), QString("100\u00A0%"));
    EXPECT_EQ(SliderLogic::rangeText({1, 1000}, 0, 0, "%", us), QString("Range 1\u20131,000 %"));
    EXPECT_EQ(SliderLogic::rangeText({0, 1}, 2, 0, {}, us), QString("Range 0\u20131"));
    struct Case {
        double value;
        int digits;
        bool fixed;
        const char* expected;
    };
    const Case cases[] = {
        {1, 2, true, "1.00"}, {1, 2, false, "1"},   {1.5, 2, false, "1.5"},   {12.5, 2, false, "12.5"},
        {-0.0, 0, false, "0"}, {1234.56, 1, false, "1,234.6"}, {0.1234, 4, false, "0.1234"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SliderLogic::formatted(c.value, c.digits, SliderLogic::minimumFractionDigits(c.digits, c.fixed), us),
                  QString(c.expected))
            << c.value << " " << c.digits;
}

TEST(SliderLogic, AccessibleAdjustmentsMoveAboutAHundredthOfTheTrack)
{
    struct Case {
        ui::DoubleRange range;
        int digits;
        double from;
        double expected;
    };
    const Case cases[] = {
        {{1, 1000}, 0, 500, 510},    {{-360, 360}, 0, 0, 7},       {{0, 100}, 0, 50, 51},
        {{0.1, 400}, 2, 10, 14},     {{0, 100}, 0, 2.5, 4},        {{0, 100}, 0, 100, 100},
    };
    for (const Case& c : cases) {
        const double s = SliderLogic::step(c.digits);
        EXPECT_NEAR(SliderLogic::accessibilityAdjusted(c.from, c.range, c.range, s, true), c.expected, 1e-9)
            << c.range.lower << "…" << c.range.upper << " from " << c.from;
    }
    EXPECT_EQ(SliderLogic::accessibilityAdjusted(0, {-360, 360}, {-360, 360}, 1, false), -7);
}

TEST(SliderLogic, AllowedIsTheLimitWithinTheRange)
{
    struct Case {
        ui::DoubleRange range;
        std::optional<ui::DoubleRange> limit;
        ui::DoubleRange expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {{1, 1000}, std::nullopt, {1, 1000}},
        {{1, 1000}, ui::DoubleRange{1, 50}, {1, 50}},
        {{1, 1000}, ui::DoubleRange{-5, 5000}, {1, 1000}},
        {{1, 1000}, ui::DoubleRange{0, inf}, {1, 1000}},
        {{0, 10}, ui::DoubleRange{8, 3}, {8, 8}},
    };
    for (const Case& c : cases) EXPECT_EQ(SliderLogic::allowed(c.range, c.limit), c.expected);
}

TEST_F(SliderFixture, ArrowKeysStepByTheFractionDigits)
{
    struct Case {
        int digits;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double from;
        double expected;
    };
    const Case cases[] = {
        {0, Qt::Key_Right, Qt::NoModifier, 10, 11},   {0, Qt::Key_Up, Qt::ShiftModifier, 10, 20},
        {0, Qt::Key_Left, Qt::NoModifier, 10, 9},     {0, Qt::Key_Down, Qt::ShiftModifier, 5, 0},
        {2, Qt::Key_Right, Qt::NoModifier, 12.5, 12.51}, {1, Qt::Key_Up, Qt::ShiftModifier, 3, 4},
    };
    for (const Case& c : cases) {
        EffectGrid rowGrid;
        EffectSlider* row = rowGrid.addSlider(spec({0, 100}, c.digits), EditorEnvironment{});
        value = c.from;
        row->refresh();
        QTest::keyClick(row->slider(), c.key, c.modifiers);
        EXPECT_NEAR(value, c.expected, 1e-9) << c.digits << " digits from " << c.from;
    }
}

TEST_F(SliderFixture, DoubleClickRestoresTheDefaultWithinTheLimit)
{
    EffectSliderSpec s = spec({1, 1000}, 0, 100);
    s.limit = {1, 50};
    EffectSlider* row = grid.addSlider(s, EditorEnvironment{});
    grid.resize(400, 40);
    grid.show();
    value = 10;
    doubleClick(row->slider());
    EXPECT_EQ(value, 50);
    const int before = writes;
    doubleClick(row->slider());
    EXPECT_EQ(writes, before) << "a reset to the value it has writes nothing";
}

TEST_F(SliderFixture, LogarithmicTrackEndsAndDrags)
{
    EffectSliderSpec s = spec({1, 2000}, 0, 10);
    s.scale = SliderScale::logarithmic;
    EffectSlider* row = grid.addSlider(s, EditorEnvironment{});
    StepSlider* slider = row->slider();
    EXPECT_DOUBLE_EQ(slider->trackMinimum(), 0);
    EXPECT_DOUBLE_EQ(slider->trackMaximum(), std::log(2000.0));
    slider->dragTo(std::log(99.7));
    EXPECT_EQ(value, 100);

    double small = 5;
    EffectSliderSpec fromZero = spec({0, 10}, 2);
    fromZero.scale = SliderScale::logarithmic;
    fromZero.value = {[&] { return small; }, [&](double v) { small = v; }};
    EffectSlider* zeroRow = grid.addSlider(fromZero, EditorEnvironment{});
    EXPECT_NEAR(zeroRow->slider()->trackMinimum(), -20.72326583694641, 1e-12);
    zeroRow->slider()->dragTo(zeroRow->slider()->trackMinimum());
    EXPECT_EQ(small, 0);
}

TEST_F(SliderFixture, TypingBeyondTheLimitStoresItsBound)
{
    struct Case {
        const char* typed;
        double expected;
    };
    for (const Case& c : {Case{"5000", 1000}, Case{"0", 1}, Case{"abc", 300}}) {
        EffectGrid rowGrid;
        EffectSlider* row = rowGrid.addSlider(spec({1, 1000}, 0), EditorEnvironment{});
        value = 300;
        row->refresh();
        row->field()->lineEdit()->setText(c.typed);
        row->field()->commit();
        EXPECT_EQ(value, c.expected) << c.typed;
    }
}

TEST_F(SliderFixture, TheSliderIsOneAdjustableAccessibleElement)
{
    EffectSlider* row = grid.addSlider(spec({1, 1000}, 0, 100, "%"), EditorEnvironment{});
    value = 100;
    QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(row->slider());
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text(QAccessible::Name), "Amount");
    EXPECT_EQ(cell->text(QAccessible::Value), row->valueText(100));
    ASSERT_TRUE(cell->actionInterface());
    cell->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(value, 110);
    EXPECT_EQ(row->field()->text(), "110") << "the field follows the slider";
}

TEST_F(SliderFixture, ARowBeforeItsStageShowsItsTitleAndTwoPlaceholders)
{
    auto stage = std::make_shared<EditorStage>(2);
    EditorEnvironment environment;
    environment.stage = stage;
    EffectSliderSpec s = spec({0, 100}, 0);
    s.stage = 3;
    EffectSlider* row = grid.addSlider(s, environment);
    EXPECT_EQ(row->titleLabel()->text(), "Amount");
    EXPECT_FALSE(row->slider());
    ASSERT_TRUE(row->sliderPlaceholder());
    ASSERT_TRUE(row->fieldPlaceholder());
    EXPECT_GE(row->sliderPlaceholder()->minimumWidth(), 96);
    EXPECT_EQ(row->sliderPlaceholder()->maximumHeight(), 22);
    EXPECT_EQ(row->fieldPlaceholder()->maximumSize(), QSize(56, 22));
    stage->set(3);
    EXPECT_TRUE(row->slider());
    EXPECT_TRUE(row->field());
    EXPECT_FALSE(row->sliderPlaceholder());
}
