#include "Core/Support/MainThread.h"

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tavrin::core;

namespace {

TEST(MainThread, OnlyTheApplicationThreadIsMain)
{
    EXPECT_TRUE(isMainThread());
    bool workerIsMain = true;
    std::thread([&] { workerIsMain = isMainThread(); }).join();
    EXPECT_FALSE(workerIsMain);
}

#ifdef NDEBUG

std::mutex capturedLock; // the failed check logs from the worker thread
std::vector<std::string> captured;

void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::lock_guard lock(capturedLock);
    captured.push_back(message.toStdString());
}

TEST(MainThread, FailedCheckIsLoggedWithTheCallerInReleaseBuilds)
{
    captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&capture);
    assertMainThread(); // on the main thread: silent
    std::thread([] { assertMainThread(); }).join();
    qInstallMessageHandler(previous);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_NE(captured[0].find("Main-thread check failed"), std::string::npos);
    EXPECT_NE(captured[0].find("MainThreadTests.cpp"), std::string::npos);
}

#else

TEST(MainThreadDeathTest, FailedCheckAbortsInDebugBuilds)
{
    EXPECT_DEATH(std::thread([] { assertMainThread(); }).join(), "");
}

#endif

} // namespace
