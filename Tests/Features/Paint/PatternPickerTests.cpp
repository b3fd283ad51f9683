// The pattern picker and the bucket's pattern pop-over over a scratch pattern
// library: names and tooltips, the search, the choice across deletions, the
// scale row, and what the pop-over writes of the bucket's options.
#include "Core/Painting/PatternLibrary.h"
#include "Core/Testing/TestSupport.h"
#include "Features/Paint/Model/PaintOptions.h"
#include "Features/Paint/UI/PatternPicker.h"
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

core::PatternLibrary::ImportedPattern pickerPattern(const std::string& name, std::int64_t w = 4, std::int64_t h = 2)
{
    return {name, "", *core::PatternImage::make(w, h, std::vector<std::uint8_t>(std::size_t(w * h * 4), 255))};
}

class PatternPickerRig : public ::testing::Test {
protected:
    PatternPickerRig() : root_(fs::path(dir_.path().toStdString()) / "Muster"), catalog_(root_) {}

    core::PatternGroup addGroup(const std::string& name, const std::vector<std::string>& patterns)
    {
        std::vector<core::PatternLibrary::ImportedPattern> imported;
        for (const std::string& p : patterns) imported.push_back(pickerPattern(p));
        return core::PatternLibrary::importSet(name, imported, root_);
    }
    std::unique_ptr<PatternPicker> picker()
    {
        return std::make_unique<PatternPicker>([this] { return chosen_; },
                                               [this](std::optional<PatternSelection> s) { chosen_ = s; }, QString(),
                                               catalog_);
    }
    std::size_t storedCount(const core::Uuid& group)
    {
        catalog_.reload();
        return catalog_.group(group)->patterns.size();
    }

    QTemporaryDir dir_;
    fs::path root_;
    PatternCatalog catalog_;
    std::optional<PatternSelection> chosen_;
};

TEST(PatternPickerTexts, TooltipAndShownNameUseTheDisplayName)
{
    struct Case {
        const char* stored;
        std::int64_t w, h;
        const char* tooltip;
    };
    const Case cases[] = {
        {"Bricks", 128, 64, "Bricks · 128 × 64 px"},
        {"$$$/Presets/Patterns/Stone=Marble ", 10, 20, "Marble · 10 × 20 px"},
    };
    for (const Case& c : cases) {
        core::PatternResource p(core::Uuid::random(), c.stored, "", c.w, c.h, "x.png");
        EXPECT_EQ(PatternPicker::tooltip(p), QString::fromUtf8(c.tooltip));
    }
}

TEST_F(PatternPickerRig, APhotoshopNameIsFoundByItsShownPartOnly)
{
    addGroup("Stones", {"$$$/Presets/Patterns/Stone=Marble", "Slate"});
    auto p = picker();
    struct Case {
        const char* search;
        std::size_t shown;
    };
    for (const Case& c : {Case{"marb", 1}, Case{"presets", 0}, Case{"STONES", 2}}) {
        p->setSearch(c.search);
        const std::size_t n = p->shownGroups().empty() ? 0 : p->shownGroups()[0].patterns.size();
        EXPECT_EQ(n, c.shown) << c.search;
    }
    p->setSearch("marb");
    ASSERT_NE(p->grids()[0], nullptr);
    EXPECT_EQ(p->grids()[0]->gridModel()->cell(0).name, "Marble");
}

TEST_F(PatternPickerRig, EmptyLibraryAndNoMatchShowTheirTexts)
{
    {
        auto p = picker();
        EXPECT_FALSE(p->emptyMessage()->isHidden());
        EXPECT_FALSE(p->searchField()->isVisibleTo(p.get()));
    }
    addGroup("Wood", {"Oak"});
    catalog_.reload();
    auto p = picker();
    EXPECT_TRUE(p->emptyMessage()->isHidden());
    p->setSearch("zzz");
    ASSERT_NE(p->noMatchMessage(), nullptr);
    EXPECT_EQ(p->noMatchMessage()->text(), "No pattern matches the search.");
}

TEST_F(PatternPickerRig, ActionsUnderASearchLeaveTheHiddenPatternsInTheLibrary)
{
    const core::PatternGroup group = addGroup("Mixed", {"Wood one", "Stone", "wood two", "Sand", "Clay"});
    auto p = picker();
    p->setSearch("WOOD");
    ASSERT_EQ(p->shownGroups().size(), 1u);
    EXPECT_EQ(p->headers()[0]->countLabel()->text(), "2");
    p->toggleGroup(group.id);
    EXPECT_EQ(storedCount(group.id), 5u);
    p->beginRename(group.id, "Mixed");
    p->setRenameText("Renamed");
    p->commitRename();
    EXPECT_EQ(storedCount(group.id), 5u);
    p->deletePattern(group.id, group.patterns[2].id);
    EXPECT_EQ(storedCount(group.id), 4u);
    EXPECT_EQ(catalog_.group(group.id)->name, "Renamed");
}

TEST_F(PatternPickerRig, DeletingTheChosenPatternClearsTheChoiceEvenWhenRefused)
{
    const core::PatternGroup group = addGroup("Set", {"A", "B", "C"});
    auto p = picker();
    p->choose(group.id, group.patterns[0].id);
    p->deleteGroup(core::Uuid::random());  // not shown: nothing happens
    p->deletePattern(group.id, group.patterns[0].id);
    EXPECT_FALSE(chosen_.has_value());

    // The index replaced by a folder: the library refuses the deletion.
    p->choose(group.id, group.patterns[1].id);
    const fs::path index = root_ / core::uuidString(group.id) / "muster.json";
    fs::remove(index);
    fs::create_directories(index / "blocked");
    p->deletePattern(group.id, group.patterns[1].id);
    EXPECT_FALSE(chosen_.has_value());
    EXPECT_TRUE(p->errorText().has_value());
    EXPECT_FALSE(p->errorLine()->isHidden());

    // Deleting a whole group keeps the choice of one of its patterns.
    const core::PatternGroup other = addGroup("Other", {"X"});
    catalog_.reload();
    p->choose(other.id, other.patterns[0].id);
    p->deleteGroup(other.id);
    ASSERT_TRUE(chosen_.has_value());
    EXPECT_EQ(chosen_->pattern, other.patterns[0].id);
    EXPECT_FALSE(p->errorText().has_value());
}

TEST(PatternPickerScale, TheRowShowsPercentAndStoresAFactorWithinItsBounds)
{
    double scale = 1;
    std::unique_ptr<QWidget> row(PatternPicker::scaleRow([&] { return scale; }, [&](double v) { scale = v; }));
    row->show();
    auto* field = row->findChild<ui::NumberField*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->lineEdit()->text().remove(QLatin1Char('%')).trimmed(), "100");
    struct Case {
        const char* typed;
        double stored;
    };
    for (const Case& c : {Case{"0", 0.01}, Case{"5000", 10}, Case{"250", 2.5}}) {
        field->lineEdit()->setText(c.typed);
        field->commit();
        EXPECT_DOUBLE_EQ(scale, c.stored) << c.typed;
    }
}

class BucketPopoverRig : public PatternPickerRig {
protected:
    BucketPopoverRig() : store_(PaintSettings::bucket) { store_.attach(*settings_.store); }
    core::TestSupport::FreshSettings settings_ = core::TestSupport::settings();
    ToolOptionsStore<BucketOptions> store_;
};

TEST_F(BucketPopoverRig, TheFirstRowClearsThePatternAndKeepsItsScale)
{
    const core::PatternGroup group = addGroup("Set", {"A"});
    BucketPatternPopover popover(store_, catalog_);
    popover.show();
    EXPECT_TRUE(popover.foregroundChosen());
    EXPECT_TRUE(popover.foregroundRow()->isChecked());
    EXPECT_EQ(popover.scaleRow(), nullptr);

    popover.picker()->choose(group.id, group.patterns[0].id);
    ASSERT_TRUE(store_.value().pattern.has_value());
    ASSERT_NE(popover.scaleRow(), nullptr);
    auto* field = popover.scaleRow()->findChild<ui::NumberField*>();
    EXPECT_EQ(field->lineEdit()->text().remove(QLatin1Char('%')).trimmed(), "100");
    EXPECT_FALSE(store_.value().patternScale.has_value());
    field->lineEdit()->setText("40");
    field->commit();
    EXPECT_DOUBLE_EQ(store_.value().patternScale.value_or(0), 0.4);

    popover.foregroundRow()->click();
    EXPECT_FALSE(store_.value().pattern.has_value());
    EXPECT_DOUBLE_EQ(store_.value().patternScale.value_or(0), 0.4);
    EXPECT_TRUE(popover.foregroundRow()->isChecked());
    EXPECT_EQ(popover.scaleRow(), nullptr);

    // A pattern no longer in the library still counts as chosen.
    store_.modify([](BucketOptions& o) { o.pattern = PatternSelection{core::Uuid::random(), core::Uuid::random()}; });
    EXPECT_FALSE(popover.foregroundChosen());
    ASSERT_NE(popover.scaleRow(), nullptr);
    field = popover.scaleRow()->findChild<ui::NumberField*>();
    EXPECT_EQ(field->lineEdit()->text().remove(QLatin1Char('%')).trimmed(), "40");
}

} // namespace
} // namespace tavrin::paint
