// The option bars of the selection tools and their number field: the groups
// of each tool, what the bound controls store, the reset button, and typing,
// stepping and scrubbing numbers.
#include "Features/Selection/Tools/LassoTools.h"
#include "Features/Selection/Tools/MagicWandTool.h"
#include "Features/Selection/Tools/MarqueeTool.h"
#include "Features/Selection/UI/OptionNumberField.h"
#include "Features/Selection/UI/SelectionOptionControls.h"

#include "SelectionToolRig.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tavrin::selection {
namespace {

using testing::SelectionToolRig;

QWidget* buildGroup(const core::ToolOptionsGroup& group)
{
    return std::any_cast<std::function<QWidget*()>>(group.view.state)();
}

/// The widgets of type T at and under `root`, in tree order.
template <class T>
std::vector<T*> widgetsOf(QWidget* root)
{
    std::vector<T*> result;
    if (auto* self = dynamic_cast<T*>(root)) result.push_back(self);
    for (QWidget* child : root->findChildren<QWidget*>())
        if (auto* w = dynamic_cast<T*>(child)) result.push_back(w);
    return result;
}

const core::ToolOptionsGroup& groupNamed(const std::vector<core::ToolOptionsGroup>& groups, std::string_view id)
{
    for (const auto& g : groups)
        if (g.id == id) return g;
    throw std::logic_error("no group");
}

TEST(SelectionOptionBars, GroupsOfEachTool)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<SelectionTool>()> make;
        std::vector<std::string> ids;
        std::vector<std::int64_t> priorities;
    };
    const Case cases[] = {
        {"ellipse", [] { return std::make_unique<MarqueeTool>(MarqueeTool::Shape::ellipse); },
         {"selection.mode", "selection.edge", "selection.antiAlias", "selection.style", "selection.actions"},
         {50, 40, 20, 30, 10}},
        {"rectangle", [] { return std::make_unique<MarqueeTool>(MarqueeTool::Shape::rectangle); },
         {"selection.mode", "selection.edge", "selection.style", "selection.actions"},
         {50, 40, 30, 10}},
        {"lasso", [] { return std::make_unique<LassoTool>(); },
         {"selection.mode", "selection.edge", "selection.antiAlias", "selection.actions"},
         {50, 40, 20, 10}},
        {"wand", [] { return std::make_unique<MagicWandTool>(); },
         {"selection.mode", "selection.sampleSize", "selection.tolerance", "selection.antiAlias",
          "selection.contiguous", "selection.sampleAllLayers", "selection.actions"},
         {50, 30, 40, 20, 20, 20, 10}},
    };
    for (const Case& c : cases) {
        SelectionToolRig rig(c.make());
        std::vector<std::string> ids;
        std::vector<std::int64_t> priorities;
        for (const auto& g : rig.tool->optionsGroups(rig.context)) {
            ids.push_back(g.id);
            priorities.push_back(g.priority);
            delete buildGroup(g);
        }
        EXPECT_EQ(ids, c.ids) << c.name;
        EXPECT_EQ(priorities, c.priorities) << c.name;
        std::unique_ptr<QWidget> bar(std::any_cast<std::function<QWidget*()>>(rig.tool->optionsView(rig.context).state)());
        EXPECT_EQ(widgetsOf<SelectionModeSegments>(bar.get()).size(), 1u) << c.name;
    }
}

TEST(SelectionOptionBars, TypedValuesAreStoredWithinTheirRanges)
{
    struct Case {
        const char* name;
        std::function<void(core::SettingsStore&)> style;
        std::function<std::unique_ptr<SelectionTool>()> make;
        const char* group;
        int field;
        QString typed;
        std::function<double(core::SettingsStore&)> stored;
        double expected;
    };
    auto fixedSize = [](core::SettingsStore& s) {
        MarqueeOptions o;
        o.style = MarqueeStyle::fixedSize;
        s.set(SelectionSettings::marquee, o);
    };
    auto fixedRatio = [](core::SettingsStore& s) {
        MarqueeOptions o;
        o.style = MarqueeStyle::fixedRatio;
        s.set(SelectionSettings::marquee, o);
    };
    auto wand = [] { return std::make_unique<MagicWandTool>(); };
    auto rect = [] { return std::make_unique<MarqueeTool>(MarqueeTool::Shape::rectangle); };
    const Case cases[] = {
        {"tolerance 2.5", [](core::SettingsStore&) {}, wand, "selection.tolerance", 0, "2.5",
         [](core::SettingsStore& s) { return double(s.get(SelectionSettings::wand).tolerance); }, 3},
        {"fixed width 200000", fixedSize, rect, "selection.style", 0, "200000",
         [](core::SettingsStore& s) { return double(s.get(SelectionSettings::marquee).fixedWidth); }, 100000},
        {"ratio 0", fixedRatio, rect, "selection.style", 1, "0",
         [](core::SettingsStore& s) { return s.get(SelectionSettings::marquee).ratioHeight; }, 0.001},
        {"feather 5000", [](core::SettingsStore&) {}, rect, "selection.edge", 0, "5000",
         [](core::SettingsStore& s) { return s.get(SelectionSettings::marquee).feather; }, 1000},
    };
    for (const Case& c : cases) {
        SelectionToolRig rig(c.make());
        c.style(rig.doc.settings);
        std::unique_ptr<QWidget> view(buildGroup(groupNamed(rig.tool->optionsGroups(rig.context), c.group)));
        // The fields of a style appear one after the other.
        std::vector<OptionNumberField*> fields;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            fields = widgetsOf<OptionNumberField>(view.get());
            return int(fields.size()) > c.field;
        }, 5000)) << c.name;
        OptionNumberField* field = fields[c.field];
        field->textField()->setText(c.typed);
        field->commit();
        EXPECT_DOUBLE_EQ(c.stored(rig.doc.settings), c.expected) << c.name;
    }
}

TEST(SelectionOptionBars, ResetFromThePolygonalLassoResetsTheLassoAndCheckBoxesStoreAtOnce)
{
    SelectionToolRig rig(std::make_unique<PolygonLassoTool>());
    LassoOptions options;
    options.mode = SelectionModeOption::subtract;
    options.feather = 3;
    rig.doc.settings.set(SelectionSettings::lasso, options);
    const auto groups = rig.tool->optionsGroups(rig.context);
    std::unique_ptr<QWidget> antiAlias(buildGroup(groupNamed(groups, "selection.antiAlias")));
    std::unique_ptr<QWidget> mode(buildGroup(groupNamed(groups, "selection.mode")));
    auto* segments = static_cast<SelectionModeSegments*>(mode.get());
    EXPECT_EQ(segments->selectedSegment(), 2);
    static_cast<QCheckBox*>(antiAlias.get())->click();
    EXPECT_FALSE(rig.doc.settings.get(SelectionSettings::lasso).antiAlias);
    segments->choose(3);
    EXPECT_EQ(rig.doc.settings.get(SelectionSettings::lasso).mode, SelectionModeOption::intersect);
    segments->choose(-1);
    EXPECT_EQ(rig.doc.settings.get(SelectionSettings::lasso).mode, SelectionModeOption::intersect);

    std::unique_ptr<QWidget> actions(buildGroup(groupNamed(groups, "selection.actions")));
    // No "ai.selectSubject" here: only the reset button shows.
    const auto buttons = widgetsOf<QToolButton>(actions.get());
    ASSERT_EQ(buttons.size(), 1u);
    buttons[0]->click();
    EXPECT_EQ(rig.doc.settings.get(SelectionSettings::lasso), LassoOptions{});
    // The bound controls follow the store.
    EXPECT_EQ(segments->selectedSegment(), 0);
    EXPECT_TRUE(static_cast<QCheckBox*>(antiAlias.get())->isChecked());
}

TEST(SelectionOptionControls, SizesAreMeasuredOncePerKey)
{
    const std::int64_t before = SelectionControlSizes::measurements();
    SelectionOptionWarmup::prepare({{core::LocalizedString("Selection", "test.a", "Alpha"),
                                     core::LocalizedString("Selection", "test.b", "Beta")}},
                                   {core::LocalizedString("Selection", "test.c", "Gamma check")});
    const std::int64_t warmed = SelectionControlSizes::measurements();
    EXPECT_LE(warmed - before, 3);
    EXPECT_TRUE(SelectionControlSizes::cached(SelectionControlSizes::checkboxKey(1, "Gamma check")));
    EXPECT_EQ(SelectionControlSizes::checkboxKey(1, "Anti-alias"), "check|1|Anti-alias");
    EXPECT_EQ(SelectionControlSizes::popUpKey(1, {"Alpha", "Beta"}), "popup|1|Alpha\x1f" "Beta");
    SelectionOptionWarmup::prepare({{core::LocalizedString("Selection", "test.a", "Alpha"),
                                     core::LocalizedString("Selection", "test.b", "Beta")}},
                                   {core::LocalizedString("Selection", "test.c", "Gamma check")});
    EXPECT_EQ(SelectionControlSizes::measurements(), warmed);
    OptionCheckbox again(core::LocalizedString("Selection", "test.c", "Gamma check"), {[] { return true; }, [](const bool&) {}});
    again.sizeHint();
    EXPECT_EQ(SelectionControlSizes::measurements(), warmed);
}

// ------------------------------------------------------------ number field

struct NumberFieldRig {
    double stored;
    OptionNumberField field;
    NumberFieldRig(double start, double minimum, double maximum, int digits)
        : stored(start),
          field({core::LocalizedString("Selection", "test.field", "Value"), std::nullopt, minimum, maximum, digits,
                 std::nullopt, 52},
                {[this] { return stored; }, [this](const double& v) { stored = v; }})
    {
    }
};

TEST(OptionNumberField, TypingAndCommitting)
{
    struct Case {
        QString typed;
        double stored;
        QString shown;
    };
    const Case cases[] = {{"  12 ", 12, "12"}, {"abc", 4, "4"}, {"5000", 1000, "1000"}, {"2.25", 2.25, "2.3"},
                          {"", 4, "4"}, {"inf", 4, "4"}, {"-3", 0, "0"}};
    for (const Case& c : cases) {
        NumberFieldRig rig(4, 0, 1000, 1);
        rig.field.textField()->setText(c.typed);
        rig.field.commit();
        EXPECT_DOUBLE_EQ(rig.stored, c.stored) << c.typed.toStdString();
        EXPECT_EQ(rig.field.text(), c.shown) << c.typed.toStdString();
    }
}

TEST(OptionNumberField, ScrubbingAndStepping)
{
    struct Case {
        const char* name;
        double start, minimum, maximum;
        std::function<void(OptionNumberField&)> act;
        double expected;
    };
    const Case cases[] = {
        {"7 points right", 10, 0, 1000, [](OptionNumberField& f) { f.scrub(7, false); }, 13},
        {"7 points left", 10, 0, 1000, [](OptionNumberField& f) { f.scrub(-7, false); }, 7},
        {"7 points right with shift", 10, 0, 1000, [](OptionNumberField& f) { f.scrub(7, true); }, 40},
        {"shift applies to the whole way", 10, 0, 1000,
         [](OptionNumberField& f) {
             f.scrub(7, false);
             f.scrub(9, true);
         },
         50},
        {"back past the start", 10, 0, 1000,
         [](OptionNumberField& f) {
             f.scrub(8, false);
             f.scrub(-4, false);
         },
         8},
        {"up in a ratio", 1.5, 0.001, 1000, [](OptionNumberField& f) { f.step(1, false); }, 2.5},
        {"shift-down at 4 in the tolerance", 4, 0, 255, [](OptionNumberField& f) { f.step(-1, true); }, 0},
        {"up from typed text", 4, 0, 255,
         [](OptionNumberField& f) {
             f.textField()->setText("20");
             f.step(1, false);
         },
         21},
    };
    for (const Case& c : cases) {
        NumberFieldRig rig(c.start, c.minimum, c.maximum, 3);
        c.act(rig.field);
        EXPECT_DOUBLE_EQ(rig.stored, c.expected) << c.name;
    }
}

TEST(OptionNumberField, ReadsAndShowsNumbersInTheUsersLocale)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(NumberFieldStepping::parse("1,5", german), 1.5);
    EXPECT_EQ(NumberFieldStepping::parse(" 1,5\t", german), 1.5);
    EXPECT_EQ(NumberFieldStepping::parse("1.5", QLocale::c()), 1.5);
    EXPECT_FALSE(NumberFieldStepping::parse("abc", german));
    EXPECT_FALSE(NumberFieldStepping::parse("  ", german));
    EXPECT_EQ(NumberFieldStepping::format(1.5, 1, german), "1,5");
    EXPECT_EQ(NumberFieldStepping::format(100000, 0, german), "100000");
    EXPECT_EQ(NumberFieldStepping::format(2.0, 3, QLocale::c()), "2");
}

TEST(OptionNumberField, FollowsOutsideChangesUnlessTheTextSaysTheSame)
{
    NumberFieldRig rig(4, 0, 255, 0);
    EXPECT_EQ(rig.field.text(), "4");
    rig.stored = 9;
    rig.field.follow();
    EXPECT_EQ(rig.field.text(), "9");
    rig.field.textField()->setText("9.0");
    rig.field.follow();
    EXPECT_EQ(rig.field.text(), "9.0");
}

} // namespace
} // namespace tavrin::selection
