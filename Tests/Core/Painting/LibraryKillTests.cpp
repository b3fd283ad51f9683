// Library writes killed at random moments, in real processes: the group read
// back afterwards is always the old or the new one whole, with its image.
#include "LibraryTestSupport.h"

#include "Core/IO/ChildProcess.h"
#include "Core/Painting/BrushLibrary.h"
#include "Core/Painting/PatternLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>

#include <sys/wait.h>
#include <unistd.h>

using namespace tavrin::core;
using namespace tavrin::core::testing;
namespace fs = std::filesystem;

namespace {

constexpr const char* rootVariable = "TAVRIN_KILLED_LIBRARY_ROOT";
constexpr int kills = 120;

// Fixed identities, so that parent and child build the very same groups.
const Uuid groupID = *Uuid::parse("6A1F4C2E-9B3D-4E8A-A1C5-0D2E3F405162");
const Uuid itemID = *Uuid::parse("0B9C8D7E-6F5A-4B3C-8D2E-1F0A9B8C7D6E");

std::vector<std::uint8_t> ramp(std::size_t count, int step)
{
    std::vector<std::uint8_t> v(count);
    for (std::size_t i = 0; i < count; ++i) v[i] = std::uint8_t((i * std::size_t(step)) % 251);
    return v;
}

/// Version 0 (old) or 1 (new) of the brush group, with the mask of its bitmap tip.
std::pair<BrushGroup, BrushLibrary::Masks> brushVersion(int version)
{
    std::vector<BrushTipResource> tips = {BrushTipResource(
        itemID, version == 0 ? "Old tip" : "New tip", BrushTipResource::Shape::bitmap(uuidString(itemID) + ".png", 300, 200),
        25, 0.2f, 10, 1, BrushDynamics(), {})};
    for (int i = 0; i < (version == 0 ? 3 : 40); ++i)
 {
        char id[40];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
        tips.emplace_back(*Uuid::parse(id), "Round " + std::to_string(i), BrushTipResource::Shape::round(0.5f), 10, 0.25f,
                          0, 1, BrushDynamics(), std::vector<BrushImportNote>{});
    }
    BrushGroup group(groupID, version == 0 ? "Old" : "New", std::move(tips), version, version == 1);
    return {group, {{itemID, BrushTipMask::make(300, 200, ramp(300 * 200, version == 0 ? 3 : 7), uuidString(itemID))}}};
}

std::pair<PatternGroup, PatternLibrary::Images> patternVersion(int version)
{
    std::vector<PatternResource> patterns = {
        PatternResource(itemID, version == 0 ? "Old pattern" : "New pattern", "", 200, 150, uuidString(itemID) + ".png")};
    PatternGroup group(groupID, version == 0 ? "Old" : "New", std::move(patterns), version, version == 1);
    // Opaque pixels, so the stored image reads back byte for byte.
    std::vector<std::uint8_t> rgba = ramp(200 * 150 * 4, version == 0 ? 5 : 9);
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return {group, {{itemID, *PatternImage::make(200, 150, std::move(rgba))}}};
}

/// Writes both versions in turn until killed; the first write is the new version.
[[noreturn]] void writeForever(const std::string& kind, const fs::path& root, int started)
{
    try {
        const auto brushes = std::array{brushVersion(0), brushVersion(1)};
        const auto patterns = std::array{patternVersion(0), patternVersion(1)};
        (void)!::write(started, "s", 1);
        for (int i = 1;; ++i) {
            if (kind == "brush")
                BrushLibrary::write(brushes[i % 2].first, brushes[i % 2].second, root);
            else
                PatternLibrary::write(patterns[i % 2].first, patterns[i % 2].second, root);
        }
    } catch (...) {
        ::_exit(3);
    }
}

} // namespace

// The child: for every "kill <kind> <microseconds>" it forks a writer, lets it
// run that long after it began, kills it and reports.
TEST(KilledLibraryWrites, ChildKillsWritersOnCommand)
{
    const char* root = std::getenv(rootVariable);
    if (!root) GTEST_SKIP() << "run by KilledLibraryWrites.OldOrNewGroupAfterEveryKill";
    for (;;) {
        const std::string command = receiveFromParent();
        if (command.rfind("kill ", 0) != 0) break;
        const std::size_t space = command.find(' ', 5);
        const std::string kind = command.substr(5, space - 5);
        const long delay = std::stol(command.substr(space + 1));
        int started[2];
        ASSERT_EQ(0, ::pipe(started));
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            ::close(started[0]);
            writeForever(kind, fs::path(root), started[1]);
        }
        ::close(started[1]);
        char byte = 0;
        const bool began = ::read(started[0], &byte, 1) == 1;
        ::close(started[0]);
        ::usleep(useconds_t(delay));
        ::kill(writer, SIGKILL);
        int status = 0;
        ::waitpid(writer, &status, 0);
        // A writer that ended by itself failed a write.
        reportToParent(began && WIFSIGNALED(status) ? "killed" : "failed");
    }
}

TEST(KilledLibraryWrites, OldOrNewGroupAfterEveryKill)
{
    ScratchLibrary library;
    const auto brushes = std::array{brushVersion(0), brushVersion(1)};
    const auto patterns = std::array{patternVersion(0), patternVersion(1)};
    const fs::path folder = library / uuidString(groupID);

    std::mt19937 random(20261217);
    ChildTest child("KilledLibraryWrites.ChildKillsWritersOnCommand", {{rootVariable, library.root().string()}});
    for (const std::string kind : {"brush", "pattern"}) {
        SCOPED_TRACE(kind);
        // Kills land anywhere in the first few writes.
        const auto before = std::chrono::steady_clock::now();
        if (kind == "brush")
            BrushLibrary::write(brushes[0].first, brushes[0].second, library.root());
        else
            PatternLibrary::write(patterns[0].first, patterns[0].second, library.root());
        const auto write = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before);
        long longest = std::max<long>(3000, long(write.count()) * 3);

        int sawOld = 0, sawNew = 0;
        for (int i = 0; i < kills && !::testing::Test::HasFailure(); ++i) {
            // A forked writer starts cold and a loaded machine slows it further:
            // past half the kills without a finished write, wait longer each time.
            if (i >= kills / 2 && sawNew == 0) longest = std::min<long>(longest * 2, 30'000'000);
            std::uniform_int_distribution<long> delay(0, longest);
            child.send("kill " + kind + " " + std::to_string(delay(random)));
            ASSERT_EQ("killed", child.receive()) << "kill " << i;
            int version = -1;
            try {
                if (kind == "brush") {
                    BrushLibrary::clearMaskCache();
                    const BrushGroup read = BrushLibrary::readGroup(folder);
                    version = read == brushes[0].first ? 0 : read == brushes[1].first ? 1 : -1;
                    ASSERT_NE(-1, version) << "kill " << i << ": a group that was never written";
                    // The tip image is whole: one of the two masks.
                    const std::shared_ptr<const BrushTipMask> mask = BrushLibrary::mask(read.tips[0], read, library.root());
                    ASSERT_TRUE(mask) << "kill " << i;
                    EXPECT_TRUE(mask->coverage() == brushes[0].second.at(itemID)->coverage()
                                || mask->coverage() == brushes[1].second.at(itemID)->coverage())
                        << "kill " << i;
                    EXPECT_TRUE(BrushLibrary::list(library.root()).skipped.empty());
                } else {
                    PatternLibrary::clearImageCache();
                    const PatternGroup read = PatternLibrary::readGroup(folder);
                    version = read == patterns[0].first ? 0 : read == patterns[1].first ? 1 : -1;
                    ASSERT_NE(-1, version) << "kill " << i << ": a group that was never written";
                    const std::shared_ptr<const PatternImage> image =
                        PatternLibrary::image(read.patterns[0], read, library.root());
                    ASSERT_TRUE(image) << "kill " << i;
                    EXPECT_TRUE(*image == patterns[0].second.at(itemID) || *image == patterns[1].second.at(itemID))
                        << "kill " << i;
                    EXPECT_TRUE(PatternLibrary::list(library.root()).skipped.empty());
                }
            } catch (const std::exception& e) {
                FAIL() << "kill " << i << ": " << e.what();
            }
            (version == 0 ? sawOld : sawNew) += 1;
        }
        // Kills did land before and after the new version took the place.
        EXPECT_GT(sawOld, 0);
        EXPECT_GT(sawNew, 0);
        fs::remove_all(folder);
    }
    child.send("end");
    EXPECT_EQ(0, child.wait());
}
