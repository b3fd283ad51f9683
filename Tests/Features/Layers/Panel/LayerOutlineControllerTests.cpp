// The layers panel's list on a live session: the rows it builds and keeps,
// how it follows the document's revisions, the two-way sync of selection
// and expansion, row drops, clicks with their modifier keys, the Delete key,
// menus, accessibility actions, renaming and the row cells' geometry.
#include "Features/Layers/Panel/LayerOutlineController.h"

#include "Features/Layers/LayersPackage.h"
#include "Features/Layers/Model/LayerMetadata.h"
#include "Features/Layers/Model/LayerPanelMemory.h"
#include "Features/Layers/Panel/LayerOutlineModel.h"
#include "Features/Layers/Panel/LayerOutlineView.h"
#include "Features/Layers/Panel/LayerPanelInteraction.h"
#include "Features/Layers/Panel/LayerRowCell.h"
#include "Features/Layers/Panel/ThumbnailView.h"
#include "Features/Layers/Styles/LayerStyleOps.h"

#include "Core/Model/FrameContent.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/History/DocumentModel.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Testing/ProbeContexts.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::layers;
using namespace tavrin::core;
using namespace tavrin::core::tests;

namespace {

LayerNode outlineGroup(std::string name, std::vector<LayerNode> children, bool expanded = false)
{
    return LayerNode(LayerID::make(), std::move(name), LayerKind::group(std::move(children), expanded));
}

OpaqueContent outlineStyle(const std::string& name)
{
    return OpaqueContent("effects." + name, 1, "{\"name\":\"" + name + "\"}");
}

/// A list over a session of `layers` (bottom first), the last one active, in a tall view.
struct OutlineRig {
    std::shared_ptr<FeatureRegistry> registry = std::make_shared<FeatureRegistry>();
    std::shared_ptr<DocumentSession> session;
    MockCommandContext context;
    std::unique_ptr<LayerOutlineController> controller;
    std::unique_ptr<QAbstractItemModelTester> tester;
    int beeps = 0;

    explicit OutlineRig(std::vector<LayerNode> layers, std::optional<int> perPass = std::nullopt)
        : session(makeSession(outlineState(layers))), context(session.get(), registry)
    {
        LayersPackage::registerIn(*registry);
        controller = std::make_unique<LayerOutlineController>(context, session, perPass);
        tester = std::make_unique<QAbstractItemModelTester>(&controller->itemModel(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        outline().resize(320, 900);
        outline().show();
        controller->interaction().beep = [this] { ++beeps; };
        controller->layoutCells();
    }
    static DocumentState outlineState(const std::vector<LayerNode>& layers)
    {
        DocumentState state = document({64, 48}, layers);
        if (!layers.empty()) state.setActiveLayer(layers.back().id);
        return state;
    }
    LayerOutlineView& outline() { return *controller->outline(); }
    const DocumentState& state() const { return session->state(); }
    std::size_t entries() const { return session->history().entries().size(); }
    void edit(std::function<void(DocumentState&)> change)
    {
        auto body = [change](DocumentState& s, EditContext&) -> Task<void> {
            change(s);
            co_return;
        };
        ASSERT_FALSE(runCatching(session->perform(CoreStrings::r("t", "Test"), std::nullopt, HistoryKind::edit, body)));
        settle();
    }
    void settle() { spinFor(30); }
    QPoint centreOf(const LayerID& id)
    {
        return outline().visualRect(controller->itemModel().indexOf(controller->item(id))).center();
    }
    void click(const LayerID& id, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QTest::mouseClick(outline().viewport(), Qt::LeftButton, keys, centreOf(id) + QPoint(60, 0));
        settle();
    }
    LayerRowCell& cell(const LayerID& id)
    {
        LayerRowCell* shown = controller->cell(id);
        EXPECT_NE(shown, nullptr);
        return *shown;
    }
    QPoint inCell(const LayerID& id, QPoint local) { return cell(id).mapTo(outline().viewport(), local); }
};

LayerNode& outlineTop(DocumentState& state, const LayerID& id)
{
    for (LayerNode& node : state.layers)
        if (node.id == id) return node;
    throw std::runtime_error("no such top-level layer");
}

std::vector<LayerNode> outlineLayers(int count)
{
    std::vector<LayerNode> layers;
    for (int i = 0; i < count; ++i) layers.push_back(pixelLayer("L" + std::to_string(i)));
    return layers;
}

} // namespace

// ---------------------------------------------------------------- rows

TEST(LayerOutline, TwentyRowsMakeThreeCellsAPassAndPlaceholdersUntilAllAreFilled)
{
    OutlineRig rig(outlineLayers(20), 3);
    EXPECT_EQ(rig.controller->cellsMade(), 3);
    EXPECT_EQ(rig.controller->placeholdersShown(), 17);
    int made = rig.controller->cellsMade();
    for (int pass = 0; pass < 20 && rig.controller->placeholdersShown() > 0; ++pass) {
        QCoreApplication::processEvents();
        EXPECT_LE(rig.controller->cellsMade() - made, 3);
        made = rig.controller->cellsMade();
    }
    EXPECT_EQ(rig.controller->placeholdersShown(), 0);
    EXPECT_EQ(rig.controller->cellsMade(), 20);

    OutlineRig unlimited(outlineLayers(20));
    EXPECT_EQ(unlimited.controller->cellsMade(), 20);
}

TEST(LayerOutline, AGroupShowsItsStyleRowsFirstAndOnlyLayerRowsAreSelectable)
{
    LayerNode inner = pixelLayer("inner");
    LayerNode group = outlineGroup("group", {inner}, true);
    group.effects = std::vector<OpaqueContent>{outlineStyle("shadow"), outlineStyle("stroke")};
    LayerNode empty = outlineGroup("empty", {});
    LayerNode plain = pixelLayer("plain");
    OutlineRig rig({plain, empty, group});
    const LayerOutlineModel& model = rig.controller->itemModel();
    const QModelIndex groupIndex = model.indexOf(rig.controller->item(group.id));
    ASSERT_EQ(model.rowCount(groupIndex), 3);
    for (int row : {0, 1}) {
        const QModelIndex style = model.index(row, 0, groupIndex);
        EXPECT_EQ(LayerOutlineModel::itemOf(style)->kind(), OutlineItem::Kind::style);
        EXPECT_EQ(model.data(style, Qt::SizeHintRole).toSize().height(), 24);
        EXPECT_FALSE(model.flags(style) & Qt::ItemIsSelectable);
        EXPECT_FALSE(model.flags(style) & Qt::ItemIsDragEnabled);
    }
    EXPECT_EQ(model.data(model.index(2, 0, groupIndex), Qt::SizeHintRole).toSize().height(), 36);
    EXPECT_FALSE(model.index(3, 0, groupIndex).isValid());
    EXPECT_TRUE(model.hasChildren(model.indexOf(rig.controller->item(empty.id))));
    EXPECT_FALSE(model.hasChildren(model.indexOf(rig.controller->item(plain.id))));

    const LayerItem* before = rig.controller->item(group.id);
    const LayerStyleItem* firstStyle = before->styles[0].get();
    rig.controller->reload();
    EXPECT_EQ(rig.controller->item(group.id), before);
    EXPECT_EQ(rig.controller->item(group.id)->styles[0].get(), firstStyle);
}

TEST(LayerOutline, StylesRebuildTheRowsLabelsRefreshVisibleRowsAndOpacityRefreshesNothing)
{
    const LayerNode a = pixelLayer("a");
    const LayerNode b = pixelLayer("b");
    OutlineRig rig({a, b});
    const LayerItem* itemA = rig.controller->item(a.id);
    ASSERT_EQ(itemA->styles.size(), 0u);

    rig.edit([&](DocumentState& s) { outlineTop(s, a.id).effects = std::vector<OpaqueContent>{outlineStyle("shadow")}; });
    EXPECT_EQ(rig.controller->item(a.id)->styles.size(), 1u);

    const int refreshes = rig.cell(b.id).refreshCount;
    rig.edit([&](DocumentState& s) { LayerMetadata::setLabelColor(LayerLabelColor::green, {b.id}, s); });
    EXPECT_EQ(rig.cell(b.id).labelColor, LayerLabelColor::green);

    const int afterLabel = rig.cell(b.id).refreshCount;
    EXPECT_EQ(afterLabel, refreshes + 1); // the label lives in the layer's extensions, which the row shows
    rig.edit([&](DocumentState& s) {
        outlineTop(s, b.id).opacity = 0.3f;
        outlineTop(s, b.id).blendMode = LayerBlendMode::multiply;
    });
    EXPECT_EQ(rig.cell(b.id).refreshCount, afterLabel);
}

// ---------------------------------------------------------------- selection and expansion

TEST(LayerOutline, ClicksBelowTheRowsKeepTheSelectionAndCtrlClickAddsTheClickedLayerAsActive)
{
    const LayerNode a = pixelLayer("a");
    const LayerNode b = pixelLayer("b");
    const LayerNode c = pixelLayer("c");
    OutlineRig rig({a, b, c});
    QTest::mouseClick(rig.outline().viewport(), Qt::LeftButton, {}, QPoint(100, 800));
    rig.settle();
    EXPECT_EQ(rig.state().selectedLayerIDs, std::vector<LayerID>{c.id});
    EXPECT_EQ(rig.outline().selectionModel()->selectedRows().size(), 1);

    const std::size_t entries = rig.entries();
    rig.click(b.id, Qt::ControlModifier);
    const auto& selected = rig.state().selectedLayerIDs;
    EXPECT_EQ(selected.size(), 2u);
    EXPECT_NE(std::find(selected.begin(), selected.end(), c.id), selected.end());
    EXPECT_EQ(rig.state().activeLayerID, b.id);
    EXPECT_EQ(rig.entries(), entries);
}

TEST(LayerOutline, ExpandingAGroupSetsItsFlagWithoutUndoAndAStyleListIsRememberedInTheMemory)
{
    LayerNode styled = pixelLayer("styled");
    styled.effects = std::vector<OpaqueContent>{outlineStyle("shadow")};
    const LayerNode group = outlineGroup("group", {pixelLayer("inner")});
    OutlineRig rig({styled, group});
    const std::size_t entries = rig.entries();
    rig.outline().expand(rig.controller->itemModel().indexOf(rig.controller->item(group.id)));
    rig.settle();
    EXPECT_TRUE(rig.state().findNode(group.id)->kind.isExpanded());
    EXPECT_EQ(rig.entries(), entries);

    rig.controller->toggleStyleList(styled.id);
    EXPECT_TRUE(LayerPanelMemory::of(*rig.session)->expandedStyles.contains(styled.id));
    EXPECT_EQ(rig.entries(), entries);
    rig.controller->reload();
    EXPECT_TRUE(rig.outline().isExpanded(rig.controller->itemModel().indexOf(rig.controller->item(styled.id))));
    EXPECT_TRUE(rig.state().findNode(group.id)->kind.isExpanded());
}

// ---------------------------------------------------------------- dropping

namespace {

std::unique_ptr<QMimeData> outlineDrag(const std::vector<LayerID>& ids)
{
    auto data = std::make_unique<QMimeData>();
    QStringList lines;
    for (const LayerID& id : ids) lines << QString::fromStdString(uuidString(id.raw));
    data->setData(LayerOutlineModel::layerIDType, lines.join('\n').toUtf8());
    return data;
}

std::vector<LayerID> outlineIDs(const std::vector<LayerNode>& nodes)
{
    std::vector<LayerID> ids;
    for (const LayerNode& node : nodes) ids.push_back(node.id);
    return ids;
}

} // namespace

TEST(LayerOutline, DroppedLayersLandAboveAPixelRowOrOnTopInsideAGroupAsOneStep)
{
    const LayerNode a = pixelLayer("a"), b = pixelLayer("b"), c = pixelLayer("c"), d = pixelLayer("d");
    const LayerNode inner = pixelLayer("inner");
    const LayerNode group = outlineGroup("group", {inner});
    OutlineRig rig({a, b, c, d, group});
    // Picked in the opposite order: the layers keep their tree order.
    auto data = outlineDrag({d.id, c.id});
    const OutlineItem* onA = rig.controller->item(a.id);
    ASSERT_TRUE(rig.controller->validateDrop(data.get(), &rig.outline(), onA, -1));
    const std::size_t entries = rig.entries();
    ASSERT_TRUE(rig.controller->acceptDrop(data.get(), onA, -1));
    ASSERT_TRUE(spinUntil([&] { return rig.entries() > entries; }));
    EXPECT_EQ(outlineIDs(rig.state().layers), (std::vector<LayerID>{a.id, c.id, d.id, b.id, group.id}));
    EXPECT_EQ(rig.entries(), entries + 1);
    EXPECT_EQ(rig.session->history().entries().back().title, "Layer Order");

    auto single = outlineDrag({b.id});
    ASSERT_TRUE(rig.controller->acceptDrop(single.get(), rig.controller->item(group.id), -1));
    ASSERT_TRUE(spinUntil([&] { return rig.entries() > entries + 1; }));
    EXPECT_EQ(outlineIDs(rig.state().findNode(group.id)->children()), (std::vector<LayerID>{inner.id, b.id}));
}

TEST(LayerOutline, DropsFromElsewhereOntoStyleRowsOrOfGroupsIntoThemselvesAreRefused)
{
    LayerNode styled = pixelLayer("styled");
    styled.effects = std::vector<OpaqueContent>{outlineStyle("shadow")};
    const LayerNode group = outlineGroup("group", {pixelLayer("inner")}, true);
    const LayerNode a = pixelLayer("a");
    OutlineRig rig({a, styled, group});
    OutlineRig other({a});
    auto data = outlineDrag({a.id});
    const OutlineItem* style = rig.controller->item(styled.id)->styles[0].get();
    struct Case {
        const char* what;
        const QObject* source;
        const OutlineItem* target;
        std::vector<LayerID> ids;
    };
    const Case cases[] = {
        {"another document's list, same ids", &other.outline(), rig.controller->item(styled.id), {a.id}},
        {"no source at all", nullptr, rig.controller->item(styled.id), {a.id}},
        {"onto a style row", &rig.outline(), style, {a.id}},
        {"a group into itself", &rig.outline(), rig.controller->item(group.id), {group.id}},
        {"ids the document lacks", &rig.outline(), rig.controller->item(styled.id), {LayerID::make()}},
    };
    for (const Case& c : cases) {
        auto drag = outlineDrag(c.ids);
        EXPECT_FALSE(rig.controller->validateDrop(drag.get(), c.source, c.target, -1)) << c.what;
    }
    EXPECT_FALSE(rig.controller->acceptDrop(data.get(), style, -1));
    const QModelIndex styleIndex = rig.controller->itemModel().indexOf(style);
    EXPECT_EQ(rig.controller->itemModel().mimeData({styleIndex}), nullptr);
}

// ---------------------------------------------------------------- clicks

TEST(LayerOutline, CtrlClicksOnAThumbnailLoadTheLayerAsSelectionInEachMode)
{
    const PixelRect half(0, 0, 32, 48);
    LayerNode painted = pixelLayer("painted");
    OutlineRig rig({painted});
    rig.edit([&](DocumentState& s) { s.pixels.at(painted.id).color = colorGrid(half, {1, 0, 0, 1}); });
    struct Case {
        Qt::KeyboardModifiers keys;
        bool taken;
    };
    const Case cases[] = {
        {Qt::ControlModifier, true},
        {Qt::ControlModifier | Qt::ShiftModifier, true},
        {Qt::ControlModifier | Qt::AltModifier, true},
        {Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, true},
        {Qt::ControlModifier | Qt::MetaModifier, true},
        {Qt::ShiftModifier, false},
        {Qt::AltModifier, false},
        {Qt::NoModifier, false},
    };
    for (const Case& c : cases) EXPECT_EQ(rig.controller->interaction().thumbnailClicked(painted.id, c.keys), c.taken);
    rig.edit([](DocumentState& s) { s.selection.reset(); });
    QTest::mouseClick(rig.outline().viewport(), Qt::LeftButton, Qt::ControlModifier, rig.inCell(painted.id, {45, 18}));
    ASSERT_TRUE(spinUntil([&] { return rig.state().selection.has_value(); }));
}

TEST(LayerOutline, MaskClicksShowTheMaskGreyThenRedThenHideAndShiftClickTogglesIt)
{
    LayerNode masked = pixelLayer("masked");
    masked.mask = LayerMaskInfo{};
    OutlineRig rig({masked});
    rig.edit([&](DocumentState& s) { s.pixels.at(masked.id).mask = maskGrid(PixelRect(0, 0, 64, 48), 1); });
    LayerPanelInteraction& panel = rig.controller->interaction();
    auto memory = LayerPanelMemory::of(*rig.session);
    EXPECT_TRUE(panel.maskClicked(masked.id, Qt::AltModifier, 1));
    EXPECT_TRUE(memory->isShowingMask(masked.id));
    EXPECT_TRUE(memory->maskViewGrayscale);
    EXPECT_TRUE(panel.maskClicked(masked.id, Qt::AltModifier | Qt::ShiftModifier, 1));
    EXPECT_TRUE(memory->isShowingMask(masked.id));
    EXPECT_FALSE(memory->maskViewGrayscale);
    EXPECT_TRUE(panel.maskClicked(masked.id, Qt::AltModifier | Qt::ShiftModifier, 1));
    EXPECT_FALSE(memory->isShowingMask(masked.id));

    const std::size_t entries = rig.entries();
    EXPECT_TRUE(panel.maskClicked(masked.id, Qt::ShiftModifier, 1));
    ASSERT_TRUE(spinUntil([&] { return rig.entries() > entries; }));
    EXPECT_FALSE(rig.state().findNode(masked.id)->mask->isEnabled);
    rig.settle();
    EXPECT_TRUE(rig.cell(masked.id).maskThumbnail()->isCrossedOut);
    // A double click acts through its first click only.
    EXPECT_TRUE(panel.maskClicked(masked.id, Qt::ShiftModifier, 2));
    EXPECT_FALSE(panel.maskClicked(masked.id, Qt::ControlModifier, 1));
    rig.settle();
    EXPECT_EQ(rig.entries(), entries + 1);
}

TEST(LayerOutline, AltClickOnAnEyeSolosAndAgainRestores)
{
    const LayerNode a = pixelLayer("a"), b = pixelLayer("b");
    OutlineRig rig({a, b});
    rig.controller->interaction().eyeClicked(b.id, Qt::AltModifier);
    ASSERT_TRUE(spinUntil([&] { return !rig.state().findNode(a.id)->isVisible; }));
    rig.settle();
    rig.controller->interaction().eyeClicked(b.id, Qt::AltModifier);
    ASSERT_TRUE(spinUntil([&] { return rig.state().findNode(a.id)->isVisible; }));
    rig.settle();
    EXPECT_EQ(rig.cell(a.id).eyeSymbol(), "eye");
    rig.controller->interaction().eyeClicked(a.id, Qt::NoModifier);
    ASSERT_TRUE(spinUntil([&] { return !rig.state().findNode(a.id)->isVisible; }));
    rig.settle();
    EXPECT_EQ(rig.cell(a.id).eyeSymbol(), "eye.slash");
}

// ---------------------------------------------------------------- keys and menus

TEST(LayerOutline, DeleteDeletesTheSelectionCtrlDeleteIsLeftAloneAndTheLastLayerBeeps)
{
    const LayerNode a = pixelLayer("a"), b = pixelLayer("b"), c = pixelLayer("c");
    OutlineRig rig({a, b, c});
    rig.outline().setFocus();
    ASSERT_TRUE(rig.controller->interaction().hasKeyMonitor());
    QKeyEvent ctrlDelete(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
    QApplication::sendEvent(&rig.outline(), &ctrlDelete);
    rig.settle();
    EXPECT_EQ(rig.state().layers.size(), 3u);
    QKeyEvent shiftDelete(QEvent::KeyPress, Qt::Key_Delete, Qt::ShiftModifier);
    QApplication::sendEvent(&rig.outline(), &shiftDelete);
    ASSERT_TRUE(spinUntil([&] { return rig.state().layers.size() == 2; }));
    rig.settle();
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(&rig.outline(), &backspace);
    ASSERT_TRUE(spinUntil([&] { return rig.state().layers.size() == 1; }));
    rig.settle();
    QApplication::sendEvent(&rig.outline(), &backspace);
    rig.settle();
    EXPECT_EQ(rig.state().layers.size(), 1u);
    EXPECT_EQ(rig.beeps, 1);

    // Select All is the window's: the list passes the key on and never selects every row.
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(&rig.outline(), &selectAll);
    EXPECT_FALSE(selectAll.isAccepted());
}

TEST(LayerOutline, RightClickOnAnUnselectedLayerSelectsItAloneAndTheFirstStyleCannotMoveUp)
{
    LayerNode a = pixelLayer("a");
    a.effects = std::vector<OpaqueContent>{outlineStyle("shadow"), outlineStyle("stroke")};
    const LayerNode b = pixelLayer("b"), c = pixelLayer("c"), d = pixelLayer("d");
    OutlineRig rig({a, b, c, d});
    rig.edit([&](DocumentState& s) {
        s.selectedLayerIDs = {b.id, c.id, d.id};
        s.activeLayerID = d.id;
    });
    const int rowOfA = rig.outline().rowOf(rig.controller->itemModel().indexOf(rig.controller->item(c.id)));
    delete rig.controller->interaction().contextMenu(rowOfA);
    EXPECT_EQ(rig.state().selectedLayerIDs.size(), 3u);
    const int rowOfAUnselected = rig.outline().rowOf(rig.controller->itemModel().indexOf(rig.controller->item(a.id)));
    delete rig.controller->interaction().contextMenu(rowOfAUnselected);
    EXPECT_EQ(rig.state().selectedLayerIDs, std::vector<LayerID>{a.id});

    const LayerItem* styled = rig.controller->item(a.id);
    std::unique_ptr<QMenu> first(rig.controller->interaction().styleMenu(*styled->styles[0]));
    std::unique_ptr<QMenu> last(rig.controller->interaction().styleMenu(*styled->styles[1]));
    auto enabled = [](QMenu& menu, const QString& title) {
        for (QAction* action : menu.actions())
            if (action->text() == title) return action->isEnabled();
        ADD_FAILURE() << title.toStdString();
        return false;
    };
    EXPECT_FALSE(enabled(*first, "Move Style Up"));
    EXPECT_TRUE(enabled(*first, "Move Style Down"));
    EXPECT_TRUE(enabled(*last, "Move Style Up"));
    EXPECT_FALSE(enabled(*last, "Move Style Down"));
}

TEST(LayerOutline, ALayerRowOffersFiveAccessibilityActionsAndSevenWithAMask)
{
    LayerNode masked = pixelLayer("masked");
    masked.mask = LayerMaskInfo{};
    const LayerNode plain = pixelLayer("plain");
    OutlineRig rig({plain, masked});
    struct Case {
        LayerID id;
        int actions;
    };
    for (const Case& c : {Case{plain.id, 5}, Case{masked.id, 7}}) {
        QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(&rig.cell(c.id));
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(cell->actionInterface(), nullptr);
        EXPECT_EQ(cell->actionInterface()->actionNames().size(), c.actions);
    }
    QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(&rig.cell(plain.id));
    cell->actionInterface()->doAction("Toggle Visibility");
    ASSERT_TRUE(spinUntil([&] { return !rig.state().findNode(plain.id)->isVisible; }));
}

// ---------------------------------------------------------------- renaming and cells

TEST(LayerOutline, EscapeRestoresTheNameAndReturnRenamesWithoutTheBlanksInOneStep)
{
    const LayerNode a = pixelLayer("old");
    OutlineRig rig({a});
    rig.outline().activateWindow();
    LayerRowCell& cell = rig.cell(a.id);
    cell.beginRename();
    ASSERT_TRUE(cell.isRenaming());
    cell.nameField()->setText("typed");
    QTest::keyClick(cell.nameField(), Qt::Key_Escape);
    EXPECT_FALSE(cell.isRenaming());
    EXPECT_EQ(cell.nameField()->text(), "old");
    rig.settle();
    const std::size_t entries = rig.entries();
    EXPECT_EQ(rig.state().findNode(a.id)->name, "old");

    cell.beginRename();
    cell.nameField()->setText("  new name \t");
    QTest::keyClick(cell.nameField(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return rig.entries() > entries; }));
    EXPECT_EQ(rig.state().findNode(a.id)->name, "new name");
    EXPECT_EQ(rig.entries(), entries + 1);
}

TEST(LayerOutline, CellsPlaceTheEyeThumbnailsAndNameByMaskAndClipping)
{
    LayerNode plain = pixelLayer("plain");
    LayerNode masked = pixelLayer("masked");
    masked.mask = LayerMaskInfo{};
    LayerNode clipped = pixelLayer("clipped");
    clipped.mask = LayerMaskInfo{false, true, 1};
    clipped.isClipped = true;
    LayerNode hidden = pixelLayer("hidden");
    hidden.isVisible = false;
    OutlineRig rig({plain, masked, clipped, hidden});
    struct Case {
        LayerID id;
        int thumbnailX, nameX;
    };
    for (const Case& c : {Case{plain.id, 30, 68}, Case{masked.id, 30, 102}, Case{clipped.id, 46, 118}}) {
        LayerRowCell& cell = rig.cell(c.id);
        ASSERT_EQ(cell.height(), 36);
        EXPECT_EQ(cell.eyeButton()->geometry().topLeft(), QPoint(2, 6));
        EXPECT_EQ(cell.thumbnail()->geometry(), QRect(c.thumbnailX, 3, 30, 30));
        EXPECT_EQ(cell.nameField()->geometry().x(), c.nameX);
        EXPECT_EQ(cell.zone(cell.thumbnail()->geometry().center()), LayerRowCell::Zone::thumbnail);
    }
    EXPECT_TRUE(rig.cell(clipped.id).maskThumbnail()->isCrossedOut);
    EXPECT_FALSE(rig.cell(masked.id).maskThumbnail()->isCrossedOut);
    EXPECT_EQ(rig.cell(hidden.id).eyeSymbol(), "eye.slash");
    EXPECT_EQ(rig.cell(plain.id).eyeSymbol(), "eye");
}

TEST(LayerOutline, ANameTooLongForItsRowShowsItsBeginningEndingInAnEllipsisAndRenamingEditsItWhole)
{
    const std::string name = "Rounded Rectangle 3 copy with a long name";
    LayerNode masked = pixelLayer(name);
    masked.mask = LayerMaskInfo{};
    const LayerNode plain = pixelLayer(name);
    OutlineRig rig({plain, masked});
    rig.outline().resize(200, 900);
    rig.controller->layoutCells();
    rig.settle();
    const QString whole = QString::fromStdString(name);
    for (const LayerID& id : {plain.id, masked.id}) {
        const QLineEdit* field = rig.cell(id).nameField();
        const QString shown = field->text();
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_GE(shown.size(), 4);
        EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << shown.toStdString();
        EXPECT_LE(field->fontMetrics().horizontalAdvance(shown), field->width()) << shown.toStdString();
        EXPECT_EQ(field->cursorPosition(), 0);
    }

    rig.outline().activateWindow();
    LayerRowCell& cell = rig.cell(masked.id);
    cell.beginRename();
    ASSERT_TRUE(cell.isRenaming());
    EXPECT_EQ(cell.nameField()->text(), whole);
    QTest::keyClick(cell.nameField(), Qt::Key_Escape);
    EXPECT_TRUE(cell.nameField()->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(rig.state().findNode(masked.id)->name, name);
}

// ---------------------------------------------------------------- following the document

TEST(LayerOutline, ARevisionThatChangesNoStampRebuildsNothingAndAFrameChangeOnlyRefreshesRows)
{
    FrameContent frame;
    frame.rect = PixelRect(0, 0, 10, 10);
    const LayerNode framed(LayerID::make(), "frame", LayerKind::content(frame.content()));
    const LayerNode plain = pixelLayer("plain");
    OutlineRig rig({plain, framed});
    const int reloads = rig.controller->reloadCount();
    rig.edit([&](DocumentState& s) { outlineTop(s, plain.id).opacity = 0.5f; });
    EXPECT_EQ(rig.controller->reloadCount(), reloads);
    ASSERT_TRUE(rig.cell(framed.id).frameState);
    EXPECT_FALSE(rig.cell(framed.id).frameState->isGrouped);

    FrameContent grouped = frame;
    grouped.placementGroup = QUuid::createUuid();
    rig.edit([&](DocumentState& s) { outlineTop(s, framed.id).kind = LayerKind::content(grouped.content()); });
    EXPECT_EQ(rig.controller->reloadCount(), reloads);
    ASSERT_TRUE(rig.cell(framed.id).frameState);
    EXPECT_TRUE(rig.cell(framed.id).frameState->isGrouped);
    EXPECT_FALSE(rig.cell(framed.id).frameLinkBadge()->isHidden());
}

TEST(LayerOutline, OnceTheDocumentHasGoneTheNextRebuildEmptiesTheList)
{
    OutlineRig rig({pixelLayer("a"), pixelLayer("b")});
    EXPECT_EQ(rig.controller->itemModel().rowCount(), 2);
    rig.context.setDocument(nullptr);
    rig.session.reset();
    rig.controller->reload();
    EXPECT_EQ(rig.controller->itemModel().rowCount(), 0);
    EXPECT_EQ(rig.controller->document(), nullptr);
    rig.controller->refreshFrameBadges();
    rig.controller->interaction().deleteSelection();
    EXPECT_EQ(rig.beeps, 1);
}

TEST(LayerOutline, GroupsAskForNoLayerThumbnailAndADisabledMaskStillGetsOne)
{
    LayerNode masked = pixelLayer("masked");
    masked.mask = LayerMaskInfo{false, true, 1};
    const LayerNode group = outlineGroup("group", {});
    DocumentState state = OutlineRig::outlineState({masked, group});
    OutlineRig rig({masked, group});
    rig.edit([&](DocumentState& s) {
        s.pixels.at(masked.id).color = colorGrid(PixelRect(0, 0, 64, 48), {0, 0, 1, 1});
        s.pixels.at(masked.id).mask = maskGrid(PixelRect(0, 0, 64, 48), 0.5f);
    });
    ThumbnailCache& cache = rig.controller->thumbnails();
    ASSERT_TRUE(spinUntil([&] {
        return cache.storedRevision({masked.id, false}) && cache.storedRevision({masked.id, true});
    }));
    rig.settle();
    EXPECT_FALSE(cache.storedRevision({group.id, false}));
    EXPECT_EQ(rig.cell(masked.id).maskThumbnail()->image.size(), QSize(56, 42));
    EXPECT_EQ(rig.cell(masked.id).maskThumbnail()->image.pixelColor(10, 10).red(), 128);
    EXPECT_EQ(rig.cell(group.id).thumbnail()->symbolName, std::optional<std::string>("folder"));
}

TEST(LayerOutline, AStyleRowsEyeSwitchesExactlyThatStyleAsOneStep)
{
    LayerNode styled = pixelLayer("styled");
    styled.effects = std::vector<OpaqueContent>{outlineStyle("shadow"), outlineStyle("stroke")};
    OutlineRig rig({styled});
    rig.controller->toggleStyleList(styled.id);
    rig.controller->layoutCells();
    const LayerStyleItem& second = *rig.controller->item(styled.id)->styles[1];
    auto* cell = dynamic_cast<LayerStyleRowCell*>(rig.controller->shownWidget(&second));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->height(), 24);
    EXPECT_EQ(cell->eyeButton()->geometry(), QRect(2, 0, 24, 24));
    const std::size_t entries = rig.entries();
    QTest::mouseClick(rig.outline().viewport(), Qt::LeftButton, {}, cell->mapTo(rig.outline().viewport(), QPoint(10, 12)));
    ASSERT_TRUE(spinUntil([&] { return rig.entries() > entries; }));
    rig.settle();
    const std::vector<LayerStyleEntry> list =
        LayerStyleOps::entries(*rig.state().findNode(styled.id), &rig.context.registry());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].isEnabled);
    EXPECT_FALSE(list[1].isEnabled);
    EXPECT_EQ(rig.entries(), entries + 1);
    EXPECT_TRUE(rig.state().selectedLayerIDs == std::vector<LayerID>{styled.id});
}

TEST(LayerOutline, APlainThumbnailClickSelectsTheLayerWithItsPixelsTargeted)
{
    LayerNode masked = pixelLayer("masked");
    masked.mask = LayerMaskInfo{};
    const LayerNode top = pixelLayer("top");
    OutlineRig rig({masked, top});
    rig.edit([&](DocumentState& s) { s.pixels.at(masked.id).mask = maskGrid(PixelRect(0, 0, 64, 48), 1); });
    EXPECT_TRUE(rig.controller->interaction().maskClicked(masked.id, Qt::NoModifier, 1));
    rig.settle();
    EXPECT_EQ(rig.state().activeLayerID, masked.id);
    EXPECT_EQ(rig.state().activeEditTarget, LayerEditTarget::mask);
    EXPECT_TRUE(rig.cell(masked.id).maskThumbnail()->isTarget);

    QTest::mouseClick(rig.outline().viewport(), Qt::LeftButton, {}, rig.inCell(top.id, {45, 18}));
    rig.settle();
    EXPECT_EQ(rig.state().activeLayerID, top.id);
    QTest::mouseClick(rig.outline().viewport(), Qt::LeftButton, {}, rig.inCell(masked.id, {45, 18}));
    rig.settle();
    EXPECT_EQ(rig.state().activeLayerID, masked.id);
    EXPECT_EQ(rig.state().activeEditTarget, LayerEditTarget::pixels);
    EXPECT_TRUE(rig.cell(masked.id).thumbnail()->isTarget);
    EXPECT_FALSE(rig.outline().pendingEditTarget);
}
