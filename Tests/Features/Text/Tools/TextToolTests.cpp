// The type tool on a real canvas: the gestures that start point and
// paragraph text, the hit test of text layers, the session from typing to
// one history entry, the in-canvas editor's keys, placement and own undo,
// option changes during a session, and the options bar's groups.
#include "Features/Text/Editing/ActiveContentEditing.h"
#include "Features/Text/Editing/TextEditSession.h"
#include "Features/Text/Model/TextLayerModel.h"
#include "Features/Text/TextPackage.h"
#include "Features/Text/Tools/TextOptionsBar.h"
#include "Features/Text/Tools/TextTool.h"
#include "Features/Text/Tools/TextToolGeometry.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasController.h"
#include "UI/Tools/NavigationTools.h"
#include "UI/Widgets/ToolSelection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::text;

namespace {

core::HistoryMemoryPool& textToolPool()
{
    static core::HistoryMemoryPool pool(std::uint64_t(4) << 30);
    return pool;
}

/// A text layer node over a model.
core::LayerNode textToolLayer(const TextLayerModel& model, const std::string& name = "Text")
{
    return core::LayerNode(core::LayerID::make(), name, core::LayerKind::content(content(model)));
}

TextLayerModel textToolModel(const std::string& text, core::PointF at, double scale = 1)
{
    TextLayerModel m;
    m.text = text;
    m.size = 20;
    m.transform = {scale, 0, 0, scale, at.x, at.y};
    return m;
}

/// A 400 × 300 white document at 72 dpi on a shown canvas, the text package registered.
struct TextCanvasRig {
    std::unique_ptr<core::UserDefaults> defaults = core::UserDefaults::temporary();
    core::SettingsStore settings{*defaults};
    core::FeatureRegistry registry;
    core::ColorState colors;
    std::unique_ptr<ui::ToolSelection> selection;
    core::LayerID background;
    std::shared_ptr<core::DocumentSession> session;
    std::unique_ptr<ui::CanvasController> controller;
    std::unique_ptr<ui::CanvasContainerView> view;
    TextTool* tool = nullptr;

    explicit TextCanvasRig(std::vector<core::LayerNode> extra = {}, std::vector<core::Guide> guides = {},
                           double dpi = 72)
    {
        ui::CoreTools::registerTools(registry);
        TextPackage::registerIn(registry);
        ui::CoreTools::registerFallbacks(registry);
        selection = std::make_unique<ui::ToolSelection>(
            std::shared_ptr<const core::FeatureRegistry>(&registry, [](const core::FeatureRegistry*) {}));
        const core::PixelSize size{400, 300};
        core::LayerNode node(core::LayerID::make(), "Background", core::LayerKind::pixel());
        background = node.id;
        core::LayerPixelMap pixels;
        pixels[node.id] = {core::TileGrid::filled(core::RGBAColor(1, 1, 1, 1), core::PixelRect(size)), std::nullopt};
        std::vector<core::LayerNode> layers{node};
        for (core::LayerNode& n : extra) {
            pixels[n.id] = core::LayerPixels::emptyColor();
            layers.push_back(n);
        }
        core::DocumentState state(core::CanvasInfo(size, {}, dpi), layers, pixels, std::nullopt, node.id);
        state.guides = std::move(guides);
        session = core::DocumentSession::make(std::move(state), nullptr, nullptr, nullptr, "Type", &textToolPool());
        controller = std::make_unique<ui::CanvasController>(session, registry, *selection, colors, settings);
        controller->viewFactory = [](const core::ViewRequest& request) -> QWidget* {
            const auto* make = std::any_cast<std::function<QWidget*()>>(&request.state);
            return make && *make ? (*make)() : nullptr;
        };
        view.reset(controller->makeView());
        view->resize(800, 600);
        view->show();
        controller->viewDidLayout();
        controller->viewport().setZoom(1);
        selection->activate("text.type");
        tool = dynamic_cast<TextTool*>(controller->currentTool());
    }
    ~TextCanvasRig()
    {
        settle();
        controller->tearDown();
        controller.reset();
        view.reset();
    }

    static core::PointerEvent at(double x, double y, core::ModifierFlags modifiers = 0)
    {
        core::PointerEvent e;
        e.sample.location = {x, y};
        e.viewLocation = {x, y};
        e.modifiers = modifiers;
        return e;
    }
    core::ToolContext& context() { return *controller; }
    void click(core::PointF p)
    {
        tool->pointerDown(at(p.x, p.y), context());
        tool->pointerUp(at(p.x, p.y), context());
    }
    void drag(core::PointF from, core::PointF to, core::ModifierFlags modifiers = 0)
    {
        tool->pointerDown(at(from.x, from.y, modifiers), context());
        tool->pointerDragged(at(to.x, to.y, modifiers), context());
        tool->pointerUp(at(to.x, to.y, modifiers), context());
    }
    TavrinTextView* textView() const { return tool->session() ? tool->session()->editor().textView() : nullptr; }
    void type(const QString& text) { QTest::keyClicks(textView(), text); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(textView(), k, m); }
    void settle()
    {
        QElapsedTimer t;
        t.start();
        const auto busy = [&] {
            return (tool && tool->pendingCommit() && !tool->pendingCommit()->isFinished()) || session->isBusy() ||
                   (tool && tool->session() && tool->session()->live().isRendering());
        };
        while (busy() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    std::vector<std::pair<std::string, TextLayerModel>> texts() const
    {
        std::vector<std::pair<std::string, TextLayerModel>> out;
        for (const core::LayerNode& n : session->state().allNodes())
            if (const core::OpaqueContent* p = n.kind.payload(); p && p->typeID == "text.layer")
                out.emplace_back(n.name, decode<TextLayerModel>(*p));
        return out;
    }
    std::size_t entries() const { return session->history().entries().size(); }
};

} // namespace

// ------------------------------------------------------------ options

TEST(TextToolOptions, DefaultsAreStoredAsExactlyThisRecord)
{
    auto defaults = core::UserDefaults::temporary();
    core::SettingsStore settings(*defaults);
    TextToolOptions options;
    options.store(settings);
    core::Json j;
    to_json(j, *settings.get(TextToolOptions::storageKey()).record);
    EXPECT_EQ(j.dump(), R"({"alignment":"left","antiAlias":true,"font":{"family":"Helvetica Neue",)"
                        R"("postScriptName":"HelveticaNeue","style":"Regular"},"sizePt":48,"tracking":0})");
}

TEST(TextToolOptions, RestoreClampsNumbersAndIgnoresUnreadableRecords)
{
    struct Case {
        const char* json;
        double sizePt;
        std::optional<double> leadingPt;
        double tracking;
        TextLayerModel::Alignment alignment;
    };
    const char* font = R"("font":{"family":"F","postScriptName":"F-R","style":"R"})";
    const auto record = [&](const std::string& rest) { return "{" + std::string(font) + "," + rest + "}"; };
    const std::string jsons[] = {
        record(R"("alignment":"center","antiAlias":true,"sizePt":10000,"leadingPt":0.2,"tracking":-5000)"),
        record(R"("alignment":"right","antiAlias":true,"sizePt":0.1,"leadingPt":20000,"tracking":20000)"),
        record(R"("alignment":"justified","antiAlias":true,"sizePt":12,"tracking":0)"),
        record(R"("alignment":"left","antiAlias":true,"sizePt":12)"),
    };
    const Case cases[] = {{jsons[0].c_str(), 5000, 0.5, -1000, TextLayerModel::Alignment::center},
                          {jsons[1].c_str(), 0.5, 10000, 10000, TextLayerModel::Alignment::right},
                          {jsons[2].c_str(), 48, std::nullopt, 0, TextLayerModel::Alignment::left},
                          {jsons[3].c_str(), 48, std::nullopt, 0, TextLayerModel::Alignment::left}};
    for (const Case& c : cases) {
        auto defaults = core::UserDefaults::temporary();
        core::SettingsStore settings(*defaults);
        defaults->set("qv.text.toolOptions", QByteArray(c.json));
        TextToolOptions options;
        int changes = 0;
        options.onChange = [&] { ++changes; };
        options.restore(settings);
        EXPECT_EQ(options.sizePt.peek(), c.sizePt) << c.json;
        EXPECT_EQ(options.leadingPt.peek(), c.leadingPt) << c.json;
        EXPECT_EQ(options.tracking.peek(), c.tracking) << c.json;
        EXPECT_EQ(options.alignment.peek(), c.alignment) << c.json;
        EXPECT_EQ(changes, 0);
    }
}

TEST(TextToolOptions, SizesConvertWithResolutionAndScale)
{
    TextToolOptions options;
    struct Case {
        double dpi, size;
    };
    for (const Case& c : {Case{72, 48}, Case{300, 200}, Case{0, 48.0 / 72}})
        EXPECT_DOUBLE_EQ(options.newModel("", TextLayerModel::Kind::point, std::nullopt, {}, c.dpi).size, c.size)
            << c.dpi;
    TextLayerModel scaled;
    scaled.size = 100;
    scaled.transform = {2, 0, 0, 2, 0, 0};
    options.load(scaled, 144);
    EXPECT_DOUBLE_EQ(options.sizePt.peek(), 100);
    // Writing it back keeps the model's own unscaled size.
    options.apply(scaled, 144);
    EXPECT_DOUBLE_EQ(scaled.size, 100);
}

TEST(TextToolOptions, EveryAssignmentNotifiesAndAResetNotifiesOnce)
{
    TextToolOptions options;
    int changes = 0, observed = 0;
    options.onChange = [&] { ++changes; };
    const core::Subscription s = options.sizePt.observe([&] { ++observed; });
    options.setSizePt(48);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(observed, 0);
    options.setColor(core::RGBAColor(1, 0, 0, 1));
    options.resetToDefaults();
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(options.color.peek(), core::RGBAColor(1, 0, 0, 1));
}

// ------------------------------------------------------------ geometry

TEST(TextToolGeometry, ConstrainedRectangles)
{
    using core::Modifier::option;
    using core::Modifier::shift;
    struct Case {
        core::ModifierFlags modifiers;
        core::RectF rect;
    };
    for (const Case& c : {Case{0, {4, 10, 6, 20}}, Case{shift, {-10, 10, 20, 20}}, Case{option, {4, -10, 12, 40}},
                          Case{shift | option, {-10, -10, 40, 40}}})
        EXPECT_EQ(TextToolGeometry::constrainedRect({10, 10}, {4, 30}, c.modifiers), c.rect) << c.modifiers;
    EXPECT_EQ(TextToolGeometry::constrainedRect({5, 5}, {5, 5}, 0), (core::RectF{5, 5, 0, 0}));
}

TEST(TextToolGeometry, HitTestMarginIsFourDocumentPixelsAtAnyScale)
{
    for (double scale : {1.0, 2.0}) {
        const TextLayerModel model = textToolModel("Hit", {100, 100}, scale);
        core::DocumentState state(core::CanvasInfo({400, 300}, {}, 72), {textToolLayer(model)}, {});
        const auto corners = TextLayoutEngine::boxCorners(model);
        const double right = corners[1].x, midY = (corners[1].y + corners[2].y) / 2;
        EXPECT_TRUE(TextToolGeometry::textLayer({right + 3, midY}, state)) << scale;
        EXPECT_FALSE(TextToolGeometry::textLayer({right + 5, midY}, state)) << scale;
    }
}

TEST(TextToolGeometry, HiddenGroupsHideAndTheUpperLayerWins)
{
    const core::LayerNode lower = textToolLayer(textToolModel("Lower", {100, 100}), "Lower");
    const core::LayerNode upper = textToolLayer(textToolModel("Upper", {100, 100}), "Upper");
    core::DocumentState state(core::CanvasInfo({400, 300}, {}, 72), {lower, upper}, {});
    EXPECT_EQ(TextToolGeometry::textLayer({110, 95}, state)->first, upper.id);

    core::LayerNode group(core::LayerID::make(), "Group", core::LayerKind::group({upper}, true));
    group.isVisible = false;
    core::DocumentState grouped(core::CanvasInfo({400, 300}, {}, 72), {lower, group}, {});
    EXPECT_EQ(TextToolGeometry::textLayer({110, 95}, grouped)->first, lower.id);
    core::DocumentState hidden(core::CanvasInfo({400, 300}, {}, 72), {group}, {});
    EXPECT_FALSE(TextToolGeometry::textLayer({110, 95}, hidden));
}

// ------------------------------------------------------------ gestures

TEST(TextTool, AClickStartsPointTextAtTheExactPointAndSmallMovesStayClicks)
{
    TextCanvasRig rig;
    ASSERT_TRUE(rig.tool);
    rig.click({120.25, 80.75});
    ASSERT_TRUE(rig.tool->session());
    EXPECT_EQ(rig.tool->session()->editor().model().kind, TextLayerModel::Kind::point);
    EXPECT_EQ(rig.tool->session()->editor().model().transform.tx, 120.25);
    EXPECT_EQ(rig.tool->session()->editor().model().transform.ty, 80.75);
    rig.tool->cancel(rig.context());

    struct Case {
        double move;
        bool box;
    };
    for (const Case& c : {Case{3.9, false}, Case{4.0, true}}) {
        rig.tool->pointerDown(TextCanvasRig::at(50, 50), rig.context());
        rig.tool->pointerDragged(TextCanvasRig::at(50 + c.move, 50), rig.context());
        EXPECT_EQ(rig.tool->isDraggingBox(), c.box) << c.move;
        rig.tool->cancel(rig.context());
    }
    // A box that rounds out to 7 pixels is a click at the press point.
    rig.drag({50, 50}, {56.5, 90});
    ASSERT_TRUE(rig.tool->session());
    EXPECT_EQ(rig.tool->session()->editor().model().kind, TextLayerModel::Kind::point);
    EXPECT_EQ(rig.tool->session()->editor().model().transform.tx, 50);
    rig.tool->cancel(rig.context());
    rig.drag({50, 50}, {150, 90});
    ASSERT_TRUE(rig.tool->session());
    EXPECT_EQ(rig.tool->session()->editor().model().kind, TextLayerModel::Kind::paragraph);
    EXPECT_EQ(rig.tool->session()->editor().model().boxWidth, 100);
    rig.tool->cancel(rig.context());
}

TEST(TextTool, MetaTurnsSnappingOff)
{
    const core::Guide guide(QUuid::createUuid(), core::GuideAxis::vertical, 52);
    TextCanvasRig rig({}, {guide});
    for (const core::ModifierFlags m : {core::ModifierFlags(0), core::ModifierFlags(core::Modifier::control)}) {
        rig.tool->pointerDown(TextCanvasRig::at(53, 50, m), rig.context());
        rig.tool->pointerDragged(TextCanvasRig::at(150, 100, m), rig.context());
        rig.tool->overlay(rig.context());
        EXPECT_EQ(rig.tool->snapLines().empty(), m != 0) << m;
        rig.tool->cancel(rig.context());
    }
}

// ------------------------------------------------------------ sessions

TEST(TextTool, ConfirmingHelloMakesOneEntryAndANamedLayer)
{
    TextCanvasRig rig;
    const std::size_t before = rig.entries();
    rig.click({100, 100});
    rig.type("Hello");
    rig.settle();
    // Shown live before the commit, without an entry.
    EXPECT_EQ(rig.texts().size(), 1u);
    EXPECT_EQ(rig.entries(), before);
    EXPECT_FALSE(rig.settings.get(TextToolOptions::storageKey()).record);
    rig.key(Qt::Key_Return, Qt::ControlModifier);
    rig.settle();
    ASSERT_EQ(rig.texts().size(), 1u);
    EXPECT_EQ(rig.texts()[0].first, "Hello");
    EXPECT_EQ(rig.texts()[0].second.text, "Hello");
    EXPECT_EQ(rig.entries(), before + 1);
    EXPECT_EQ(rig.session->history().entries().back().title, "Create Text Layer");
    EXPECT_FALSE(rig.tool->session());
    // The options are stored with the commit.
    EXPECT_TRUE(rig.settings.get(TextToolOptions::storageKey()).record);
}

TEST(TextTool, EscapeOnNewTextLeavesNoLayerAndNoEntry)
{
    TextCanvasRig rig;
    const std::size_t before = rig.entries();
    rig.click({100, 100});
    rig.type("Gone");
    rig.settle();
    rig.key(Qt::Key_Escape);
    rig.settle();
    EXPECT_TRUE(rig.texts().empty());
    EXPECT_EQ(rig.entries(), before);
    EXPECT_FALSE(rig.tool->session());
}

TEST(TextTool, KeysOfTheEditor)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text; // after "a" and the key; null: the session was confirmed
    };
    const Case cases[] = {{Qt::Key_Return, Qt::NoModifier, "a\n"},
                          {Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, "a\n"},
                          {Qt::Key_Return, Qt::AltModifier, "a\n"},
                          {Qt::Key_Return, Qt::ControlModifier, nullptr},
                          {Qt::Key_Enter, Qt::KeypadModifier, nullptr},
                          {Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, nullptr}};
    for (const Case& c : cases) {
        TextCanvasRig rig;
        rig.click({100, 100});
        rig.type("a");
        rig.key(c.key, c.modifiers);
        if (c.text) {
            ASSERT_TRUE(rig.tool->session()) << c.key << " " << c.modifiers;
            EXPECT_EQ(rig.textView()->string(), c.text);
            rig.tool->cancel(rig.context());
        } else {
            EXPECT_FALSE(rig.tool->session()) << c.key << " " << c.modifiers;
        }
    }
}

TEST(TextTool, CompositionTakesEscapeAndDecomposedTextIsStoredPrecomposed)
{
    TextCanvasRig rig;
    rig.click({100, 100});
    QInputMethodEvent composing("e\u0301", {});
    QApplication::sendEvent(rig.textView(), &composing);
    EXPECT_TRUE(rig.textView()->hasMarkedText());
    rig.key(Qt::Key_Escape);
    ASSERT_TRUE(rig.tool->session());
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("Cafe\u0301"));
    QApplication::sendEvent(rig.textView(), &commit);
    rig.key(Qt::Key_Return, Qt::ControlModifier);
    rig.settle();
    ASSERT_EQ(rig.texts().size(), 1u);
    EXPECT_EQ(rig.texts()[0].second.text, "Caf\u00e9");
}

TEST(TextTool, OnceCommittingBeganKeysDoNothing)
{
    TextCanvasRig rig;
    rig.click({100, 100});
    rig.type("Kept");
    const std::shared_ptr<TextEditSession> session = rig.tool->session();
    session->beginCommit();
    int requests = 0;
    session->onRequestCommit = [&] { ++requests; };
    session->onRequestCancel = [&] { ++requests; };
    QTest::keyClick(session->editor().textView(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(session->editor().textView(), Qt::Key_Escape);
    QTest::keyClicks(session->editor().textView(), "x");
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(session->editor().textView()->string(), "Kept");
    EXPECT_TRUE(session->overlayItems().empty());
    rig.tool->commitSession(rig.context());
}

TEST(TextTool, AClickDuringASessionOnlyCommitsIt)
{
    TextCanvasRig rig;
    rig.click({100, 100});
    rig.type("One");
    rig.click({300, 200});
    EXPECT_FALSE(rig.tool->session());
    rig.settle();
    ASSERT_EQ(rig.texts().size(), 1u);
    EXPECT_EQ(rig.texts()[0].second.text, "One");
}

TEST(TextTool, AClickOnALayerWhoseCommitRunsEditsTheNewText)
{
    const core::LayerNode layer = textToolLayer(textToolModel("Old", {100, 100}), "Old");
    TextCanvasRig rig({layer});
    rig.click({105, 95});
    ASSERT_TRUE(rig.tool->session());
    EXPECT_EQ(rig.textView()->string(), "Old");
    rig.key(Qt::Key_End);
    rig.type(" and new");
    rig.tool->commitSession(rig.context());
    EXPECT_TRUE(rig.tool->isSettling(layer.id));
    rig.click({105, 95});
    ASSERT_TRUE(rig.tool->session());
    EXPECT_EQ(rig.textView()->string(), "Old and new");
    rig.tool->cancel(rig.context());
    rig.settle();
    EXPECT_EQ(rig.texts()[0].second.text, "Old and new");
    EXPECT_EQ(rig.session->history().entries().back().title, "Edit Text");
}

TEST(TextTool, ReturnOnTheCanvas)
{
    // A visible text layer active: all its text selected.
    const core::LayerNode layer = textToolLayer(textToolModel("Active", {100, 100}), "Active");
    {
        TextCanvasRig rig({layer});
        rig.session->state();
        core::DocumentState state = rig.session->state();
        ASSERT_TRUE(state.findNode(layer.id));
        rig.tool->commit(rig.context()); // the background is active: a new text
        ASSERT_TRUE(rig.tool->session());
        EXPECT_EQ(rig.textView()->string(), "");
        const core::RectF visible = rig.controller->viewport().visibleDocumentRect();
        const double x0 = std::max(visible.minX(), 0.0), x1 = std::min(visible.maxX(), 400.0);
        const double y0 = std::max(visible.minY(), 0.0), y1 = std::min(visible.maxY(), 300.0);
        EXPECT_EQ(rig.tool->session()->editor().model().transform.tx, std::round((x0 + x1) / 2));
        EXPECT_EQ(rig.tool->session()->editor().model().transform.ty, std::round((y0 + y1) / 2));
        rig.tool->cancel(rig.context());
    }
    core::LayerNode top = layer;
    TextCanvasRig rig({top});
    rig.click({105, 95});
    rig.tool->cancel(rig.context());
    // Make the text layer active through a committed selection of it.
    core::runSync(rig.session->perform(core::LocalizedString("", "", "Select"), std::nullopt, core::HistoryKind::edit,
                                       0, nullptr, [id = layer.id](core::DocumentState& s, core::EditContext&) {
                                           s.setActiveLayer(id);
                                           return core::Task<void>([]() -> core::Task<void> { co_return; }());
                                       }));
    rig.tool->commit(rig.context());
    ASSERT_TRUE(rig.tool->session());
    EXPECT_EQ(rig.textView()->selectionStart(), 0);
    EXPECT_EQ(rig.textView()->selectionEnd(), 6);
    rig.tool->cancel(rig.context());
}

// ------------------------------------------------------------ the editor

TEST(TextEditor, RotatedAndScaledLayerGivesARotatedFrameOverTheBox)
{
    TextLayerModel model = textToolModel("Turn", {0, 0});
    const double angle = 30 * std::numbers::pi / 180;
    model.transform = {2 * std::cos(angle), 2 * std::sin(angle), -2 * std::sin(angle), 2 * std::cos(angle), 50, 60};
    TextEditorController editor(model);
    const TavrinTextView::Frame frame = editor.textView()->frame();
    EXPECT_NEAR(frame.rotationDegrees, 30, 1e-9);
    EXPECT_NEAR(frame.size.width, 2 * editor.geometry().box.width, 1e-9);
    EXPECT_NEAR(frame.size.height, 2 * editor.geometry().box.height, 1e-9);
    EXPECT_EQ(editor.textView()->boundsSize(), (core::SizeF{editor.geometry().box.width, editor.geometry().box.height}));

    model.transform = {0, 0, 0, 1, 5, 5};
    TextEditorController flat(model);
    EXPECT_EQ(flat.textView()->frame().rotationDegrees, 0);
    EXPECT_EQ(flat.textView()->frame().size.width, flat.geometry().box.width);
}

TEST(TextEditor, TypingPastTheHostReshowsItOnceKeepingSelectionAndFocus)
{
    TextCanvasRig rig;
    rig.view->activateWindow();
    rig.click({390, 150});
    TavrinTextView* view = rig.textView();
    view->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), view) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    const core::RectF host = rig.tool->session()->editor().host()->documentRect;
    rig.type(QString(40, u'W'));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.tool->session()->editor().reshowCount(), 1);
    EXPECT_GT(rig.tool->session()->editor().host()->documentRect.width, host.width);
    EXPECT_EQ(view->selectionStart(), 40);
    EXPECT_EQ(QApplication::focusWidget(), view);
    rig.tool->cancel(rig.context());
}

TEST(TextEditor, UndoWhileTypingChangesTheTextOnly)
{
    TextCanvasRig rig;
    const std::size_t before = rig.entries();
    rig.click({100, 100});
    rig.type("ab");
    rig.key(Qt::Key_Return);
    rig.type("c");
    QUndoStack* stack = rig.textView()->undoStack();
    ASSERT_TRUE(stack->canUndo());
    stack->undo();
    EXPECT_EQ(rig.textView()->string(), "ab\n");
    stack->undo();
    stack->undo();
    EXPECT_EQ(rig.textView()->string(), "");
    stack->redo();
    EXPECT_EQ(rig.textView()->string(), "ab");
    rig.settle();
    EXPECT_EQ(rig.entries(), before);
    rig.tool->cancel(rig.context());
}

TEST(TextEditor, OverflowShowsThePlusMark)
{
    TextCanvasRig rig;
    rig.drag({50, 50}, {150, 90});
    EXPECT_EQ(rig.tool->overlay(rig.context()).size(), 1u);
    rig.type("many words that cannot fit into so small a box at all");
    EXPECT_EQ(rig.tool->overlay(rig.context()).size(), 2u);
    rig.tool->cancel(rig.context());
}

// ------------------------------------------------------------ options during a session

TEST(TextTool, SizeChangesDuringASessionResizeTheWholeText)
{
    TextCanvasRig rig;
    rig.click({100, 100});
    rig.type("Big");
    rig.tool->options()->setSizePt(96);
    EXPECT_EQ(rig.tool->session()->editor().model().size, 96);
    EXPECT_EQ(rig.tool->session()->live().model().size, 96);
    EXPECT_EQ(rig.textView()->string(), "Big");
    EXPECT_FALSE(rig.settings.get(TextToolOptions::storageKey()).record);
    rig.tool->cancel(rig.context());
}

TEST(TextTool, TheTextColourFollowsTheForegroundColour)
{
    TextCanvasRig rig;
    const core::RGBAColor red(1, 0, 0, 1), blue(0, 0, 1, 1), green(0, 1, 0, 1);
    rig.tool->options()->setColor(green);
    rig.colors.setForeground(red);
    rig.tool->deactivate(rig.context());
    rig.tool->activate(rig.context());
    EXPECT_EQ(rig.tool->options()->color.peek(), red);

    const auto groups = rig.tool->optionsGroups(rig.context());
    std::unique_ptr<QWidget> well(std::any_cast<std::function<QWidget*()>>(groups[4].view.state)());
    int changes = 0;
    const auto onChange = rig.tool->options()->onChange;
    rig.tool->options()->onChange = [&] { ++changes; };
    rig.colors.setForeground(blue);
    EXPECT_EQ(rig.tool->options()->color.peek(), blue);
    EXPECT_EQ(changes, 0);
    rig.tool->options()->onChange = onChange;
    rig.click({100, 100});
    rig.colors.setForeground(green);
    EXPECT_EQ(rig.tool->options()->color.peek(), blue);
    rig.tool->cancel(rig.context());
}

TEST(TextOptionsBar, TenGroupsAndSessionButtonsOnlyDuringASession)
{
    TextCanvasRig rig;
    const auto groups = rig.tool->optionsGroups(rig.context());
    const std::vector<std::pair<std::string, std::int64_t>> expected{
        {"text.font", 20},     {"text.face", 19},    {"text.size", 15},        {"text.alignment", 10},
        {"text.color", 12},    {"text.antiAlias", 2}, {"text.leading", 1},      {"text.leadingAuto", 1},
        {"text.tracking", 0},  {"text.session", 30}};
    ASSERT_EQ(groups.size(), expected.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].id, expected[i].first);
        EXPECT_EQ(groups[i].priority, expected[i].second);
    }
    std::unique_ptr<QWidget> made(std::any_cast<std::function<QWidget*()>>(groups[9].view.state)());
    auto* sessionGroup = dynamic_cast<TextOptionsGroupView*>(made.get());
    ASSERT_TRUE(sessionGroup);
    made->show();
    EXPECT_FALSE(sessionGroup->confirmButton()->isVisible());
    EXPECT_TRUE(sessionGroup->resetButton()->isVisible());
    rig.click({100, 100});
    EXPECT_TRUE(sessionGroup->confirmButton()->isVisible());
    EXPECT_TRUE(sessionGroup->discardButton()->isVisible());
    rig.type("Via bar");
    sessionGroup->confirmButton()->click();
    EXPECT_FALSE(rig.tool->session());
    EXPECT_FALSE(sessionGroup->confirmButton()->isVisible());
    rig.settle();
    EXPECT_EQ(rig.texts().size(), 1u);
}

TEST(TextEditSession, RegistersItsLayerWhileEditingAndEndsOnce)
{
    TextCanvasRig rig;
    rig.click({100, 100});
    const std::shared_ptr<TextEditSession> session = rig.tool->session();
    const core::LayerID layer = session->live().layerID();
    EXPECT_EQ(ActiveContentEditing::shared().layers.peek().at(layer), 1);
    int ends = 0;
    session->onEnd = [&] { ++ends; };
    session->end();
    session->end();
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(ActiveContentEditing::shared().layers.peek().count(layer));

    // A session begun after its canvas went shows nothing and registers nothing.
    auto gone = std::make_shared<ToolContextRef>();
    gone->context = &rig.context();
    const std::shared_ptr<TextEditSession> late =
        TextEditSession::make(gone, textToolModel("", {10, 10}), std::nullopt, std::nullopt, nullptr);
    gone->context = nullptr;
    late->begin(std::nullopt, false);
    EXPECT_FALSE(ActiveContentEditing::shared().layers.peek().count(late->live().layerID()));
    EXPECT_FALSE(late->editor().isShown());
    late->discard();
    rig.tool->cancel(rig.context());
}
