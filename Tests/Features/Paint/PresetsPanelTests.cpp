// The presets panels over scratch libraries: loading, the delete question,
// failures and the texts of items, and what a click on a gradient, pattern or
// swatch hands to the tools.
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "Core/Painting/BrushLibrary.h"
#include "Core/Painting/PatternLibrary.h"
#include "Core/Settings/Settings.h"
#include "Core/Testing/ProbeContexts.h"
#include "Features/Paint/Model/FillToolOptions.h"
#include "Features/Paint/Model/PaintOptions.h"
#include "Features/Paint/PaintPackage.h"
#include "Features/Paint/UI/PresetGrid.h"
#include "Features/Paint/UI/PresetsPanel.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>

namespace tavrin::paint {
namespace {

namespace fs = std::filesystem;
using Tab = PresetsPanelView::Tab;

GradientDefinition panelGradient(const std::string& name, int stops, bool fg = false, bool bg = false)
{
    std::vector<GradientColorStop> colorStops;
    for (int i = 0; i < stops; ++i) {
        GradientColorStop s;
        s.location = stops > 1 ? double(i) / (stops - 1) : 0;
        s.color = core::RGBAColor{float(i % 2), 0.5f, 0.2f, 1};
        colorStops.push_back(s);
    }
    return GradientDefinition(core::Uuid::random(), name, colorStops, {}, fg, bg);
}

SwatchSet::Entry panelSwatch(const std::string& name, core::RGBAColor color, const std::string& space, bool approx)
{
    return {core::Uuid::random(), name, color, space, approx};
}

class PresetsPanelRig : public ::testing::Test {
protected:
    PresetsPanelRig()
        : root_(dir_.path().toStdString()), brushes_(root_ / "Pinsel"), gradients_(root_ / "Verlaeufe"),
          swatches_(root_ / "Farbfelder"), patterns_(root_ / "Muster"),
          context_(nullptr, std::make_shared<core::FeatureRegistry>())
    {
    }

    std::unique_ptr<PresetsPanelView> panel(Tab tab)
    {
        auto view = std::make_unique<PresetsPanelView>(
            tab, context_, PresetsPanelView::Catalogs{&brushes_, &gradients_, &swatches_, &patterns_});
        view->resize(300, 400);
        return view;
    }
    GradientSet addGradients(const std::string& name, std::vector<GradientDefinition> gradients, std::int64_t order = 0)
    {
        GradientSet set{core::Uuid::random(), name, std::move(gradients), order};
        GradientLibrary::write(set, root_ / "Verlaeufe");
        return set;
    }
    SwatchSet addSwatches(const std::string& name, std::vector<SwatchSet::Entry> entries, std::int64_t order = 0)
    {
        SwatchSet set{core::Uuid::random(), name, std::move(entries), order};
        SwatchSetLibrary::write(set, root_ / "Farbfelder");
        return set;
    }
    core::PatternGroup addPatterns(const std::string& name, std::size_t count)
    {
        std::vector<core::PatternLibrary::ImportedPattern> list;
        for (std::size_t i = 0; i < count; ++i)
            list.push_back({"P" + std::to_string(i), "",
                            *core::PatternImage::make(2, 2, std::vector<std::uint8_t>(16, 200))});
        return core::PatternLibrary::importSet(name, list, root_ / "Muster");
    }
    core::BrushGroup addBrushes(const std::string& name, std::size_t count,
                                std::vector<core::BrushImportNote> notes = {})
    {
        std::vector<core::BrushLibrary::ImportedTip> tips;
        for (std::size_t i = 0; i < count; ++i) {
            core::BrushLibrary::ImportedTip t;
            t.name = "T" + std::to_string(i);
            t.mask = core::BrushTipMask::make(4, 4, std::vector<std::uint8_t>(16, 255),
                                              core::uuidString(core::Uuid::random()));
            t.diameter = 12.4f;
            t.notes = notes;
            tips.push_back(std::move(t));
        }
        return core::BrushLibrary::importSet(name, tips, root_ / "Pinsel");
    }

    QTemporaryDir dir_;
    fs::path root_;
    BrushCatalog brushes_;
    GradientCatalog gradients_;
    SwatchCatalog swatches_;
    PatternCatalog patterns_;
    core::MockCommandContext context_;
};

TEST_F(PresetsPanelRig, TheFirstPanelShownLoadsAllFourCataloguesAndAnotherReloadsNone)
{
    addGradients("Metals", {panelGradient("Copper", 3)});
    auto first = panel(Tab::swatches);
    first->show();
    for (bool loaded : {brushes_.isLoaded().peek(), gradients_.isLoaded().peek(), swatches_.isLoaded().peek(),
                        patterns_.isLoaded().peek()})
        EXPECT_TRUE(loaded);
    EXPECT_EQ(gradients_.sets().peek().size(), 1u);

    addGradients("Later", {panelGradient("Tin", 2)}, 1);
    auto second = panel(Tab::gradients);
    second->show();
    EXPECT_EQ(gradients_.sets().peek().size(), 1u);
    EXPECT_EQ(second->headers().size(), 1u);
}

TEST_F(PresetsPanelRig, AnEmptyTabShowsOnlyTheHintAboveTheImportButton)
{
    for (Tab tab : PresetsPanelView::allTabs()) {
        auto view = panel(tab);
        view->show();
        ASSERT_NE(view->emptyHint(), nullptr) << PresetsPanelView::rawValue(tab);
        EXPECT_EQ(view->emptyHint()->text(), "Nothing imported yet.");
        EXPECT_TRUE(view->headers().empty());
        EXPECT_FALSE(view->importButton()->isHidden());
        EXPECT_TRUE(view->errorLine()->isHidden());
    }
}

TEST_F(PresetsPanelRig, TheQuestionShowsTheNameAsItStandsAndCancelChangesNothing)
{
    const SwatchSet set = addSwatches("100% \"Reds\" %@ “x”", {});
    auto view = panel(Tab::swatches);
    view->show();
    view->requestDeleteOf(set.id);
    ASSERT_NE(view->deleteQuestion(), nullptr);
    EXPECT_EQ(view->deleteQuestion()->text(), QString::fromUtf8("Delete “100% \"Reds\" %@ “x””?"));
    EXPECT_EQ(view->deleteQuestion()->textFormat(), Qt::PlainText);
    view->answerDelete(false);
    EXPECT_FALSE(view->confirmDelete().has_value());
    swatches_.reload();
    EXPECT_EQ(swatches_.sets().peek().size(), 1u);
    EXPECT_FALSE(view->errorText().has_value());
}

TEST_F(PresetsPanelRig, AFailedDeleteKeepsTheSetAndShowsItsMessageUntilALaterSuccess)
{
    const GradientSet kept = addGradients("Stuck", {panelGradient("A", 2)});
    const GradientSet other = addGradients("Other", {panelGradient("B", 2)}, 1);
    auto view = panel(Tab::gradients);
    view->show();
    // A deletion the library refuses.
    view->requestDelete({core::Uuid::random(), "Stuck", [] {
                             throw core::BrushLibrary::LibraryError(core::BrushLibrary::LibraryError::Kind::notWritable,
                                                                    "Stuck");
                         }});
    view->answerDelete(true);
    ASSERT_TRUE(view->errorText().has_value());
    EXPECT_EQ(*view->errorText(), QString::fromUtf8("“Stuck” could not be written."));
    EXPECT_FALSE(view->errorLine()->isHidden());
    EXPECT_LE(view->errorLine()->maximumHeight(), view->errorLine()->fontMetrics().lineSpacing() * 2 + 2);
    EXPECT_EQ(gradients_.sets().peek().size(), 2u);

    view->requestDeleteOf(other.id);
    // The destructive button of the question does the deletion.
    QPushButton* remove = nullptr;
    for (QAbstractButton* b : view->deleteQuestion()->buttons())
        if (view->deleteQuestion()->buttonRole(b) == QMessageBox::DestructiveRole) remove = static_cast<QPushButton*>(b);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), "Delete");
    remove->click();
    EXPECT_FALSE(view->errorText().has_value());
    EXPECT_TRUE(view->errorLine()->isHidden());
    ASSERT_EQ(gradients_.sets().peek().size(), 1u);
    EXPECT_EQ(gradients_.sets().peek()[0].id, kept.id);
}

TEST(PresetsPanelTexts, GradientAndSwatchTooltips)
{
    EXPECT_EQ(PresetsPanelView::gradientDescription(panelGradient("Copper", 3)), "Copper · 3 colour stops");
    EXPECT_EQ(PresetsPanelView::gradientDescription(panelGradient("Duo", 2, true, true)),
              "Duo · 2 colour stops · follows the current colours");
    EXPECT_EQ(PresetsPanelView::gradientDescription(panelGradient("Back", 2, false, true)),
              "Back · 2 colour stops · follows the current colours");
    struct Case {
        SwatchSet::Entry entry;
        const char* help;
    };
    const Case cases[] = {
        {panelSwatch("Ink", {0, 0.6f, 0.8f, 1}, "CMYK", true),
         "Ink · #0099CC · CMYK · converted without an output profile — approximate"},
        {panelSwatch("", {1, 0, 0, 1}, "RGB", false), "#FF0000 · #FF0000 · RGB"},
    };
    for (const Case& c : cases) EXPECT_EQ(PresetsPanelView::swatchHelp(c.entry), QString::fromUtf8(c.help));
}

TEST_F(PresetsPanelRig, AGradientClickChangesOnlyItsIdAndActivatesTheTool)
{
    GradientOptions before;
    before.opacity = 0.4;
    before.reverse = true;
    before.kind = GradientKind::radial;
    context_.settings().set(PaintSettings::gradient, before);
    const GradientSet set = addGradients("Metals", {panelGradient("Copper", 3), panelGradient("Tin", 2)});
    auto view = panel(Tab::gradients);
    view->show();
    ASSERT_EQ(view->grids().size(), 1u);
    PresetGridView* rows = view->grids()[0];
    ASSERT_EQ(rows->gridModel()->rowCount(), 2);
    const QRect second = rows->visualRect(rows->gridModel()->index(1));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, second.center());
    GradientOptions expected = before;
    expected.customID = set.gradients[1].id;
    EXPECT_EQ(context_.settings().get(PaintSettings::gradient), expected);
    ASSERT_EQ(context_.activatedTools.size(), 1u);
    EXPECT_EQ(context_.activatedTools[0], "paint.gradient");
}

TEST_F(PresetsPanelRig, AChoiceIsNotUndoneByTheToolsOwnChangeStillWaitingToBeWritten)
{
    // The gradient tool's options changed a moment ago and wait for their
    // delayed write; the panel's choice must survive that write.
    ToolOptionsStore<GradientOptions> tool(PaintSettings::gradient);
    tool.attach(context_.settings());
    tool.modify([](GradientOptions& o) { o.opacity = 0.5; });
    ToolOptionsStore<BucketOptions> bucket(PaintSettings::bucket);
    bucket.attach(context_.settings());
    bucket.modify([](BucketOptions& o) { o.tolerance = 3; });

    const GradientDefinition copper = panelGradient("Copper", 3);
    auto view = panel(Tab::gradients);
    view->useGradient(copper);
    const PatternSelection chosen{core::Uuid::random(), core::Uuid::random()};
    view->usePattern(chosen);
    PendingToolOptions::flush();

    const GradientOptions gradient = context_.settings().get(PaintSettings::gradient);
    EXPECT_EQ(gradient.customID, copper.id);
    EXPECT_DOUBLE_EQ(gradient.opacity, 0.5);
    const BucketOptions fill = context_.settings().get(PaintSettings::bucket);
    EXPECT_EQ(fill.pattern, chosen);
    EXPECT_DOUBLE_EQ(fill.tolerance, 3);
    // A tool made now takes the stored choice.
    ToolOptionsStore<GradientOptions> fresh(PaintSettings::gradient);
    fresh.attach(context_.settings());
    EXPECT_EQ(fresh.value().customID, copper.id);
}

TEST_F(PresetsPanelRig, APatternClickChangesOnlyThePatternAndActivatesTheBucket)
{
    BucketOptions before;
    before.tolerance = 10;
    before.patternScale = 2;
    before.contiguous = false;
    context_.settings().set(PaintSettings::bucket, before);
    const core::PatternGroup group = addPatterns("Stones", 3);
    auto view = panel(Tab::patterns);
    view->show();
    ASSERT_NE(view->grids()[0], nullptr);
    PresetGridView* grid = view->grids()[0];
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->gridModel()->index(2)).center());
    BucketOptions expected = before;
    expected.pattern = PatternSelection{group.id, group.patterns[2].id};
    EXPECT_EQ(context_.settings().get(PaintSettings::bucket), expected);
    ASSERT_EQ(context_.activatedTools.size(), 1u);
    EXPECT_EQ(context_.activatedTools[0], "paint.bucket");
}

TEST_F(PresetsPanelRig, ASwatchClickWithModifiersStillSetsOnlyTheForeground)
{
    const SwatchSet set = addSwatches("Inks", {panelSwatch("Ink", {0, 0.6f, 0.8f, 0.5f}, "CMYK", true),
                                                panelSwatch("", {1, 0, 0, 1}, "RGB", false)});
    auto view = panel(Tab::swatches);
    view->show();
    PresetGridView* grid = view->grids()[0];
    EXPECT_TRUE(grid->gridModel()->cell(0).marked);
    EXPECT_FALSE(grid->gridModel()->cell(1).marked);
    const core::RGBAColor background = context_.colors().background();
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::AltModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        context_.colors().setForeground(core::RGBAColor::black);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, grid->visualRect(grid->gridModel()->index(0)).center());
        EXPECT_EQ(context_.colors().foreground(), set.entries[0].color);
        EXPECT_EQ(context_.colors().background(), background);
    }
    EXPECT_TRUE(context_.activatedTools.empty());
}

TEST_F(PresetsPanelRig, BrushTilesShowNotesInTheirTooltipAndAClickDoesNothing)
{
    addBrushes("Plain", 1);
    addBrushes("Noted", 1, {core::BrushImportNote::texture, core::BrushImportNote::tilt});
    auto view = panel(Tab::brushes);
    view->show();
    ASSERT_EQ(view->grids().size(), 2u);
    const PresetCell& plain = view->grids()[0]->gridModel()->cell(0);
    EXPECT_EQ(plain.help, "T0 · 12 px");
    const PresetCell& noted = view->grids()[1]->gridModel()->cell(0);
    EXPECT_TRUE(noted.marked);
    EXPECT_TRUE(noted.help.startsWith("T0 · 12 px · Approximated — not everything could be taken over ("));
    EXPECT_TRUE(noted.help.endsWith(")"));

    const core::Json stored = context_.settings().get(PaintSettings::brush);
    PresetGridView* grid = view->grids()[0];
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->gridModel()->index(0)).center());
    EXPECT_EQ(core::Json(context_.settings().get(PaintSettings::brush)), stored);
    EXPECT_TRUE(context_.activatedTools.empty());
}

TEST_F(PresetsPanelRig, ACollapsedGroupStaysCollapsedAfterAReload)
{
    const core::PatternGroup group = addPatterns("Stones", 2);
    auto view = panel(Tab::patterns);
    view->show();
    ASSERT_NE(view->headers()[0]->disclosure(), nullptr);
    view->headers()[0]->disclosure()->click();
    EXPECT_EQ(view->grids()[0], nullptr);
    PatternCatalog again(root_ / "Muster");
    again.reload();
    EXPECT_FALSE(again.group(group.id)->isExpanded);
    patterns_.reload();
    EXPECT_EQ(view->grids()[0], nullptr);
}

TEST_F(PresetsPanelRig, OnlyVisibleBrushTilesAskForThumbnails)
{
    // Round tips: no image files to write, and every cell still asks.
    for (int g = 0; g < 4; ++g) {
        std::vector<core::BrushLibrary::ImportedTip> tips(300);
        for (std::size_t i = 0; i < tips.size(); ++i) tips[i].name = "R" + std::to_string(i);
        core::BrushLibrary::importSet("G" + std::to_string(g), tips, root_ / "Pinsel");
    }
    auto view = panel(Tab::brushes);
    view->show();
    QApplication::processEvents();
    view->grab();
    int asked = 0;
    for (PresetGridView* grid : view->grids()) asked += grid ? grid->gridModel()->thumbnailRequests() : 0;
    EXPECT_GT(asked, 0);
    EXPECT_LT(asked, 200);
}

TEST_F(PresetsPanelRig, AColourChangeDrawsEveryPreviewWithANewRamp)
{
    addGradients("Metals", {panelGradient("Copper", 3), panelGradient("Tin", 2), panelGradient("Duo", 2, true)});
    auto view = panel(Tab::gradients);
    view->show();
    QApplication::processEvents();
    view->grab();
    EXPECT_EQ(gradients_.cachedRampCount(), 3u);
    context_.colors().setForeground(core::RGBAColor{0.2f, 0.3f, 0.4f, 1});
    QApplication::processEvents();
    view->grab();
    EXPECT_EQ(gradients_.cachedRampCount(), 6u);
}

TEST(PresetsPanelRegistration, FourPanelsInThePresetsGroup)
{
    core::FeatureRegistry registry;
    PaintPackage::registerIn(registry);
    struct Case {
        const char* id;
        const char* title;
        const char* symbol;
        std::int64_t order;
    };
    const Case cases[] = {
        {"paint.presets.brushes", "Brushes", "paintbrush.pointed.fill", 150},
        {"paint.presets.gradients", "Gradients", "square.lefthalf.filled", 151},
        {"paint.presets.swatches", "Swatches", "swatchpalette.fill", 152},
        {"paint.presets.patterns", "Patterns", "square.grid.3x3.fill", 153},
    };
    std::vector<const core::PanelDescriptor*> found;
    for (const core::PanelDescriptor& p : registry.panels())
        if (p.group.rawValue == "paint.presets") found.push_back(&p);
    ASSERT_EQ(found.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(found[i]->id, cases[i].id);
        EXPECT_EQ(found[i]->title.resolved(), cases[i].title);
        EXPECT_EQ(found[i]->symbol, cases[i].symbol);
        EXPECT_EQ(found[i]->order, cases[i].order);
        EXPECT_EQ(found[i]->minHeight, 180);
        EXPECT_FALSE(found[i]->startsCollapsed);
        EXPECT_FALSE(found[i]->shortcut.has_value());
    }
    EXPECT_EQ(PresetsPanelView::tab("swatches"), Tab::swatches);
    EXPECT_FALSE(PresetsPanelView::tab("Swatches").has_value());
}

} // namespace
} // namespace tavrin::paint
