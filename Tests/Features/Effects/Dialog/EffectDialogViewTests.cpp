// The effect dialog as the user meets it: its view, the editor contexts it
// gives the effect's editor, and the presenter that opens it as a panel of a
// document window, one per document.
#include "Features/Effects/Dialog/DialogContexts.h"
#include "Features/Effects/Dialog/EffectDialogView.h"
#include "Features/Effects/Dialog/EffectDialogs/EffectDialogs.h"
#include "Features/Effects/Editors/EffectSlider.h"
#include "Features/Effects/Dialog/DialogTestSupport.h"
#include "Core/Storage/PixelExport.h"

#include <QCoroTimer>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavrin::effects {
namespace {

using namespace dialogtests;

void pressAlt(bool down)
{
    QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Alt,
                    down ? Qt::NoModifier : Qt::AltModifier);
    QApplication::sendEvent(qApp, &event);
}

// A document window with its context: panels are dialogs of the window,
// messages and announcements are kept.
class TestWindowContext final : public core::PanelContext,
                                public core::EditorContext,
                                public std::enable_shared_from_this<TestWindowContext> {
public:
    explicit TestWindowContext(std::shared_ptr<core::DocumentSession> session) : session_(std::move(session))
    {
        window = std::make_unique<QWidget>();
        window->resize(300, 200);
        window->show();
    }

    std::unique_ptr<QWidget> window;
    QPointer<QDialog> panel;
    std::vector<std::string> huds, announcements;
    int panelsPresented = 0;
    /// Picks wait for this to be set, then answer it.
    std::optional<core::RGBAColor> pickAnswer;
    bool pickDone = false;

    core::DocumentEditing* document() override { return session_.get(); }
    core::FeatureRegistry& registry() override { throw std::logic_error("no registry"); }
    core::ColorState& colors() override { throw std::logic_error("no colours"); }
    core::ViewportModel* viewport() override { return nullptr; }
    core::SettingsStore& settings() override { throw std::logic_error("no settings"); }
    core::JobCenter& jobs() override { throw std::logic_error("no jobs"); }
    core::DocumentOpening& documents() override { throw std::logic_error("no documents"); }
    void presentSheet(const core::ViewRequest&) override {}
    std::shared_ptr<core::PanelWindowHandle> presentPanel(const std::string& id, const core::LocalizedString&,
                                                          const core::ViewRequest& content) override
    {
        EXPECT_EQ(id, "effects.dialog");
        ++panelsPresented;
        auto* dialog = new QDialog(window.get(), Qt::Tool);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(dialog);
        if (const auto* build = std::any_cast<std::function<QWidget*()>>(&content.state))
            layout->addWidget((*build)());
        dialog->show();
        panel = dialog;
        QPointer<QDialog> guarded(dialog);
        return std::make_shared<core::PanelWindowHandle>([guarded] {
            if (guarded) guarded->close();
        });
    }
    void presentWindow(const std::string&, const core::LocalizedString&, const core::ViewRequest&) override {}
    void showHUD(const core::LocalizedString& text) override { huds.push_back(text.resolved()); }
    void announce(const std::string& text) override { announcements.push_back(text); }
    void setPreview(const std::optional<core::LayerPreview>&, const core::LayerID&) override {}
    void openSettings(const std::optional<std::string>&) override {}
    void activateTool(const std::string&) override {}
    core::Task<void> perform(std::string) override { co_return; }
    core::CursorModel& cursor() override { throw std::logic_error("no cursor"); }
    core::HistoryModel* history() override { return nullptr; }
    std::shared_ptr<core::EditorContext> editorContext() override { return shared_from_this(); }

    core::Task<std::optional<core::Histogram>> histogram(const core::CompositeSource&) override
    {
        co_return std::nullopt;
    }
    core::Task<std::optional<core::RGBAColor>> pickColorFromCanvas() override
    {
        while (!pickDone) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return pickAnswer;
    }

private:
    std::shared_ptr<core::DocumentSession> session_;
};

// A one-slider editor of the Tone record.
QWidget* toneEditor(ParameterBinding<Tone> binding, std::shared_ptr<core::EditorContext>)
{
    auto* grid = new EffectGrid;
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setObjectName("amount");
    slider->setValue(int(binding.get().amount * 100));
    QObject::connect(slider, &QSlider::valueChanged, slider, [binding](int v) { binding.set(Tone{v / 100.0}); });
    grid->addRow("Amount", slider);
    return grid;
}

struct ViewFixture : ::testing::Test {
    std::shared_ptr<RenderControl> control = std::make_shared<RenderControl>();
    std::shared_ptr<core::DocumentSession> session = twoLayerSession();
    std::shared_ptr<TestWindowContext> context = std::make_shared<TestWindowContext>(session);

    ~ViewFixture() override { EffectDialogTracker::open().clear(); }

    std::shared_ptr<EffectDialogModel<Tone>> present(std::function<void(const Tone&)> onApplied = {},
                                                     std::shared_ptr<TestWindowContext> in = nullptr)
    {
        return EffectDialogs::present<Tone>(toneOperation(control), Tone{0.4}, Tone{0}, in ? *in : *context,
                                            std::string("effects.adjust.tone"), toneEditor, std::move(onApplied));
    }
    EffectDialogView* view() const { return context->panel ? context->panel->findChild<EffectDialogView*>() : nullptr; }
};

TEST_F(ViewFixture, AltClickOnCancelResetsAndAltEscapeCancels)
{
    auto model = present();
    ASSERT_TRUE(model && view());
    EffectDialogView* v = view();
    EXPECT_EQ(v->cancelButton()->text(), "Cancel");
    pressAlt(true);
    EXPECT_TRUE(v->option().isOptionDown());
    EXPECT_EQ(v->cancelButton()->text(), "Reset");
    QTest::mouseClick(v->cancelButton(), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(model->parameters(), Tone{0});
    EXPECT_FALSE(model->isFinished());
    pressAlt(false);
    EXPECT_EQ(v->cancelButton()->text(), "Cancel");
    pressAlt(true);
    context->panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(context->panel));
    QTest::keyClick(context->panel, Qt::Key_Escape, Qt::AltModifier);
    EXPECT_TRUE(model->isFinished());
    pressAlt(false);
}

TEST_F(ViewFixture, TheBusyIndicatorShowsOnlyOnceARenderHasLastedAThirdOfASecond)
{
    auto model = present();
    ASSERT_TRUE(spinUntil([&] { return control->renders > 0 && !model->isRendering(); }));
    EffectDialogView* v = view();
    control->delayMilliseconds = 200;
    model->setParameters(Tone{0.6});
    ASSERT_TRUE(spinUntil([&] { return model->isRendering(); }));
    bool everShown = false;
    spinUntil([&] {
        everShown = everShown || v->showsBusy();
        return !model->isRendering();
    });
    EXPECT_FALSE(everShown);
    control->delayMilliseconds = 1000;
    model->setParameters(Tone{0.7});
    ASSERT_TRUE(spinUntil([&] { return model->isRendering(); }));
    spinFor(200);
    EXPECT_FALSE(v->showsBusy());
    spinFor(250);
    EXPECT_TRUE(v->showsBusy());
    EXPECT_TRUE(v->busyIndicator()->isVisibleTo(v));
    ASSERT_TRUE(spinUntil([&] { return !model->isRendering(); }));
    EXPECT_FALSE(v->showsBusy());
}

TEST_F(ViewFixture, ProblemsReplaceTheEditorWithTheirTextAndTheirWaysOut)
{
    struct Case {
        const char* name;
        core::LayerLocks locks;
        bool visible;
        const char* text;
        bool rasterize;
    };
    for (const Case& c : {Case{"locked", core::LayerLocks::pixels, true,
                               "This layer is locked. Unlock it to edit its pixels.", false},
                          Case{"hidden", {}, false, "This layer is hidden. Show it to apply the adjustment.", false}}) {
        SCOPED_TRACE(c.name);
        edit(session, [&](core::DocumentState& s) {
            changeActive(s, [&](core::LayerNode& n) {
                n.locks = c.locks;
                n.isVisible = c.visible;
            });
        });
        auto model = present();
        ASSERT_TRUE(model);
        EffectDialogView* v = view();
        EXPECT_FALSE(v->editingLayout()->isVisibleTo(v));
        EXPECT_TRUE(v->problemLayout()->isVisibleTo(v));
        EXPECT_EQ(v->problemLabel()->text().toStdString(), c.text);
        EXPECT_TRUE(v->problemCancelButton()->isVisibleTo(v));
        EXPECT_EQ(v->rasterizeButton()->isVisibleTo(v), c.rasterize);
        context->panel->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(context->panel));
        const auto entries = session->history().entries().size();
        QTest::keyClick(context->panel, Qt::Key_Return);
        spinFor(30);
        EXPECT_FALSE(model->isFinished());  // Return does nothing
        EXPECT_EQ(session->history().entries().size(), entries);
        // Fixing the layer brings the editor back.
        edit(session, [](core::DocumentState& s) {
            changeActive(s, [](core::LayerNode& n) {
                n.locks = {};
                n.isVisible = true;
            });
        });
        spinFor(40);
        EXPECT_TRUE(v->editingLayout()->isVisibleTo(v));
        model->cancel();
        spinFor(20);
    }
}

TEST(EffectDialogView, ATextLayerOffersRasterizeAndReturnRasterizesIt)
{
    auto registry = std::make_shared<core::FeatureRegistry>();
    core::ExamplePackage::registerIn(*registry);
    core::LayerNode shape(core::LayerID::make(), "shape",
                          core::LayerKind::content(core::OpaqueContent::encoding(
                              "example.shape", 1, core::ExampleShapeContent::Model{{2, 2, 8, 8}, {1, 0, 0, 1}})));
    core::DocumentState state = core::tests::document({32, 32}, {shape});
    state.activeLayerID = shape.id;
    auto session = core::tests::makeSession(std::move(state), registry);
    auto context = std::make_shared<TestWindowContext>(session);
    auto model = EffectDialogs::present<Tone>(toneOperation(std::make_shared<RenderControl>()), Tone{0.5}, Tone{0},
                                              *context, std::nullopt, toneEditor);
    ASSERT_TRUE(model);
    EffectDialogView* v = context->panel->findChild<EffectDialogView*>();
    EXPECT_EQ(v->problemLabel()->text(), "Text and shape layers must be rasterized first.");
    EXPECT_TRUE(v->rasterizeButton()->isVisibleTo(v));
    context->panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(context->panel));
    QTest::keyClick(context->panel, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return session->history().entries().size() == 2 && model->session(); }));
    EXPECT_EQ(session->history().entries()[1].title, "Rasterize Layer");
    EXPECT_TRUE(v->editingLayout()->isVisibleTo(v));
    model->cancel();
    EffectDialogTracker::open().clear();
}

TEST_F(ViewFixture, ClosingTheDocumentWindowCancelsAndLeavesNothingBehind)
{
    int applied = 0;
    std::weak_ptr<EffectDialogModel<Tone>> weak = present([&](const Tone&) { ++applied; });
    ASSERT_FALSE(weak.expired());
    ASSERT_TRUE(spinUntil([&] { return !session->previews().empty(); }));
    EXPECT_TRUE(EffectDialogTracker::open().contains(session->id()));
    context->window->close();
    spinFor(30);
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(EffectDialogTracker::open().contains(session->id()));
    EXPECT_TRUE(session->previews().empty());
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(session->history().entries().size(), 1u);
}

TEST_F(ViewFixture, OneDialogPerDocumentAndOkAddsOneEntryAndClosesThePanel)
{
    std::optional<Tone> applied;
    auto first = present([&](const Tone& t) { applied = t; });
    ASSERT_TRUE(first);
    EXPECT_EQ(EffectDialogTracker::open().at(session->id()), "effects.tone");
    EXPECT_FALSE(EffectDialogs::canRun(*context));
    EXPECT_FALSE(present());
    EXPECT_EQ(context->panelsPresented, 1);

    auto otherSession = twoLayerSession();
    auto otherContext = std::make_shared<TestWindowContext>(otherSession);
    EXPECT_TRUE(present({}, otherContext));
    EXPECT_EQ(EffectDialogTracker::open().size(), 2u);

    auto* slider = view()->findChild<QSlider*>("amount");
    ASSERT_TRUE(slider);
    slider->setValue(80);
    EXPECT_EQ(first->parameters(), Tone{0.8});
    std::weak_ptr<EffectDialogModel<Tone>> weak = first;
    first.reset();
    QTest::mouseClick(view()->okButton(), Qt::LeftButton);
    EXPECT_EQ(applied, Tone{0.8});
    EXPECT_FALSE(EffectDialogTracker::open().contains(session->id()));
    ASSERT_TRUE(spinUntil([&] { return !context->panel && !session->isBlockedByJob(); }));
    spinFor(30);
    EXPECT_TRUE(weak.expired());
    ASSERT_EQ(session->history().entries().size(), 2u);
    EXPECT_EQ(session->history().entries()[1].title, "Tone");
    ASSERT_TRUE(session->history().entries()[1].command);
    EXPECT_EQ(session->history().entries()[1].command->commandID, "effects.adjust.tone");
    EXPECT_TRUE(context->huds.empty());
    EXPECT_TRUE(EffectDialogs::canRun(*context));
}

TEST_F(ViewFixture, AFailedApplyIsShownAndAnnouncedOnceACancelledOneNot)
{
    auto model = present({}, nullptr);
    control->fails = true;
    ASSERT_TRUE(model->confirm());
    ASSERT_TRUE(spinUntil([&] { return !context->huds.empty() && !session->isBlockedByJob(); }));
    spinFor(40);
    const std::string expected = "Tone could not be applied. The tone broke.";
    EXPECT_EQ(context->huds, std::vector<std::string>{expected});
    EXPECT_EQ(context->announcements, std::vector<std::string>{expected});

    context->huds.clear();
    context->announcements.clear();
    control->fails = false;
    control->delayMilliseconds = 300;
    auto second = present();
    ASSERT_TRUE(second);
    const auto job = second->confirm();
    ASSERT_TRUE(job);
    job->cancel();
    ASSERT_TRUE(spinUntil([&] { return job->isFinished() && !session->isBlockedByJob(); }));
    spinFor(40);
    EXPECT_TRUE(context->huds.empty());
    EXPECT_TRUE(context->announcements.empty());
}

// ------------------------------------------------------------ contexts

TEST(DocumentEditorContext, HistogramsAreMeasuredWithTheLongerSideAtMost1024Pixels)
{
    struct Case {
        core::PixelSize canvas;
        double scale;
    };
    for (const Case& c : {Case{{4000, 3000}, 0.256}, Case{{800, 600}, 1}, Case{{1024, 100}, 1}, Case{{0, 0}, 1}})
        EXPECT_DOUBLE_EQ(DocumentEditorContext::histogramScale(c.canvas), c.scale)
            << c.canvas.width << " x " << c.canvas.height;
    DocumentEditorContext gone{std::weak_ptr<core::DocumentSession>()};
    EXPECT_FALSE(gone.document());
    EXPECT_FALSE(core::runSync(gone.pickColorFromCanvas()));
}

TEST_F(ViewFixture, APickInADialogHidesThePreviewAndRestoresItUnlessTheDialogFinished)
{
    struct Case {
        const char* name;
        bool previewOn;
        bool finishDuringPick;
        bool previewAfter;
    };
    for (const Case& c : {Case{"on", true, false, true}, Case{"off", false, false, false},
                          Case{"finished meanwhile", true, true, false}}) {
        SCOPED_TRACE(c.name);
        auto model = EffectDialogModel<Tone>::make(session, toneOperation(control), Tone{0.3}, Tone{0});
        model->setPreviewEnabled(c.previewOn);
        DialogEditorContext dialogContext(context, model);
        context->pickDone = false;
        context->pickAnswer = core::RGBAColor{0.1f, 0.2f, 0.3f, 1};
        std::optional<core::RGBAColor> picked;
        bool done = false;
        core::startOnMain([](DialogEditorContext& d, std::optional<core::RGBAColor>& out, bool& finished) -> core::Task<void> {
            out = co_await d.pickColorFromCanvas();
            finished = true;
        }(dialogContext, picked, done));
        spinFor(30);
        EXPECT_FALSE(model->isPreviewEnabled());
        if (model->session()) {
            EXPECT_FALSE(model->session()->isPreviewEnabled());
        }
        if (c.finishDuringPick) model->cancel();
        context->pickDone = true;
        ASSERT_TRUE(spinUntil([&] { return done; }));
        EXPECT_EQ(picked, context->pickAnswer);
        EXPECT_EQ(model->isPreviewEnabled(), c.previewAfter);
        model->cancel();
    }
}

} // namespace
} // namespace tavrin::effects
