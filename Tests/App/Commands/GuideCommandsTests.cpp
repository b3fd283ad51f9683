// The View menu's switches and the guide commands, the new-guide sheet's
// units and limits, and the sheet answering exactly once.
#include "App/CommandTestSupport.h"
#include "App/Commands/GuideCommands.h"
#include "App/Windows/NewGuideDialog.h"
#include "Core/Actions/GuideEditing.h"
#include "Core/Actions/SessionTransactions.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "UI/Widgets/NumberField.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::tests::TestCommandContext;
namespace settings = tavrin::core::CoreSettings;

namespace {

struct Guides : ::testing::Test {
    void SetUp() override
    {
        app::GuideCommands::registerIn(registry);
        core::DocumentState state = core::tests::document({1000, 500}, {core::tests::pixelLayer("Background")});
        session = core::tests::makeSession(state);
        context = std::make_unique<TestCommandContext>(registry, session);
    }

    bool checked(const char* id) { return registry.command(id)->state(*context).isChecked; }
    bool enabled(const char* id) { return registry.isEnabled(id, *context); }
    std::exception_ptr run(const char* id, std::function<void()> meanwhile = {})
    {
        return tavrin::tests::runCommand(registry, id, *context, std::move(meanwhile));
    }

    core::FeatureRegistry registry;
    std::shared_ptr<core::DocumentSession> session;
    std::unique_ptr<TestCommandContext> context;
};

struct SwitchCase {
    const char* name;
    const char* command;
    bool extras, guides, snap;
    core::SnapTargets targets;
    bool checkedBefore;
    bool extrasAfter, guidesAfter, snapAfter;
    core::SnapTargets targetsAfter;
};

} // namespace

TEST_F(Guides, SwitchesFollowTheirSettingsAndTheirParents)
{
    using T = core::SnapTargets;
    const std::vector<SwitchCase> cases = {
        // Choosing an item while Extras are hidden shows Extras and keeps the item on.
        {"guides under hidden extras", "core.showGuides", false, true, true, T::all(), false, true, true, true, T::all()},
        {"guides under shown extras", "core.showGuides", true, true, true, T::all(), true, true, false, true, T::all()},
        {"extras", "core.extras", true, true, true, T::all(), true, false, true, true, T::all()},
        // A target chosen while snapping is off turns snapping on and stays in the set.
        {"grid with snapping off", "core.snapToGrid", true, true, false, T::all(), false, true, true, true, T::all()},
        // The last target removed leaves snapping on with an empty set.
        {"the only target", "core.snapToGuides", true, true, true, T::guides(), true, true, true, true, T::none()},
        {"a missing target", "core.snapToLayers", true, true, true, T::guides(), false, true, true, true,
         T{T::guides().rawValue | T::layers().rawValue}},
        {"snap", "core.snap", true, true, true, T::all(), true, true, true, false, T::all()},
    };
    core::SettingsStore& store = context->settingsStore;
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        store.set(settings::showExtras, c.extras);
        store.set(settings::showGuides, c.guides);
        store.set(settings::snapEnabled, c.snap);
        store.set(settings::snapTargets, c.targets);
        EXPECT_TRUE(enabled(c.command));
        EXPECT_EQ(checked(c.command), c.checkedBefore);
        ASSERT_EQ(run(c.command), nullptr);
        EXPECT_EQ(store.get(settings::showExtras), c.extrasAfter);
        EXPECT_EQ(store.get(settings::showGuides), c.guidesAfter);
        EXPECT_EQ(store.get(settings::snapEnabled), c.snapAfter);
        EXPECT_EQ(store.get(settings::snapTargets), c.targetsAfter);
    }
    // Snapping on with no target: Snap checked, every target unchecked.
    store.set(settings::snapEnabled, true);
    store.set(settings::snapTargets, T::none());
    EXPECT_TRUE(checked("core.snap"));
    for (const char* id : {"core.snapToGuides", "core.snapToGrid", "core.snapToLayers", "core.snapToDocumentBounds"})
        EXPECT_FALSE(checked(id)) << id;
}

TEST_F(Guides, WithoutADocumentEveryItemIsDisabled)
{
    TestCommandContext empty(registry);
    for (const auto& [id, command] : registry.commands()) EXPECT_FALSE(registry.isEnabled(id, empty)) << id;
    EXPECT_FALSE(registry.command("core.lockGuides")->state(empty).isChecked);
}

TEST_F(Guides, LockedGuidesDisableNewAndClearAndUnlockAsOneStep)
{
    EXPECT_FALSE(enabled("core.clearGuides")); // no guides yet
    core::SessionTransactions transactions(session);
    core::runSync(core::GuideEditing::addGuide(transactions, core::GuideAxis::vertical, 10));
    core::runSync(core::GuideEditing::setGuidesLocked(transactions, true));
    const std::size_t steps = session->history().entries().size();

    EXPECT_FALSE(enabled("core.newGuide"));
    EXPECT_FALSE(enabled("core.clearGuides"));
    EXPECT_TRUE(enabled("core.lockGuides"));
    EXPECT_TRUE(checked("core.lockGuides"));
    ASSERT_EQ(run("core.lockGuides"), nullptr);
    EXPECT_FALSE(session->state().guidesLocked);
    ASSERT_EQ(session->history().entries().size(), steps + 1);
    const auto& step = session->history().entries().back();
    EXPECT_EQ(step.title, "Unlock Guides");
    ASSERT_NE(step.command, nullptr);
    EXPECT_EQ(step.command->commandID, "core.lockGuides");
    ASSERT_TRUE(step.command->decode<core::RecordedGuideLock>().has_value());
    EXPECT_FALSE(step.command->decode<core::RecordedGuideLock>()->locked);

    EXPECT_TRUE(enabled("core.clearGuides"));
    ASSERT_EQ(run("core.clearGuides"), nullptr);
    EXPECT_TRUE(session->state().guides.empty());
}

TEST_F(Guides, NewGuideInPercentLandsInPixelsAndIsAnnouncedInPercent)
{
    context->settingsStore.set(settings::rulerUnit, core::RulerUnit::percent);
    ASSERT_TRUE(enabled("core.newGuide"));
    const std::exception_ptr error = run("core.newGuide", [this] {
        auto* sheet = context->openSheet<app::NewGuideSheet>();
        ASSERT_NE(sheet, nullptr);
        sheet->axisButton(core::GuideAxis::vertical)->click();
        QLineEdit* field = sheet->positionField()->lineEdit();
        field->clear();
        QTest::keyClicks(field, QStringLiteral("50"));
        sheet->okButton()->click();
    });
    ASSERT_EQ(error, nullptr);
    ASSERT_EQ(session->state().guides.size(), 1u);
    EXPECT_EQ(session->state().guides[0].axis, core::GuideAxis::vertical);
    EXPECT_DOUBLE_EQ(session->state().guides[0].position, 500);
    ASSERT_EQ(context->announcements.size(), 1u);
    EXPECT_NE(context->announcements[0].find('%'), std::string::npos) << context->announcements[0];
    // The sheet closed itself.
    core::tests::spinUntil([this] { return context->openSheet<app::NewGuideSheet>() == nullptr; });
    EXPECT_EQ(context->openSheet<app::NewGuideSheet>(), nullptr);
}

TEST_F(Guides, EscapeCancelAndClosingTheSheetAddNothing)
{
    const std::vector<std::pair<const char*, std::function<void(app::NewGuideSheet&)>>> ways = {
        {"escape", [](app::NewGuideSheet& sheet) { QTest::keyClick(sheet.positionField()->lineEdit(), Qt::Key_Escape); }},
        {"cancel", [](app::NewGuideSheet& sheet) { sheet.cancelButton()->click(); }},
        {"closed", [](app::NewGuideSheet& sheet) { sheet.window()->close(); }},
    };
    for (const auto& [name, answer] : ways) {
        SCOPED_TRACE(name);
        const std::exception_ptr error = run("core.newGuide", [this, answer] {
            auto* sheet = context->openSheet<app::NewGuideSheet>();
            ASSERT_NE(sheet, nullptr);
            answer(*sheet);
        });
        EXPECT_EQ(error, nullptr);
    }
    EXPECT_TRUE(session->state().guides.empty());
    EXPECT_EQ(session->history().entries().size(), 1u);
    EXPECT_TRUE(context->announcements.empty());
}

TEST_F(Guides, ConfirmingWithoutTypingGivesAHorizontalGuideAtZero)
{
    ASSERT_EQ(run("core.newGuide", [this] { context->openSheet<app::NewGuideSheet>()->okButton()->click(); }), nullptr);
    ASSERT_EQ(session->state().guides.size(), 1u);
    EXPECT_EQ(session->state().guides[0].axis, core::GuideAxis::horizontal);
    EXPECT_EQ(session->state().guides[0].position, 0);
}

TEST(NewGuideSheetUnits, LimitsAndConversionsFollowUnitResolutionAndAxis)
{
    using core::GuideAxis;
    using core::RulerUnit;
    struct Case {
        const char* name;
        RulerUnit unit;
        core::PixelSize size;
        double dpi;
        GuideAxis axis;
        double limit;
        double value;
        double pixels;
    };
    const std::vector<Case> cases = {
        {"pixels", RulerUnit::pixels, {1000, 500}, 72, GuideAxis::horizontal, 100000, -250, -250},
        {"percent of the width", RulerUnit::percent, {1000, 500}, 72, GuideAxis::vertical, 10000, 50, 500},
        {"percent of the height", RulerUnit::percent, {1000, 500}, 72, GuideAxis::horizontal, 20000, 50, 250},
        {"centimetres at 300 dpi", RulerUnit::centimeters, {1000, 500}, 300, GuideAxis::vertical, 100000 * 2.54 / 300,
         2.54, 300},
        {"inches without a resolution", RulerUnit::inches, {1000, 500}, 0, GuideAxis::vertical, 100000.0 / 72, 1, 72},
        {"inches at a huge resolution", RulerUnit::inches, {1000, 500}, 100000, GuideAxis::vertical, 1, 1, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const core::CanvasInfo canvas(c.size, core::ColorProfile::sRGB(), c.dpi);
        EXPECT_NEAR(app::NewGuideSheet::limit(c.unit, canvas, c.axis), c.limit, 1e-6);
        EXPECT_NEAR(app::NewGuideSheet::pixels(c.unit, canvas, c.axis, c.value), c.pixels, 1e-6);
    }
}

TEST(NewGuideSheetField, TheRangeFollowsTheAxisWithPercent)
{
    auto reply = std::make_shared<app::GuideDialogReply>();
    const core::CanvasInfo canvas({1000, 500}, core::ColorProfile::sRGB(), 72);
    app::NewGuideSheet sheet(reply, core::RulerUnit::percent, canvas);
    EXPECT_EQ(sheet.positionField()->range().upper, 20000);
    sheet.setAxis(core::GuideAxis::vertical);
    EXPECT_EQ(sheet.positionField()->range().upper, 10000);
    EXPECT_EQ(sheet.positionField()->range().lower, -10000);
}

TEST(SheetReplies, TheFirstAnswerWinsAndARepliesReleaseAnswersNone)
{
    struct Outcome {
        int resumed = 0;
        std::optional<std::optional<app::NewGuideSpec>> answer;
    };
    const auto waitFor = [](app::GuideDialogReply::Awaiter awaiter, Outcome* out) -> core::Task<void> {
        out->answer = co_await awaiter;
        ++out->resumed;
    };
    {
        Outcome outcome;
        auto reply = std::make_shared<app::GuideDialogReply>();
        core::startOnMain(waitFor(reply->answer(), &outcome));
        core::tests::spinFor(5);
        reply->send(app::NewGuideSpec{core::GuideAxis::vertical, 12});
        reply->send(std::nullopt);
        reply.reset();
        core::tests::spinUntil([&] { return outcome.resumed > 0; });
        EXPECT_EQ(outcome.resumed, 1);
        EXPECT_EQ(outcome.answer, std::optional<std::optional<app::NewGuideSpec>>(
                                      app::NewGuideSpec{core::GuideAxis::vertical, 12}));
    }
    {
        Outcome outcome;
        auto reply = std::make_shared<app::GuideDialogReply>();
        core::startOnMain(waitFor(reply->answer(), &outcome));
        core::tests::spinFor(5);
        reply.reset();
        core::tests::spinUntil([&] { return outcome.resumed > 0; });
        EXPECT_EQ(outcome.resumed, 1);
        EXPECT_EQ(outcome.answer, std::optional<std::optional<app::NewGuideSpec>>(std::in_place, std::nullopt));
    }
}
