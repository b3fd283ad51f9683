// What opening a hostile package costs in memory, measured in a process of its
// own: a few times the manifest and index text at most, whatever the text
// holds, and never a tree of values built for keys nobody reads.
#include "ChildProcess.h"
#include "PackageTestSupport.h"

#include "Core/IO/DocumentPackage.h"
#include "Core/Support/Json.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>

using namespace tavrin::core;
using namespace tavrin::core::testing;
namespace fs = std::filesystem;

namespace {

constexpr const char* hostilePackageVariable = "TAVRIN_HOSTILE_PACKAGE";

/// Writes text in large pieces, so that making a package of hundreds of
/// megabytes costs the test little time and memory.
class HostileText {
public:
    explicit HostileText(const fs::path& path) : out_(path, std::ios::binary | std::ios::trunc) {}
    HostileText& operator<<(std::string_view text)
    {
        buffer_ += text;
        if (buffer_.size() > (1 << 20)) flush();
        return *this;
    }
    HostileText& repeat(std::string_view text, std::int64_t times)
    {
        for (std::int64_t i = 0; i < times; ++i) *this << text;
        return *this;
    }
    ~HostileText() { flush(); }

private:
    void flush()
    {
        out_ << buffer_;
        buffer_.clear();
    }
    std::ofstream out_;
    std::string buffer_;
};

/// The i-th of many distinct identifiers, as upper-case UUID text.
std::string hostileUuid(std::int64_t i)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08llX-0000-4000-8000-%012llX", static_cast<unsigned long long>(i) & 0xFFFFFFFFull,
                  static_cast<unsigned long long>(i) * 7919ull);
    return text;
}

/// The text of `file` without its closing brace, so that keys can be added
/// after the writer's own (a repeated key keeps its last value).
std::string openEnded(const fs::path& file)
{
    std::string text = readBytes(file);
    const std::size_t end = text.rfind('}');
    return text.substr(0, end);
}

struct HostileCase {
    const char* name;
    /// Rewrites the manifest or index of a saved one-layer package.
    std::function<void(const fs::path& package)> make;
    /// "opened" or the refusal's message.
    std::string outcome;
    /// What the opened document itself holds beyond a few kilobytes.
    std::int64_t documentBytes = 0;
};

std::vector<HostileCase> hostileCases()
{
    const std::string damaged = "The document is damaged (manifest.json).";
    return {
        {"unknown key holding an array nested 5 million deep",
         [](const fs::path& p) {
             const std::string head = openEnded(p / "manifest.json");
             HostileText t(p / "manifest.json");
             t << head << ",\"zzUnknown\":";
             t.repeat("[", 5000000).repeat("]", 5000000) << "}";
         },
         damaged},
        {"unknown key holding an object nested 2 million deep",
         [](const fs::path& p) {
             const std::string head = openEnded(p / "manifest.json");
             HostileText t(p / "manifest.json");
             t << head << ",\"zzUnknown\":";
             t.repeat("{\"a\":", 2000000) << "{}";
             t.repeat("}", 2000000) << "}";
         },
         damaged},
        {"2 million guides",
         [](const fs::path& p) {
             const std::string head = openEnded(p / "manifest.json");
             HostileText t(p / "manifest.json");
             t << head << ",\"guides\":[";
             for (std::int64_t i = 0; i < 2000000; ++i)
                 t << (i ? "," : "") << "{\"axis\":\"horizontal\",\"id\":\"" << hostileUuid(i)
                   << "\",\"position\":" << std::to_string(i % 5000) << "}";
             t << "]}";
         },
         "opened", 10000 * std::int64_t(sizeof(Guide))},
        {"3 million selected layer identifiers",
         [](const fs::path& p) {
             const std::string head = openEnded(p / "manifest.json");
             HostileText t(p / "manifest.json");
             t << head << ",\"selectedLayerIDs\":[";
             for (std::int64_t i = 0; i < 3000000; ++i) t << (i ? "," : "") << "{\"raw\":\"" << hostileUuid(i) << "\"}";
             t << "]}";
         },
         "opened"},
        {"index of 2 million entries",
         [](const fs::path& p) {
             const std::string head = openEnded(p / "index.json");
             HostileText t(p / "index.json");
             t << head;
             for (std::int64_t i = 0; i < 2000000; ++i)
                 t << ",\"" << hostileUuid(i) << "\":{\"codec\":\"lz4\",\"format\":0,\"length\":" << std::to_string(1000 + i % 97)
                   << ",\"offset\":" << std::to_string(8 + i * 1000) << ",\"segment\":\"" << std::to_string(i / 4000) << ".seg\"}";
             t << "}";
         },
         "opened"},
    };
}

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostilePackageMemory : public ::testing::TestWithParam<HostileCase> {};

} // namespace

// The child: opens the package it is given and reports its peak memory
// growth, the seconds it took and the outcome.
TEST(HostilePackageMemoryChild, OpensThePackageItIsGiven)
{
    const char* package = std::getenv(hostilePackageVariable);
    if (!package) GTEST_SKIP() << "run by HostilePackageMemory";
    std::string outcome;
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t peak = peakBytesOf([&] {
        try {
            const DocumentState document = TavdocFormat::read(package);
            outcome = "opened";
        } catch (const TavdocFormat::FormatError& e) {
            outcome = e.what();
        }
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    reportToParent(std::to_string(peak) + " " + std::to_string(seconds) + " " + outcome);
}

TEST_P(HostilePackageMemory, OpeningCostsAtMostThreeTimesItsText)
{
    if (!memoryIsMeasurable()) GTEST_SKIP() << "memory figures mean nothing under the sanitizers";
    const HostileCase& c = GetParam();
    ScratchFolder folder;
    const fs::path package = folder / "Hostile.tavdoc";
    TavdocFormat::write(paintDocument(), package);
    c.make(package);
    const std::int64_t textBytes =
        std::int64_t(fs::file_size(package / "manifest.json") + fs::file_size(package / "index.json"));

    ChildTest child("HostilePackageMemoryChild.OpensThePackageItIsGiven", {{hostilePackageVariable, package.string()}});
    std::istringstream report(child.receive());
    std::int64_t peak = -1;
    double seconds = -1;
    report >> peak >> seconds;
    std::string outcome;
    std::getline(report >> std::ws, outcome);
    EXPECT_EQ(0, child.wait());
    EXPECT_EQ(outcome, c.outcome);
    // The text itself is read whole; the reader's own structures and what the
    // process allocates on its first read (thread pools, string tables) come on top.
    constexpr std::int64_t processAllowance = 16 << 20;
    EXPECT_LE(peak, 3 * textBytes + c.documentBytes + processAllowance)
        << "peak " << (peak >> 20) << " MB for " << (textBytes >> 20) << " MB of text, " << seconds << " s";
    std::printf("[ figures  ] %s: %lld MB of text, peak %lld MB, %.2f s\n", c.name,
                static_cast<long long>(textBytes >> 20), static_cast<long long>(peak >> 20), seconds);
}

INSTANTIATE_TEST_SUITE_P(Packages, HostilePackageMemory, ::testing::ValuesIn(hostileCases()),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });
