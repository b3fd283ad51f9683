// A program killed at random moments while its document saves, again and
// again, in real processes: the file is always the old or the new document whole.
#include "Core/IO/ChildProcess.h"
#include "Core/IO/PackageTestSupport.h"
#include "App/DocumentTestSupport.h"

#include <csignal>
#include <cstdlib>
#include <random>
#include <thread>

using namespace tavrin;
using namespace tavrin::app;
using namespace tavrin::app::tests;
using namespace tavrin::core::testing;
namespace fs = std::filesystem;

namespace {

constexpr const char* packageVariable = "TAVRIN_DOCUMENT_KILLED_SAVES";
constexpr int kills = 24;

struct DocumentKilledSavesChild : DocumentsFixture {};

} // namespace

// The child: opens the package as a document and saves it over and over,
// its value switching between the two reference documents, until it is killed.
TEST_F(DocumentKilledSavesChild, SavesUntilKilled)
{
    const char* package = std::getenv(packageVariable);
    if (!package) GTEST_SKIP() << "run by DocumentKilledSaves.OldOrNewDocumentIsWholeAfterEveryKill";
    const fs::path target(package);
    const core::DocumentState versions[2] = {core::TavdocFormat::read(target.parent_path() / "A.tavdoc"),
                                             core::TavdocFormat::read(target.parent_path() / "B.tavdoc")};
    auto document = std::make_unique<TavrinDocument>(documents);
    core::runSync(document->readContents(target));
    document->makeWindowControllers();
    ASSERT_TRUE(document->session());
    reportToParent("saving");
    for (int i = 0;; ++i) {
        document->session()->commitSynchronously(versions[i % 2 == 0 ? 1 : 0], "Switch", std::nullopt,
                                                  core::HistoryKind::edit, nullptr);
        if (!core::runSync(document->saveDocument())) std::_Exit(3);
    }
}

TEST(DocumentKilledSaves, OldOrNewDocumentIsWholeAfterEveryKill)
{
    ScratchFolder folder;
    const fs::path package = folder / "Doc.tavdoc";
    core::TavdocFormat::write(paintDocument(), folder / "A.tavdoc");
    core::TavdocFormat::write(richDocument(), folder / "B.tavdoc");
    const core::DocumentState a = core::TavdocFormat::read(folder / "A.tavdoc");
    const core::DocumentState b = core::TavdocFormat::read(folder / "B.tavdoc");
    ASSERT_NE(a.layers.size(), b.layers.size());

    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> delay(0, 400);
    int sawOld = 0, sawNew = 0;
    for (int i = 0; i < kills && !::testing::Test::HasFailure(); ++i) {
        core::TavdocFormat::write(a, package, nullptr, package);
        ChildTest child("DocumentKilledSavesChild.SavesUntilKilled", {{packageVariable, package.string()}});
        ASSERT_EQ("saving", child.receive()) << "kill " << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        ::kill(child.pid(), SIGKILL);
        EXPECT_EQ(-1, child.wait()) << "the child ended by itself: a save failed";

        core::DocumentState reopened = paintDocument();
        try {
            reopened = core::TavdocFormat::read(package);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "kill " << i << ": " << e.what();
            break;
        }
        const bool isNew = reopened.layers.size() == b.layers.size();
        (isNew ? sawNew : sawOld) += 1;
        expectSameDocument(isNew ? b : a, reopened);
    }
    // Not asserted: which version a kill meets depends on the machine's speed.
    RecordProperty("old", sawOld);
    RecordProperty("new", sawNew);
}
