// The brush picker over a scratch brush library: what choosing a brush or the
// round tip writes, the rows it shows, the search, and library actions under
// a search that must leave hidden brushes alone.
#include "Core/Painting/BrushLibrary.h"
#include "Core/Testing/TestSupport.h"
#include "Features/Paint/UI/BrushPicker.h"
#include "Features/Paint/UI/OptionBarWidgets.h"
#include "Features/Paint/UI/PresetGrid.h"
#include "UI/Widgets/NumberField.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace tavrin::paint {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<const core::BrushTipMask> pickerSquareMask(std::int64_t side)
{
    return core::BrushTipMask::make(side, side, std::vector<std::uint8_t>(std::size_t(side * side), 200),
                                    core::uuidString(core::Uuid::random()));
}

core::BrushLibrary::ImportedTip pickerTip(const std::string& name, bool bitmap)
{
    core::BrushLibrary::ImportedTip t;
    t.name = name;
    if (bitmap) t.mask = pickerSquareMask(8);
    t.diameter = 20;
    t.hardness = 0.3f;
    return t;
}

class BrushPickerRig : public ::testing::Test {
protected:
    BrushPickerRig()
        : root_(fs::path(dir_.path().toStdString()) / "Pinsel"), catalog_(root_), store_(PaintSettings::brush)
    {
        store_.attach(*settings_.store);
    }

    core::BrushGroup addGroup(const std::string& name, const std::vector<std::string>& tips, bool bitmap = true)
    {
        std::vector<core::BrushLibrary::ImportedTip> imported;
        for (const std::string& t : tips) imported.push_back(pickerTip(t, bitmap));
        return core::BrushLibrary::importSet(name, imported, root_);
    }
    std::unique_ptr<BrushPicker> picker(bool showsHardness = true)
    {
        return std::make_unique<BrushPicker>(store_, showsHardness, nullptr, catalog_);
    }
    std::vector<core::BrushTipResource> storedTips(const core::Uuid& group)
    {
        catalog_.reload();
        return catalog_.group(group)->tips;
    }

    QTemporaryDir dir_;
    fs::path root_;
    BrushCatalog catalog_;
    core::TestSupport::FreshSettings settings_ = core::TestSupport::settings();
    ToolOptionsStore<StrokeOptions> store_;
};

core::BrushTipResource rawPickerTip(float diameter, float spacing, float angle, float roundness,
                                    core::BrushTipResource::Shape shape)
{
    // Built field by field: the library's own initializer would clean the values first.
    core::BrushTipResource tip;
    tip.id = core::Uuid::random();
    tip.name = "Raw";
    tip.shape = std::move(shape);
    tip.diameter = diameter;
    tip.spacing = spacing;
    tip.angle = angle;
    tip.roundness = roundness;
    tip.dynamics.sizeJitter = 0.5f;
    return tip;
}

TEST_F(BrushPickerRig, ChoosingALibraryBrushLimitsItsValuesAndKeepsTheAngle)
{
    struct Case {
        float diameter, spacing, angle, roundness;
        double size, storedSpacing, storedRoundness;
    };
    const Case cases[] = {
        {0.5f, 0.0f, -45.0f, 0.0f, 1, 0.01, 0.01},
        {8000.0f, 2.0f, 270.0f, 2.0f, 5000, 1, 1},
        {42.0f, 0.3f, 12.5f, 0.6f, 42, 0.3, 0.6},
    };
    auto p = picker();
    for (const Case& c : cases) {
        core::BrushGroup group;
        group.id = core::Uuid::random();
        const core::BrushTipResource tip =
            rawPickerTip(c.diameter, c.spacing, c.angle, c.roundness, core::BrushTipResource::Shape::bitmap("x.png", 4, 4));
        p->chooseTip(group, tip);
        const StrokeOptions& o = store_.value();
        ASSERT_TRUE(o.tipSelection.has_value());
        EXPECT_EQ(o.tipSelection->tip, tip.id);
        EXPECT_EQ(o.tipSelection->group, group.id);
        EXPECT_DOUBLE_EQ(o.size, c.size);
        EXPECT_NEAR(o.spacing, c.storedSpacing, 1e-6);
        EXPECT_NEAR(o.tipRoundness, c.storedRoundness, 1e-6);
        EXPECT_DOUBLE_EQ(o.tipAngle, double(c.angle));
        EXPECT_EQ(o.dynamics, tip.dynamics);
    }
}

TEST_F(BrushPickerRig, ABitmapBrushKeepsTheHardnessARoundOneCopiesItsOwn)
{
    auto p = picker();
    store_.modify([](StrokeOptions& o) { o.hardness = 0.7; });
    core::BrushGroup group;
    group.id = core::Uuid::random();
    p->chooseTip(group, rawPickerTip(30, 0.25f, 0, 1, core::BrushTipResource::Shape::bitmap("a.png", 4, 4)));
    EXPECT_DOUBLE_EQ(store_.value().hardness, 0.7);
    p->chooseTip(group, rawPickerTip(30, 0.25f, 0, 1, core::BrushTipResource::Shape::round(0.2f)));
    EXPECT_NEAR(store_.value().hardness, 0.2, 1e-6);
}

TEST_F(BrushPickerRig, TheRoundTipResetsTheShapeButKeepsSizeSpacingAndHardness)
{
    auto p = picker();
    core::BrushGroup group;
    group.id = core::Uuid::random();
    p->chooseTip(group, rawPickerTip(77, 0.4f, 33, 0.5f, core::BrushTipResource::Shape::round(0.35f)));
    p->roundTipRow()->click();
    const StrokeOptions& o = store_.value();
    EXPECT_FALSE(o.tipSelection.has_value());
    EXPECT_DOUBLE_EQ(o.tipAngle, 0);
    EXPECT_DOUBLE_EQ(o.tipRoundness, 1);
    EXPECT_EQ(o.dynamics, core::BrushDynamics::none());
    EXPECT_DOUBLE_EQ(o.size, 77);
    EXPECT_NEAR(o.spacing, 0.4, 1e-6);
    EXPECT_NEAR(o.hardness, 0.35, 1e-6);
}

TEST_F(BrushPickerRig, TheHardnessRowShowsOnlyForTheRoundTipWhenTheToolOffersIt)
{
    const core::BrushGroup group = addGroup("Set", {"One"});
    for (bool shows : {true, false}) {
        store_.modify([](StrokeOptions& o) { o.tipSelection.reset(); });
        auto p = picker(shows);
        EXPECT_EQ(!p->hardnessRow()->isHidden(), shows);
        EXPECT_FALSE(p->roundTipCheck()->isHidden());
        p->chooseTip(group, group.tips[0]);
        EXPECT_TRUE(p->hardnessRow()->isHidden());
        EXPECT_TRUE(p->roundTipCheck()->isHidden());
        ASSERT_EQ(p->grids().size(), 1u);
        EXPECT_TRUE(p->grids()[0]->gridModel()->isSelected(0));
    }
}

TEST_F(BrushPickerRig, PercentRowsStoreZeroSpacingAsOnePercentAndZeroRoundnessAsZero)
{
    auto p = picker();
    for (PercentField* row : {p->spacingRow(), p->roundnessRow()}) {
        row->field()->lineEdit()->setText("0");
        row->field()->commit();
    }
    EXPECT_NEAR(store_.value().spacing, 0.01, 1e-9);
    EXPECT_DOUBLE_EQ(store_.value().tipRoundness, 0);
}

TEST(BrushPickerSearch, MatchesGroupsWholeAndNarrowsOthersToTheirTips)
{
    core::BrushGroup wood(core::Uuid::random(), "wood grain", {}, 0, false);
    for (const char* n : {"Knot", "Bark"}) wood.tips.push_back(core::BrushTipResource(core::Uuid::random(), n,
                                                                    core::BrushTipResource::Shape::round(1), 10, 0.25f,
                                                                    0, 1, {}, {}));
    core::BrushGroup mixed(core::Uuid::random(), "Mixed", {}, 1, false);
    for (const char* n : {"Spray", "Chalk", "spray fine", "Ink"})
        mixed.tips.push_back(core::BrushTipResource(core::Uuid::random(), n, core::BrushTipResource::Shape::round(1), 10,
                                                    0.25f, 0, 1, {}, {}));
    const std::vector<core::BrushGroup> all{wood, mixed};
    struct Case {
        const char* search;
        std::vector<std::pair<std::string, std::size_t>> shown;
        std::vector<bool> expanded;
    };
    const Case cases[] = {
        {"", {{"wood grain", 2}, {"Mixed", 4}}, {false, false}},
        {"WOOD", {{"wood grain", 2}}, {false}},
        {"SPRAY", {{"Mixed", 2}}, {true}},
        {"k", {{"wood grain", 2}, {"Mixed", 2}}, {true, true}},
        {" ", {{"wood grain", 2}, {"Mixed", 1}}, {false, true}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        const auto shown = BrushPicker::filtered(all, QString::fromUtf8(c.search));
        ASSERT_EQ(shown.size(), c.shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].name, c.shown[i].first);
            EXPECT_EQ(shown[i].tips.size(), c.shown[i].second);
            EXPECT_EQ(shown[i].isExpanded, c.expanded[i]);
        }
    }
}

TEST_F(BrushPickerRig, ASearchShowsANarrowedCollapsedGroupExpandedWithItsCount)
{
    const core::BrushGroup group = addGroup("Set", {"Spray", "Chalk", "spray fine", "Ink"});
    catalog_.reload();
    catalog_.setExpanded(false, *catalog_.group(group.id));
    auto p = picker();
    ASSERT_EQ(p->grids().size(), 1u);
    EXPECT_EQ(p->grids()[0], nullptr);
    p->searchField()->setText("spray");
    ASSERT_EQ(p->headers().size(), 1u);
    EXPECT_EQ(p->headers()[0]->countLabel()->text(), "2");
    ASSERT_NE(p->grids()[0], nullptr);
    EXPECT_EQ(p->grids()[0]->gridModel()->rowCount(), 2);
}

TEST_F(BrushPickerRig, ActionsUnderASearchLeaveTheHiddenBrushesInTheLibrary)
{
    const core::BrushGroup group = addGroup("Set", {"Spray", "Chalk", "spray fine", "Ink"});
    auto p = picker();
    p->setSearch("spray");
    ASSERT_EQ(p->shownGroups().size(), 1u);

    p->toggleGroup(group.id);  // shown expanded: stores collapsed
    EXPECT_FALSE(catalog_.group(group.id)->isExpanded);
    EXPECT_EQ(storedTips(group.id).size(), 4u);

    p->beginRename(group.id, "Set");
    p->setRenameText("Renamed");
    p->commitRename();
    EXPECT_EQ(catalog_.group(group.id)->name, "Renamed");
    EXPECT_EQ(storedTips(group.id).size(), 4u);

    p->beginRename(group.tips[0].id, "Spray");
    p->setRenameText("Airbrush");
    p->commitRename();
    EXPECT_EQ(storedTips(group.id).size(), 4u);
    EXPECT_EQ(storedTips(group.id)[0].name, "Airbrush");

    p->deleteTip(group.id, group.tips[2].id);
    const auto left = storedTips(group.id);
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[1].name, "Chalk");
    EXPECT_EQ(left[2].name, "Ink");
    EXPECT_FALSE(p->errorText().has_value());
}

TEST_F(BrushPickerRig, ABlankGroupNameStoresThePlaceholderAndAFailingRenameShowsTheErrorAndCloses)
{
    const core::BrushGroup group = addGroup("Set", {"One"});
    auto p = picker();
    p->beginRename(group.id, "Set");
    ASSERT_EQ(p->renaming(), group.id);
    p->setRenameText("   ");
    p->commitRename();
    EXPECT_EQ(catalog_.group(group.id)->name, "Untitled brush");

    // The group's index replaced by a folder: the rewrite cannot land.
    const fs::path index = root_ / core::uuidString(group.id) / core::BrushLibrary::listFileName;
    fs::remove(index);
    fs::create_directories(index / "blocked");
    p->beginRename(group.id, "Untitled brush");
    p->setRenameText("New");
    p->commitRename();
    EXPECT_FALSE(p->renaming().has_value());
    ASSERT_TRUE(p->errorText().has_value());
    EXPECT_FALSE(p->errorLine()->isHidden());
    EXPECT_TRUE(p->errorText()->contains("could not be written"));
}

TEST_F(BrushPickerRig, AnEmptyLibraryShowsTheMessageAndASearchWithoutMatchShowsNone)
{
    {
        auto p = picker();
        ASSERT_NE(p->emptyMessage(), nullptr);
        EXPECT_EQ(p->emptyMessage()->text(), QStringLiteral("No brushes imported yet. Use “Import Photoshop Brushes…”."));
    }
    addGroup("Set", {"One"});
    catalog_.reload();
    auto p = picker();
    p->setSearch("zzz");
    EXPECT_TRUE(p->shownGroups().empty());
    EXPECT_EQ(p->emptyMessage(), nullptr);
}

TEST_F(BrushPickerRig, TheImportButtonRunsTheGivenAction)
{
    int runs = 0;
    BrushPicker p(store_, true, [&runs] { ++runs; }, catalog_);
    p.importButton()->click();
    EXPECT_EQ(runs, 1);
    BrushPicker none(store_, true, nullptr, catalog_);
    none.importButton()->click();  // nothing to run, nothing breaks
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace tavrin::paint
