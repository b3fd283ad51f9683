// Saves killed at random moments, in real processes: the package is always
// the old or the new version whole, and what a killed save staged is gone
// once the package is opened or saved again.
#include "ChildProcess.h"
#include "PackageTestSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>

#include <sys/wait.h>
#include <unistd.h>

using namespace tavrin::core;
using namespace tavrin::core::testing;
namespace fs = std::filesystem;

namespace {

constexpr const char* packageVariable = "TAVRIN_KILLED_SAVES_PACKAGE";
constexpr int kills = 200;

std::ptrdiff_t entriesIn(const fs::path& folder)
{
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

} // namespace

// The child: for every "kill <microseconds>" it forks a saver that writes the
// two reference documents to the package in turn, lets it run that long after
// its first save began, kills it and reports. It never uses the thread pool
// itself, so each forked saver starts one of its own.
TEST(KilledSaves, ChildKillsSaversOnCommand)
{
    const char* package = std::getenv(packageVariable);
    if (!package) GTEST_SKIP() << "run by KilledSaves.OldOrNewPackageIsWholeAfterEveryKill";
    const fs::path target(package);
    for (;;) {
        const std::string command = receiveFromParent();
        if (command.rfind("kill ", 0) != 0) break;
        const long delay = std::stol(command.substr(5));
        int started[2];
        ASSERT_EQ(0, ::pipe(started));
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            ::close(started[0]);
            try {
                const DocumentState documents[2] = {TavdocFormat::read(target.parent_path() / "A.tavdoc"),
                                                    TavdocFormat::read(target.parent_path() / "B.tavdoc")};
                (void)!::write(started[1], "s", 1);
                for (int i = 0;; ++i) TavdocFormat::write(documents[i % 2 == 0 ? 1 : 0], target, nullptr, target);
            } catch (...) {
                ::_exit(3);
            }
        }
        ::close(started[1]);
        char byte = 0;
        const bool began = ::read(started[0], &byte, 1) == 1;
        ::close(started[0]);
        ::usleep(useconds_t(delay));
        ::kill(saver, SIGKILL);
        int status = 0;
        ::waitpid(saver, &status, 0);
        // A saver that ended by itself failed a save.
        reportToParent(began && WIFSIGNALED(status) ? "killed" : "failed");
    }
}

TEST(KilledSaves, OldOrNewPackageIsWholeAfterEveryKill)
{
    ScratchFolder folder;
    const fs::path package = folder / "Doc.tavdoc";
    const DocumentState a = paintDocument(), b = richDocument();
    ASSERT_NE(a.layers.size(), b.layers.size());
    TavdocFormat::write(a, folder / "A.tavdoc");
    TavdocFormat::write(b, folder / "B.tavdoc");
    TavdocFormat::write(a, package);
    const std::ptrdiff_t alone = entriesIn(folder.path());

    // Kills land anywhere in the first save, and now and then in the next.
    TavdocFormat::write(b, package, nullptr, package);
    const auto before = std::chrono::steady_clock::now();
    TavdocFormat::write(a, package, nullptr, package);
    const auto save = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before);
    std::mt19937 random(20240611);
    long longest = std::max<long>(2000, long(save.count()) * 5 / 4);

    ChildTest child("KilledSaves.ChildKillsSaversOnCommand", {{packageVariable, package.string()}});
    int leftStaging = 0, sawOld = 0, sawNew = 0;
    for (int i = 0; i < kills && !HasFailure(); ++i) {
        // A forked saver starts cold and a loaded machine slows it further, so
        // when half the kills have come and no save has yet finished, the
        // kills wait longer each time until one does.
        if (i >= kills / 2 && sawNew == 0) longest = std::min<long>(longest * 2, 30'000'000);
        std::uniform_int_distribution<long> delay(0, longest);
        child.send("kill " + std::to_string(delay(random)));
        ASSERT_EQ("killed", child.receive()) << "kill " << i;
        leftStaging += entriesIn(folder.path()) > alone;
        DocumentState reopened = [&] {
            try {
                return TavdocFormat::read(package);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "kill " << i << ": " << e.what();
                return paintDocument();
            }
        }();
        if (HasFailure()) break;
        const bool isB = reopened.layers.size() == b.layers.size();
        (isB ? sawNew : sawOld) += 1;
        expectSameDocument(isB ? b : a, reopened);
        // Opening removed whatever the killed save had staged.
        EXPECT_EQ(alone, entriesIn(folder.path())) << "kill " << i;
    }
    child.send("end");
    EXPECT_EQ(0, child.wait());

    // Kills did land inside saves, before and after the new version took the place.
    EXPECT_GT(leftStaging, 0);
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    TavdocFormat::write(a, package, nullptr, package);
    EXPECT_EQ(alone, entriesIn(folder.path()));
}
