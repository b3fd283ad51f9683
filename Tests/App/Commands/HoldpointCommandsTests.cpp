// The snapshot commands: which snapshot each acts on, their announcements,
// the limit, and the rename sheet's answers.
#include "App/CommandTestSupport.h"
#include "App/Commands/HoldpointCommands.h"
#include "App/Windows/HoldpointRenameDialog.h"
#include "Core/Actions/HoldpointEditing.h"
#include "Core/Actions/SessionTransactions.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Support/CoreErrors.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::tests::TestCommandContext;

namespace {

struct Snapshots : ::testing::Test {
    void SetUp() override
    {
        app::HoldpointCommands::registerIn(registry);
        session = core::tests::makeSession(core::tests::document({64, 64}, {core::tests::pixelLayer("Background")}));
        context = std::make_unique<TestCommandContext>(registry, session);
    }

    bool enabled(const char* id) { return registry.isEnabled(id, *context); }
    std::exception_ptr run(const char* id, std::function<void()> meanwhile = {})
    {
        return tests::runCommand(registry, id, *context, std::move(meanwhile));
    }
    /// Renames the current snapshot through the sheet, typing `typed` unless none.
    std::exception_ptr renameTo(std::optional<QString> typed, bool cancel = false)
    {
        return run("core.renameHoldpoint", [this, typed, cancel] {
            auto* sheet = context->openSheet<app::HoldpointRenameSheet>();
            ASSERT_NE(sheet, nullptr);
            if (cancel) return sheet->cancelButton()->click();
            if (typed) {
                sheet->nameField()->clear();
                QTest::keyClicks(sheet->nameField(), *typed);
            }
            sheet->okButton()->click();
        });
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const core::DocumentHoldpoint& holdpoint : session->state().holdpoints) out.push_back(holdpoint.displayName());
        return out;
    }

    core::FeatureRegistry registry;
    std::shared_ptr<core::DocumentSession> session;
    std::unique_ptr<TestCommandContext> context;
};

} // namespace

TEST_F(Snapshots, RenameActsOnTheCurrentSnapshotAndDeleteOnTheLast)
{
    EXPECT_TRUE(enabled("core.addHoldpoint"));
    EXPECT_FALSE(enabled("core.restoreHoldpoint"));
    EXPECT_FALSE(enabled("core.renameHoldpoint"));
    EXPECT_FALSE(enabled("core.deleteHoldpoint"));
    ASSERT_EQ(run("core.addHoldpoint"), nullptr);
    ASSERT_EQ(run("core.addHoldpoint"), nullptr);
    EXPECT_EQ(context->announcements, (std::vector<std::string>{"Snapshot \u201CSnapshot 1\u201D created",
                                                                "Snapshot \u201CSnapshot 2\u201D created"}));

    // Going back to the older one makes it current, though it is not the last.
    core::SessionTransactions transactions(session);
    core::runSync(core::HoldpointEditing::restoreHoldpoint(transactions, session->state().holdpoints[0].id));
    ASSERT_EQ(renameTo(QStringLiteral("Older")), nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"Older", "Snapshot 2"}));

    ASSERT_EQ(run("core.deleteHoldpoint"), nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"Older"}));

    // Back to the last snapshot, announced by the name it had.
    ASSERT_EQ(run("core.restoreHoldpoint"), nullptr);
    EXPECT_EQ(context->announcements.back(), "Back to snapshot \u201COlder\u201D");

    // Deleting the only (and current) snapshot disables the other three.
    ASSERT_EQ(run("core.deleteHoldpoint"), nullptr);
    EXPECT_FALSE(enabled("core.restoreHoldpoint"));
    EXPECT_FALSE(enabled("core.deleteHoldpoint"));
    EXPECT_FALSE(enabled("core.renameHoldpoint"));
}

TEST_F(Snapshots, TheHundredAndFirstFailsAndIsNotAnnounced)
{
    for (int i = 0; i < 100; ++i) ASSERT_EQ(run("core.addHoldpoint"), nullptr) << i;
    const std::exception_ptr error = run("core.addHoldpoint");
    EXPECT_TRUE(core::tests::isEditError(error, core::EditError::Kind::tooLarge));
    EXPECT_EQ(session->state().holdpoints.size(), 100u);
    EXPECT_EQ(context->announcements.size(), 100u);
}

TEST_F(Snapshots, TheRenameSheetAnswersTheTextAsItStands)
{
    ASSERT_EQ(run("core.addHoldpoint"), nullptr);
    // Confirmed unchanged: the automatic name becomes the snapshot's own.
    ASSERT_EQ(renameTo(std::nullopt), nullptr);
    EXPECT_EQ(session->state().holdpoints[0].name, std::optional<std::string>("Snapshot 1"));
    // Spaces are kept.
    ASSERT_EQ(renameTo(QStringLiteral("  Sky  ")), nullptr);
    EXPECT_EQ(session->state().holdpoints[0].name, std::optional<std::string>("  Sky  "));
    // Cancelled: unchanged.
    ASSERT_EQ(renameTo(QStringLiteral("ignored"), true), nullptr);
    EXPECT_EQ(session->state().holdpoints[0].name, std::optional<std::string>("  Sky  "));
    // An empty field brings the automatic name back.
    ASSERT_EQ(renameTo(QString()), nullptr);
    EXPECT_EQ(session->state().holdpoints[0].displayName(), "Snapshot 1");
}

TEST_F(Snapshots, WithoutADocumentNothingIsEnabledAndCreateDoesNothing)
{
    TestCommandContext empty(registry);
    for (const char* id : {"core.addHoldpoint", "core.restoreHoldpoint", "core.renameHoldpoint", "core.deleteHoldpoint"})
        EXPECT_FALSE(registry.isEnabled(id, empty)) << id;
    EXPECT_EQ(tests::runCommand(registry, "core.addHoldpoint", empty), nullptr);
    EXPECT_TRUE(empty.announcements.empty());
}
