#include "Core/Actions/ForeignActionSources.h"

#include "Core/Extensibility/NullCommandContext.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavrin::core;
using tavrin::tests::NullCommandContext;
using namespace std::chrono_literals;

namespace {

/// Records every call of the opener with the time it came and its context.
struct OpenerCalls : ::testing::Test {
    struct Call {
        std::vector<std::filesystem::path> files;
        CommandContext* context;
        qint64 at;
    };
    std::vector<Call> calls;
    QElapsedTimer clock;

    void SetUp() override
    {
        clock.start();
        ForeignActionOpenSource::reset();
        ForeignActionOpenSource::coalescingWindow = 200ms;
        ForeignActionOpenSource::opener = [this](std::vector<std::filesystem::path> files, CommandContext& context) {
            calls.push_back({std::move(files), &context, clock.elapsed()});
        };
    }
    void TearDown() override
    {
        ForeignActionOpenSource::reset();
        ForeignActionOpenSource::opener = nullptr;
        ForeignActionOpenSource::coalescingWindow = 200ms;
    }
};

} // namespace

TEST(ForeignActionOpenSource, RecognisesActionFilesByTheirLastExtension)
{
    struct Case {
        const char* path;
        bool isActionFile;
    };
    for (const Case& c : {Case{"/a/Effekte.atn", true}, Case{"/a/LAUT.ATN", true}, Case{"x.Atn", true},
                          Case{"/a/Effekte.atn.gz", false}, Case{"/a/atn", false}, Case{"/a/Effekte.psd", false},
                          Case{"/a/Effekte", false}})
        EXPECT_EQ(ForeignActionOpenSource::isActionFile(c.path), c.isActionFile) << c.path;
}

TEST_F(OpenerCalls, FilesArrivingCloseTogetherReachTheOpenerOnceWithTheLastContext)
{
    auto first = std::make_shared<NullCommandContext>();
    auto third = std::make_shared<NullCommandContext>();
    ForeignActionOpenSource::collect({"/t/a.atn"}, first);
    QTest::qWait(100);
    ForeignActionOpenSource::collect({"/t/b.atn", "/t/picture.png"}, first);
    QTest::qWait(100);
    const qint64 thirdAt = clock.elapsed();
    ForeignActionOpenSource::collect({"/t/c.ATN"}, third);
    third.reset();  // the wait keeps the context alive
    first.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.empty(); }, 2000));
    QTest::qWait(50);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].files, (std::vector<std::filesystem::path>{"/t/a.atn", "/t/b.atn", "/t/c.ATN"}));
    EXPECT_GE(calls[0].at - thirdAt, 190);
    EXPECT_LT(calls[0].at - thirdAt, 600);
    EXPECT_EQ(ForeignActionOpenSource::pendingCount(), 0u);
}

TEST_F(OpenerCalls, AFileNamedTwiceCountsOnce)
{
    auto context = std::make_shared<NullCommandContext>();
    ForeignActionOpenSource::coalescingWindow = 10ms;
    ForeignActionOpenSource::collect({"/t/sets/a.atn", "/t/./sets/a.atn", "/t/other/../sets/a.atn"}, context);
    ForeignActionOpenSource::collect({"/t/sets/a.atn"}, context);
    EXPECT_EQ(ForeignActionOpenSource::pendingCount(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.empty(); }, 2000));
    EXPECT_EQ(calls[0].files, std::vector<std::filesystem::path>{"/t/sets/a.atn"});
}

TEST_F(OpenerCalls, ResetAndAnEmptyFlushCallNoOpener)
{
    auto context = std::make_shared<NullCommandContext>();
    ForeignActionOpenSource::coalescingWindow = 10ms;
    ForeignActionOpenSource::flush(*context);
    ForeignActionOpenSource::collect({"/t/a.atn"}, context);
    ForeignActionOpenSource::reset();
    EXPECT_EQ(ForeignActionOpenSource::pendingCount(), 0u);
    QTest::qWait(60);
    EXPECT_TRUE(calls.empty());

    // A flush hands over at once.
    ForeignActionOpenSource::collect({"/t/b.atn"}, context);
    ForeignActionOpenSource::flush(*context);
    ASSERT_EQ(calls.size(), 1u);
    QTest::qWait(60);
    EXPECT_EQ(calls.size(), 1u);
}

TEST(ForeignActionOpenSource, WithoutAnOpenerFilesAreDroppedWithAFaultPerCall)
{
    ForeignActionOpenSource::opener = nullptr;
    auto context = std::make_shared<NullCommandContext>();
    int faults = 0;
    static int* counter = nullptr;
    counter = &faults;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains("kein Importeur angemeldet (ForeignActionOpenSource.opener)")) ++*counter;
    });
    ForeignActionOpenSource::collect({"/t/a.atn", "/t/b.atn"}, context);
    ForeignActionOpenSource::collect({"/t/only.png"}, context);
    ForeignActionOpenSource::collect({"/t/c.atn"}, context);
    qInstallMessageHandler(previous);
    EXPECT_EQ(faults, 2);
    EXPECT_EQ(ForeignActionOpenSource::pendingCount(), 0u);
}
