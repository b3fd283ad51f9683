// The layer dialog: the values it opens with for each kind, the rows it
// shows, what OK records and changes, and that Cancel, Escape and a blank
// name change and record nothing.
#include "Features/Layers/Dialogs/LayerDialog.h"

#include "Features/Layers/Actions/RecordedLayerDialog.h"

#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Testing/ProbeContexts.h"
#include "UI/Widgets/NumberField.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::layers;
using namespace tavrin::core;
using namespace tavrin::core::tests;

namespace {

using Kind = LayerDialogModel::Kind;

/// A window over a session of `layers`, bottom first, the last one active.
struct LayerDialogRig {
    std::shared_ptr<DocumentSession> session;
    MockCommandContext context;

    explicit LayerDialogRig(std::vector<LayerNode> layers)
        : session(makeSession(layerDialogState(std::move(layers)))),
          context(session.get(), std::make_shared<FeatureRegistry>())
    {
    }
    static DocumentState layerDialogState(std::vector<LayerNode> layers)
    {
        DocumentState state = document({16, 16}, layers);
        if (!layers.empty()) state.setActiveLayer(layers.back().id);
        return state;
    }
    std::size_t entries() const { return session->history().entries().size(); }
    const HistoryEntry& last() const { return session->history().entries()[session->history().current()]; }
    const DocumentState& state() const { return session->state(); }
    /// Runs the event loop until the history grows past `before`.
    bool waitForEntry(std::size_t before)
    {
        return spinUntil([&] { return entries() > before; }, 3000);
    }
};

void layerDialogKey(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

QStringList layerDialogModes(QComboBox* box)
{
    QStringList modes;
    for (int i = 0; i < box->count(); ++i) modes << box->itemText(i);
    return modes;
}

} // namespace

TEST(LayerDialog, EachKindOpensWithItsValues)
{
    LayerNode styled = pixelLayer("Ink");
    styled.blendMode = LayerBlendMode::multiply;
    styled.opacity = 0.25f;
    const LayerNode two = pixelLayer("Layer 2");
    struct Case {
        Kind kind;
        std::string name;
        LayerBlendMode mode;
        double percent;
    };
    const std::vector<Case> cases{
        {Kind::properties(styled.id), "Ink", LayerBlendMode::multiply, 25},
        {Kind::rename(styled.id), "Ink", LayerBlendMode::multiply, 25},
        {Kind::properties(LayerID::make()), "", LayerBlendMode::normal, 100},
        {Kind::rename(LayerID::make()), "", LayerBlendMode::normal, 100},
        {Kind::newLayer(), "Layer 3", LayerBlendMode::normal, 100},
        {Kind::newGroup(), "Group 1", LayerBlendMode::passThrough, 100},
        {Kind::newFillSolid(), "Color Fill 1", LayerBlendMode::normal, 100},
        {Kind::duplicate(), "Ink copy", LayerBlendMode::normal, 100},
    };
    LayerDialogRig rig({two, styled});
    for (const Case& c : cases) {
        const LayerDialogModel model(c.kind, *rig.session);
        EXPECT_EQ(model.name.peek(), c.name) << int(c.kind.kind);
        EXPECT_EQ(model.blendMode.peek(), c.mode) << int(c.kind.kind);
        EXPECT_DOUBLE_EQ(model.opacityPercent.peek(), c.percent) << int(c.kind.kind);
        EXPECT_FALSE(model.clipped.peek());
        EXPECT_EQ(model.color.peek(), RGBAColor::black);
    }

    LayerDialogRig empty({});
    const LayerDialogModel duplicate(Kind::duplicate(), *empty.session);
    EXPECT_EQ(duplicate.name.peek(), "");
    EXPECT_FALSE(duplicate.canConfirm());
}

TEST(LayerDialog, RowsFollowTheKindAndGroupsAreOfferedPassThroughFirst)
{
    const LayerNode pixel = pixelLayer("p");
    const LayerNode group(LayerID::make(), "g", LayerKind::group({}, true));
    LayerDialogRig rig({pixel, group});
    struct Case {
        Kind kind;
        bool modeAndOpacity;
        bool color;
        bool clip;
        std::optional<QString> firstMode;
    };
    const std::vector<Case> cases{
        {Kind::newLayer(), true, false, true, "Normal"},
        {Kind::newGroup(), true, false, false, "Pass Through"},
        {Kind::newFillSolid(), true, true, false, "Normal"},
        {Kind::properties(group.id), true, false, false, "Pass Through"},
        {Kind::properties(pixel.id), true, false, false, "Normal"},
        {Kind::rename(pixel.id), false, false, false, std::nullopt},
        {Kind::duplicate(), false, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        LayerDialog dialog(c.kind, rig.context, *rig.session);
        const int kind = int(c.kind.kind);
        EXPECT_EQ(dialog.blendModeBox() != nullptr, c.modeAndOpacity) << kind;
        EXPECT_EQ(dialog.opacityField() != nullptr, c.modeAndOpacity) << kind;
        EXPECT_EQ(dialog.colorWell() != nullptr, c.color) << kind;
        EXPECT_EQ(dialog.clipBox() != nullptr, c.clip) << kind;
        if (c.firstMode) {
            EXPECT_EQ(dialog.blendModeBox()->itemText(0), *c.firstMode) << kind;
        }
    }

    LayerDialog newGroup(Kind::newGroup(), rig.context, *rig.session);
    EXPECT_EQ(newGroup.blendModeBox()->currentText(), "Pass Through");
    EXPECT_EQ(newGroup.titleLabel()->text(), "New Group");
    LayerDialog layer(Kind::newLayer(), rig.context, *rig.session);
    EXPECT_FALSE(layerDialogModes(layer.blendModeBox()).contains("Pass Through"));
}

TEST(LayerDialog, ABlankNameDisablesOkAndReturnDoesNothing)
{
    LayerDialogRig rig({pixelLayer("a")});
    LayerDialog dialog(Kind::newLayer(), rig.context, *rig.session);
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    dialog.nameField()->setText(" \t ");
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    layerDialogKey(dialog.nameField(), Qt::Key_Return);
    spinFor(50);
    EXPECT_EQ(rig.entries(), 1u);
    dialog.nameField()->setText("x");
    EXPECT_TRUE(dialog.okButton()->isEnabled());
}

TEST(LayerDialog, EscapeRecordsAndChangesNothing)
{
    LayerDialogRig rig({pixelLayer("a")});
    auto* dialog = new LayerDialog(Kind::newLayer(), rig.context, *rig.session);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->nameField()->setText("Gone");
    layerDialogKey(dialog->nameField(), Qt::Key_Escape);
    spinFor(50);
    EXPECT_EQ(rig.entries(), 1u);
    EXPECT_EQ(rig.state().layers.size(), 1u);
    EXPECT_EQ(rig.session->nextRecording(), nullptr);
}

TEST(LayerDialog, ReturnMakesTheLayerAndRecordsTheNameAsTyped)
{
    const LayerNode base = pixelLayer("base");
    LayerDialogRig rig({base});
    LayerDialog dialog(Kind::newLayer(), rig.context, *rig.session);
    dialog.show();
    dialog.nameField()->setText("  Shade ");
    dialog.blendModeBox()->setCurrentIndex(dialog.blendModeBox()->findData(int(LayerBlendMode::screen)));
    Q_EMIT dialog.blendModeBox()->activated(dialog.blendModeBox()->currentIndex());
    dialog.opacityField()->lineEdit()->setText("40");
    dialog.clipBox()->setChecked(true);
    const std::size_t before = rig.entries();
    layerDialogKey(dialog.nameField(), Qt::Key_Return);
    ASSERT_TRUE(rig.waitForEntry(before));

    EXPECT_EQ(rig.last().title, "New Layer");
    ASSERT_TRUE(rig.last().command);
    EXPECT_EQ(rig.last().command->commandID, "layers.new");
    EXPECT_EQ(rig.last().command->target, RecordedTarget::activeLayer());
    const auto recorded = rig.last().command->parameters->decode<RecordedLayerDialog>();
    EXPECT_EQ(recorded.name, "  Shade ");
    EXPECT_EQ(recorded.blendMode, LayerBlendMode::screen);
    EXPECT_FLOAT_EQ(recorded.opacity, 0.4f);
    EXPECT_TRUE(recorded.clipped);
    EXPECT_FALSE(recorded.fields.has_value());

    const LayerNode& made = *rig.state().findNode(*rig.state().activeLayerID);
    EXPECT_EQ(made.name, "  Shade ") << "a new layer takes the name as given";
    EXPECT_TRUE(made.isClipped);
    EXPECT_EQ(rig.session->nextRecording(), nullptr);
}

TEST(LayerDialog, ConfirmClampsTheOpacityIntoTheStepAndTheLayer)
{
    struct Case {
        double percent;
        float fraction;
    };
    for (const Case& c : std::vector<Case>{{0, 0}, {-5, 0}, {150, 1}, {55, 0.55f}}) {
        LayerDialogRig rig({pixelLayer("a")});
        LayerDialogModel model(Kind::newGroup(), *rig.session);
        model.opacityPercent.set(c.percent);
        ASSERT_EQ(runCatching(model.confirm()), nullptr);
        EXPECT_FLOAT_EQ(rig.last().command->parameters->decode<RecordedLayerDialog>().opacity, c.fraction);
        EXPECT_FLOAT_EQ(rig.state().findNode(*rig.state().activeLayerID)->opacity, c.fraction);
    }
}

TEST(LayerDialog, AConfirmThatCommitsNothingLeavesNoStepPending)
{
    const LayerNode a = pixelLayer("a");
    LayerDialogRig rig({a});
    LayerDialogModel same(Kind::rename(a.id), *rig.session);
    same.name.set(" a ");
    ASSERT_EQ(runCatching(same.confirm()), nullptr);
    EXPECT_EQ(rig.entries(), 1u);
    EXPECT_EQ(rig.session->nextRecording(), nullptr);

    // The next unrelated edit records no dialog step.
    ASSERT_EQ(runCatching(rig.session->perform(LocalizedString("Layers", "t", "Other"), std::nullopt,
                                               HistoryKind::edit, [](DocumentState& s, EditContext&) -> Task<void> {
                                                   s.update(s.layers[0].id, [](LayerNode& n) { n.opacity = 0.5f; });
                                                   co_return;
                                               })),
              nullptr);
    EXPECT_EQ(rig.last().command, nullptr);
}

TEST(LayerDialog, PropertiesAndDuplicateRecordTheirCommandsAndChangeTheLayer)
{
    const LayerNode a = pixelLayer("a");
    LayerDialogRig rig({a});
    LayerDialogModel properties(Kind::properties(a.id), *rig.session);
    properties.name.set(" b ");
    properties.blendMode.set(LayerBlendMode::passThrough);
    properties.opacityPercent.set(30);
    ASSERT_EQ(runCatching(properties.confirm()), nullptr);
    EXPECT_EQ(rig.last().title, "Layer Properties");
    EXPECT_EQ(rig.last().command->commandID, "layers.properties.dialog");
    const LayerNode& changed = *rig.state().findNode(a.id);
    EXPECT_EQ(changed.name, "b");
    EXPECT_EQ(changed.blendMode, LayerBlendMode::normal);
    EXPECT_FLOAT_EQ(changed.opacity, 0.3f);

    LayerDialogModel duplicate(Kind::duplicate(), *rig.session);
    EXPECT_EQ(duplicate.name.peek(), "b copy");
    ASSERT_EQ(runCatching(duplicate.confirm()), nullptr);
    EXPECT_EQ(rig.last().command->commandID, "layers.duplicate");
    EXPECT_EQ(rig.state().layers.size(), 2u);
    EXPECT_EQ(rig.state().layers[1].name, "b copy");
}
