// The text option fields: automatic leading shown and left, presets written
// and committed, commits on Return only, the tracking range and the alignment
// segments.
#include "Features/Text/Tools/TextOptionFields.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

using namespace tavrin;
using namespace tavrin::text;
using Alignment = TextLayerModel::Alignment;

namespace {

/// Values behind the fields' bindings, with the commits counted.
struct TextFieldValues {
    double size = 12;
    std::optional<double> leading;
    double tracking = 0;
    Alignment alignment = Alignment::left;
    int commits = 0;
    std::vector<double> valueAtCommit;

    ui::DoubleBinding sizeBinding() { return {[this] { return size; }, [this](double v) { size = v; }}; }
    OptionalDoubleBinding leadingBinding()
    {
        return {[this] { return leading; }, [this](std::optional<double> v) { leading = v; }};
    }
    ui::DoubleBinding trackingBinding() { return {[this] { return tracking; }, [this](double v) { tracking = v; }}; }
    AlignmentBinding alignmentBinding()
    {
        return {[this] { return alignment; }, [this](Alignment a) { alignment = a; }};
    }
    std::function<void()> commit(const double* watched)
    {
        return [this, watched] {
            ++commits;
            valueAtCommit.push_back(*watched);
        };
    }
};

void typeIntoField(ui::NumberField& field, const QString& text)
{
    field.lineEdit()->selectAll();
    QTest::keyClicks(field.lineEdit(), text);
}

} // namespace

TEST(TextOptionFields, DerivedLeading)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, double> cases[] = {{14.4, 14.4}, {14.405, 14.41}, {20000, 10000}, {0.2, 0.5},
                                               {nan, 0.5},   {inf, 0.5},      {-inf, 0.5},    {12, 12}};
    for (const auto& [autoValue, shown] : cases) EXPECT_DOUBLE_EQ(derivedLeading(autoValue), shown) << autoValue;
}

TEST(TextOptionFields, LeadingShowsAutomaticLeadingAndTypingLeavesIt)
{
    TextFieldValues v;
    LeadingField field(v.leadingBinding(), 14.4, true, true, v.commit(&v.size));
    field.show();
    ASSERT_TRUE(field.autoToggle());
    EXPECT_EQ(field.field()->text(), "14.4");
    EXPECT_TRUE(field.autoToggle()->isChecked());
    EXPECT_EQ(field.autoToggle()->text(), "Auto");

    typeIntoField(*field.field(), "20");
    EXPECT_EQ(v.leading, 20);
    EXPECT_FALSE(field.autoToggle()->isChecked());
    // Typing alone commits nothing.
    EXPECT_EQ(v.commits, 0);

    field.autoToggle()->click();
    EXPECT_FALSE(v.leading);
    EXPECT_EQ(field.field()->text(), "14.4");
    field.autoToggle()->click();
    EXPECT_EQ(v.leading, 14.4);
    EXPECT_EQ(v.commits, 0);

    // Shown values of automatic leading are limited like stored ones.
    const std::pair<double, const char*> shown[] = {{20000, "10000"}, {0.2, "0.5"},
                                                    {std::numeric_limits<double>::quiet_NaN(), "0.5"}};
    for (const auto& [autoValue, text] : shown) {
        TextFieldValues w;
        LeadingField other(w.leadingBinding(), autoValue, true, false, nullptr);
        other.show();
        EXPECT_FALSE(other.autoToggle());
        EXPECT_EQ(other.field()->text().remove(QChar(',')).toStdString(), text) << autoValue;
    }
}

TEST(TextOptionFields, PresetsWriteAndCommitAtOnce)
{
    TextFieldValues v;
    PointField field("Size", v.sizeBinding(), {1, 1296}, PointField::sizePresets(), true, v.commit(&v.size));
    QStringList titles;
    for (QAction* a : field.presetsMenu()->actions()) titles << a->text();
    ASSERT_EQ(titles.size(), 18);
    EXPECT_EQ(titles.front(), "6 pt");
    EXPECT_EQ(titles[5], "12 pt");
    EXPECT_EQ(titles.back(), "300 pt");
    EXPECT_EQ(field.presetsButton()->text(), "pt");
    field.presetsMenu()->actions()[8]->trigger();
    EXPECT_EQ(v.size, 24);
    EXPECT_EQ(v.commits, 1);
    EXPECT_EQ(field.field()->text(), "24");
    EXPECT_EQ(field.field()->fractionDigits(), 2);
    EXPECT_EQ(PointField::presetTitle(10.5), "10.5 pt");
}

TEST(TextOptionFields, ReturnCommitsOnceAfterTheValueAndLeavingCommitsNothing)
{
    TextFieldValues v;
    PointField size("Size", v.sizeBinding(), {1, 1296}, PointField::sizePresets(), false, v.commit(&v.size));
    TrackingField tracking(v.trackingBinding(), false, v.commit(&v.tracking));
    size.show();
    tracking.show();

    typeIntoField(*size.field(), "33");
    QTest::keyClick(size.field()->lineEdit(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(v.size, 33);
    ASSERT_EQ(v.commits, 1);
    EXPECT_EQ(v.valueAtCommit[0], 33);

    typeIntoField(*tracking.field(), "-50");
    tracking.field()->commit(); // what leaving the field does
    QCoreApplication::processEvents();
    EXPECT_EQ(v.tracking, -50);
    EXPECT_EQ(v.commits, 1);
}

TEST(TextOptionFields, TrackingTakesItsRangeWithoutDecimals)
{
    TextFieldValues v;
    TrackingField field(v.trackingBinding(), true, nullptr);
    field.show();
    EXPECT_EQ(field.field()->fractionDigits(), 0);
    EXPECT_EQ(field.field()->range(), (ui::DoubleRange{-1000, 10000}));
    const std::pair<const char*, double> cases[] = {{"-1000", -1000}, {"10000", 10000}, {"-5000", -1000},
                                                    {"25000", 10000}, {"250", 250}};
    for (const auto& [typed, stored] : cases) {
        typeIntoField(*field.field(), typed);
        field.field()->commit();
        EXPECT_EQ(v.tracking, stored) << typed;
    }
    EXPECT_EQ(field.field()->text(), "250");
}

TEST(TextOptionFields, AlignmentSegments)
{
    TextFieldValues v;
    v.alignment = Alignment::center;
    AlignmentPicker picker(v.alignmentBinding());
    AlignmentSegments& segments = *picker.segments();
    EXPECT_EQ(segments.selectedSegment(), 1);
    EXPECT_EQ(segments.segment(0)->toolTip(), "Align Left");
    EXPECT_EQ(picker.accessibleName(), "Alignment");

    segments.segment(2)->click();
    EXPECT_EQ(v.alignment, Alignment::right);
    for (int index : {-1, 3, 7}) {
        segments.changed(index);
        EXPECT_EQ(v.alignment, Alignment::right) << index;
    }
    // A change from elsewhere moves the selection without reporting back.
    int reported = 0;
    AlignmentBinding counting{[&] { return v.alignment; }, [&](Alignment a) {
                                  ++reported;
                                  v.alignment = a;
                              }};
    AlignmentSegments other(counting);
    v.alignment = Alignment::left;
    other.refresh();
    EXPECT_EQ(other.selectedSegment(), 0);
    EXPECT_EQ(reported, 0);
}
