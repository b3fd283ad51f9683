#include "UI/Widgets/NumberField.h"
#include "UI/Widgets/SliderField.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin::ui;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Sets the default locale for one test and puts the old one back.
class LocaleScope {
public:
    explicit LocaleScope(QLocale locale) : old_(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(old_); }

private:
    QLocale old_;
};

} // namespace

TEST(NumberFieldLogic, SanitizedReplacesInfiniteBoundsAndOrders)
{
    EXPECT_EQ(NumberFieldLogic::sanitized({-inf, inf}), (DoubleRange{-2147483647.0, 2147483647.0}));
    EXPECT_EQ(NumberFieldLogic::sanitized({10, 0}), (DoubleRange{0, 10}));
    EXPECT_EQ(NumberFieldLogic::sanitized({kNaN, 5}), (DoubleRange{-2147483647.0, 5}));
}

TEST(NumberFieldLogic, Clamp)
{
    struct Case {
        double value;
        std::optional<double> fallback;
        double expected;
    };
    const Case cases[] = {
        {kNaN, 12.0, 10}, {kNaN, std::nullopt, 0}, {-inf, std::nullopt, 0}, {inf, std::nullopt, 10},
        {kNaN, kNaN, 0},   {5, 12.0, 5},           {kNaN, 3.0, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberFieldLogic::clamp(c.value, {0, 10}, c.fallback), c.expected) << c.value;
}

TEST(NumberFieldLogic, IntRoundsHalfAwayFromZeroInsideTheRange)
{
    EXPECT_EQ(NumberFieldLogic::toInt(2.5, {0, 10}), 3);
    EXPECT_EQ(NumberFieldLogic::toInt(-2.5, {-10, 10}), -3);
    EXPECT_EQ(NumberFieldLogic::toInt(kNaN, {1, 5}), 1);
    EXPECT_EQ(NumberFieldLogic::toInt(1e300, {0, 10}), 10);
    EXPECT_EQ(NumberFieldLogic::toInt(-inf, {0, 10}), 0);
}

TEST(NumberFieldLogic, FormatLimitsItsDigits)
{
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    const NumberFormat wide = NumberFieldLogic::format(9, -1);
    EXPECT_EQ(wide.maximumFractionDigits, 9);
    EXPECT_EQ(wide.minimumFractionDigits, 0);
    EXPECT_EQ(wide.string(1.5), "1.5");
    EXPECT_EQ(wide.string(2), "2");
    EXPECT_EQ(NumberFieldLogic::format(2, 2).string(1.5), "1.50");
    EXPECT_EQ(NumberFieldLogic::format(0, 0).string(12345.6), "12346"); // never grouped
    EXPECT_EQ(NumberFieldLogic::format(1, 0).string(-0.01), "0");
}

TEST(NumberFieldLogic, Parse)
{
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    const NumberFormat format = NumberFieldLogic::format(2, 0);
    struct Case {
        QString text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"   \t ", std::nullopt},
        {"1e999", std::numeric_limits<double>::max()},
        {"-1e999", -std::numeric_limits<double>::max()},
        {"nan", std::nullopt},
        {"abc", std::nullopt},
        {"3,25", 3.25},
        {" 12.5\t", 12.5},
        {"1,000", 1000},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberFieldLogic::parse(c.text, format), c.expected) << c.text.toStdString();
}

TEST(NumberFieldLogic, ParseReadsTheLocaleDecimalComma)
{
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(NumberFieldLogic::parse("12,5", NumberFieldLogic::format(2, 0)), 12.5);
    EXPECT_EQ(NumberFieldLogic::format(2, 0).string(12.5), "12,5");
}

TEST(NumberFieldLogic, ScrubAndStep)
{
    EXPECT_EQ(NumberFieldLogic::scrubbed(10, 7, 1, false, {0, 100}), 13);
    EXPECT_EQ(NumberFieldLogic::scrubbed(10, -7, 1, false, {0, 100}), 7);
    EXPECT_EQ(NumberFieldLogic::scrubbed(10, 7, 1, true, {0, 100}), 40);
    EXPECT_EQ(NumberFieldLogic::scrubbed(10, 1.9, 1, true, {0, 100}), 10);
    EXPECT_EQ(NumberFieldLogic::stepped(5, true, true, 0.5, {0, 100}), 10);
    EXPECT_EQ(NumberFieldLogic::stepped(0.2, false, false, 1, {0, 100}), 0);
    EXPECT_EQ(NumberFieldLogic::stepped(kNaN, true, false, 1, {0, 100}), 0);
}

TEST(NumberFieldLogic, RangeText)
{
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(NumberFieldLogic::rangeText({0, 100}, 0, 0, QString("px")), QString::fromUtf8("Range 0–100 px"));
    EXPECT_EQ(NumberFieldLogic::rangeText({0, 100}, 0, 0, std::nullopt), QString::fromUtf8("Range 0–100"));
    EXPECT_EQ(NumberFieldLogic::rangeText({0, 100}, 0, 0, QString()), QString::fromUtf8("Range 0–100"));
}

TEST(NumberFieldLogic, CommitFallsBackToTheCurrentValue)
{
    EXPECT_EQ(NumberFieldLogic::commit("abc", 7, {0, 10}, 2), 7);
    EXPECT_EQ(NumberFieldLogic::commit("50", 7, {0, 10}, 2), 10);
}

namespace {

struct Bound {
    double value = 0;
    int writes = 0;
    DoubleBinding binding()
    {
        return {[this] { return value; }, [this](double v) {
                    value = v;
                    ++writes;
                }};
    }
};

} // namespace

TEST(NumberField, InitializerLimitsDigitsAndStep)
{
    Bound bound;
    NumberField field("Size", bound.binding(), {0, 100}, 0, 9, 4, std::nullopt, 60, true, true, std::nullopt, false);
    EXPECT_EQ(field.fractionDigits(), 6);
    EXPECT_EQ(field.minimumFractionDigits(), 4);
    EXPECT_EQ(field.step(), 1);
    NumberField narrow("Size", bound.binding(), {0, -inf}, -2, 2, 4, std::nullopt, 60, true, true, std::nullopt,
                       false);
    EXPECT_EQ(narrow.minimumFractionDigits(), 2);
    EXPECT_EQ(narrow.range(), (DoubleRange{0, 2147483647.0}));
}

TEST(NumberField, TypingWhileCommittingWritesLimitedValuesAndKeepsTheText)
{
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    Bound bound{20};
    NumberField field("Size", bound.binding(), {0, 100}, 1, 0, 0, QString("px"), 60, true, true, std::nullopt, true);
    field.show();
    EXPECT_EQ(field.text(), "20");
    field.lineEdit()->setFocus();
    field.lineEdit()->selectAll();
    QTest::keyClicks(field.lineEdit(), "500");
    EXPECT_EQ(bound.value, 100);
    field.valueChanged(); // the echo of typing leaves the text alone
    EXPECT_EQ(field.text(), "500");
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(field.text(), "100");
}

TEST(NumberField, UnreadableTextIsRestoredOnReturn)
{
    Bound bound{42};
    NumberField field("Size", bound.binding(), {0, 100}, 1, 0, 0, std::nullopt, 60, true, true, std::nullopt, false);
    field.show();
    field.lineEdit()->selectAll();
    QTest::keyClicks(field.lineEdit(), "abc");
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(field.text(), "42");
    EXPECT_EQ(bound.value, 42);
    EXPECT_EQ(bound.writes, 0);
}

TEST(NumberField, PlainWidgetsAreNoCanvas)
{
    QWidget window;
    new QWidget(&window);
    EXPECT_EQ(TavrinFocus::firstCanvas(&window), nullptr); // plain widgets are not canvases
    EXPECT_EQ(TavrinFocus::firstCanvas(nullptr), nullptr);
}

TEST(NumberField, IntegerFieldStepsByOneAndRoundsTypedHalves)
{
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    std::int64_t value = 1;
    NumberField field("Count", IntBinding{[&] { return value; }, [&](std::int64_t v) { value = v; }}, {0, 10}, 0,
                      std::nullopt, 60, true, true, std::nullopt, false);
    field.show();
    EXPECT_EQ(field.step(), 1);
    QTest::keyClick(field.lineEdit(), Qt::Key_Up);
    EXPECT_EQ(value, 2);
    QTest::keyClick(field.lineEdit(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(value, 10);
    field.lineEdit()->setText("2.5");
    field.commit();
    EXPECT_EQ(value, 3);
    EXPECT_EQ(field.text(), "3");
}

TEST(NumberField, OutsideChangeKeepsATextThatAlreadyReadsAsTheValue)
{
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    Bound bound{2};
    NumberField field("Size", bound.binding(), {0, 100}, 1, 2, 0, std::nullopt, 60, true, true, std::nullopt, false);
    field.show();
    field.lineEdit()->setText("1.50");
    bound.value = 1.5;
    field.valueChanged();
    EXPECT_EQ(field.text(), "1.50");
    bound.value = 7;
    field.valueChanged();
    EXPECT_EQ(field.text(), "7");
}

TEST(NumberField, ScrubbingTheTitleStepsPerTwoPoints)
{
    Bound bound{10};
    NumberField field("Size", bound.binding(), {0, 100}, 1, 0, 0, std::nullopt, 60, true, true, std::nullopt, false);
    field.show();
    QLabel* title = field.titleLabel();
    ASSERT_NE(title, nullptr);
    QTest::mousePress(title, Qt::LeftButton, {}, QPoint(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(12, 5), title->mapToGlobal(QPointF(12, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(title, &move);
    EXPECT_EQ(bound.value, 13);
    QTest::mouseRelease(title, Qt::LeftButton, {}, QPoint(12, 5));
    EXPECT_EQ(field.text(), "13");
}

TEST(SliderField, RangeAndStepsAndSpokenValue)
{
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    Bound bound{12.345};
    SliderField percent("Amount", bound.binding(), {0, inf}, "%", 1);
    EXPECT_EQ(percent.range(), (DoubleRange{0, 2147483647.0}));
    EXPECT_EQ(percent.accessibilityValue(), "12.3 %");
    SliderField bare("Amount", bound.binding(), {0, 100}, "", 1);
    EXPECT_EQ(bare.accessibilityValue(), "12.3 ");

    const struct {
        int digits;
        double step;
        int shown;
    } steps[] = {{0, 1, 0}, {2, 0.01, 2}, {8, 1e-8, 6}};
    for (const auto& s : steps) {
        SliderField field("Amount", bound.binding(), {0, 100}, "", s.digits);
        EXPECT_DOUBLE_EQ(field.numberField()->step(), s.step);
        EXPECT_EQ(field.numberField()->fractionDigits(), s.shown);
    }
}

TEST(SliderField, AccessibleIncrementStaysInRange)
{
    Bound bound{50};
    SliderField field("Amount", bound.binding(), {0, 200}, "", 0);
    field.accessibilityIncrement();
    EXPECT_EQ(bound.value, 52);
    bound.value = 200;
    field.accessibilityIncrement();
    EXPECT_EQ(bound.value, 200);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&field);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->childCount(), 0);
    EXPECT_EQ(element->text(QAccessible::Name), "Amount");
    bound.value = 100;
    element->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(bound.value, 98);
}

TEST(SliderField, NaNShowsTheLowerBoundUntilTheUserActs)
{
    Bound bound{kNaN};
    SliderField field("Amount", bound.binding(), {5, 100}, "", 0);
    field.show();
    EXPECT_EQ(field.slider()->value(), 0);
    EXPECT_EQ(field.numberField()->text(), "5");
    EXPECT_TRUE(std::isnan(bound.value));
}
