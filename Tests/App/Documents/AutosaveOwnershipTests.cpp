// Autosaves belong to the program that writes them: another program (here a
// second lock on the same record, as a second process would take) neither
// offers, opens nor deletes one whose owner lives; once the owner is gone the
// next start recovers it and its window says so. A duplicate counts as
// unsaved, so quitting asks about it.
#include "App/Documents/AutosaveRecovery.h"
#include "App/Documents/DocumentContext.h"
#include "App/Windows/DocumentWindowController.h"
#include "Core/IO/DocumentPackage.h"
#include "Core/IO/PackageTestSupport.h"
#include "App/DocumentTestSupport.h"
#include "UI/Widgets/StatusBar.h"

#include <QTest>

using namespace tavrin;
using namespace tavrin::app;
using namespace tavrin::app::tests;
namespace fs = std::filesystem;
using core::testing::ScratchFolder;

namespace {

struct AutosaveOwnership : DocumentsFixture {
    void SetUp() override
    {
        DocumentsFixture::SetUp();
        AutosaveRecovery::setFolder(folder / "Autosave Information");
    }
    void TearDown() override
    {
        DocumentsFixture::TearDown();
        AutosaveRecovery::setFolder({});
        TavrinDocument::closeQuestion = nullptr;
    }

    /// An edited document saved at `<folder>/<name>.tavdoc` with its autosave written.
    TavrinDocument* autosaved(const std::string& name)
    {
        TavrinDocument* document = documents.openUntitledDocument(core::testing::paintDocument(), name, false);
        core::runSync(document->save(folder / (name + ".tavdoc"), std::string(TavrinDocument::nativeType),
                                     SaveOperation::saveAs));
        edit(*document);
        EXPECT_TRUE(core::runSync(document->autosave()));
        return document;
    }
    static void edit(TavrinDocument& document)
    {
        core::DocumentState state = document.session()->state();
        state.update(*state.activeLayerID, [](core::LayerNode& node) { node.name = "unsaved work"; });
        document.session()->commitSynchronously(std::move(state), "Rename", std::nullopt, core::HistoryKind::edit,
                                                nullptr);
    }

    ScratchFolder folder;
};

} // namespace

TEST_F(AutosaveOwnership, ALiveOwnersAutosaveIsNeitherOfferedNorOpenedNorDeleted)
{
    TavrinDocument* owner = autosaved("Live");
    const fs::path autosave = *owner->autosavedContentsFileURL();
    ASSERT_TRUE(AutosaveRecovery::Claim::isHeld(autosave));

    // What a second program finds at its start while the first still runs.
    EXPECT_TRUE(AutosaveRecovery::pending().empty());
    EXPECT_TRUE(AutosaveRecovery::restore(documents).empty());
    EXPECT_FALSE(AutosaveRecovery::Claim::take(autosave));
    EXPECT_EQ(1u, documents.documents().size());
    EXPECT_TRUE(fs::exists(autosave));

    // The owner itself goes on autosaving to the same place.
    edit(*owner);
    EXPECT_TRUE(core::runSync(owner->autosave()));
    EXPECT_EQ(autosave, owner->autosavedContentsFileURL());
}

TEST_F(AutosaveOwnership, AnOwnerThatIsGoneLeavesItsAutosaveToTheNextStartWhichSaysWhereItCameFrom)
{
    const fs::path autosave = *autosaved("Crashed")->autosavedContentsFileURL();
    // Released without closing: as when the program is killed, the lock goes
    // and the record and the autosave stay.
    documents.releaseAll();
    EXPECT_FALSE(AutosaveRecovery::Claim::isHeld(autosave));
    ASSERT_EQ(1u, AutosaveRecovery::pending().size());

    const std::vector<TavrinDocument*> restored = AutosaveRecovery::restore(documents);
    ASSERT_EQ(1u, restored.size());
    TavrinDocument* back = restored.front();
    EXPECT_TRUE(back->isDocumentEdited());
    EXPECT_EQ(autosave, back->autosavedContentsFileURL());
    // The recovering program holds it now: a third start leaves it alone.
    EXPECT_TRUE(AutosaveRecovery::Claim::isHeld(autosave));
    EXPECT_TRUE(AutosaveRecovery::pending().empty());
    ASSERT_TRUE(back->windowController());
    EXPECT_EQ(QString::fromStdString(AutosaveRecovery::recoveredMessage()),
              back->windowController()->statusView()->accessibleDescription());

    // Discarding in the program that owns it deletes it, record and lock too.
    back->close();
    EXPECT_FALSE(fs::exists(autosave));
    EXPECT_TRUE(AutosaveRecovery::pending().empty());
    EXPECT_FALSE(AutosaveRecovery::Claim::isHeld(autosave));
}

TEST_F(AutosaveOwnership, TheSameFileOpenTwiceAutosavesToTwoPlaces)
{
    TavrinDocument* first = autosaved("Twice");
    TavrinDocument* second = documents.openUntitledDocument(core::testing::paintDocument(), "Twice", false);
    second->setFileURL(folder / "Twice.tavdoc");
    edit(*second);
    ASSERT_TRUE(core::runSync(second->autosave()));
    EXPECT_EQ(folder / ".Twice (Autosaved).tavdoc", first->autosavedContentsFileURL());
    EXPECT_EQ(folder / ".Twice (Autosaved 2).tavdoc", second->autosavedContentsFileURL());

    // Closing one discards only its own autosave.
    second->close();
    EXPECT_TRUE(fs::exists(folder / ".Twice (Autosaved).tavdoc"));
    EXPECT_FALSE(fs::exists(folder / ".Twice (Autosaved 2).tavdoc"));
}

TEST_F(AutosaveOwnership, ADuplicateCountsAsUnsavedAndTheReviewAtQuitAsksAboutIt)
{
    TavrinDocument* original = documents.openUntitledDocument(core::testing::paintDocument(), "Poster", false);
    original->updateChangeCount(DocumentChange::cleared);
    TavrinDocument* copy = original->duplicate();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isDocumentEdited());
    EXPECT_FALSE(original->isDocumentEdited());

    std::vector<std::string> asked;
    TavrinDocument::closeQuestion = [&asked](TavrinDocument& document) -> core::Task<TavrinDocument::CloseAnswer> {
        asked.push_back(document.displayName());
        co_return TavrinDocument::CloseAnswer::cancel;
    };
    std::optional<bool> reviewed;
    documents.reviewUnsavedDocuments([&reviewed](bool all) { reviewed = all; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reviewed.has_value(); }, 30000));
    EXPECT_FALSE(*reviewed);
    EXPECT_EQ(std::vector<std::string>{"Poster copy"}, asked);
}
