// Launch decisions of the application delegate.
#include "App/AppDelegate.h"

#include <gtest/gtest.h>

using tavrin::app::AppDelegate;

TEST(AppDelegate, SwitchesOfLaterBenchmarksAndProbesAreNamedOnceAndParametersNot)
{
    struct Case {
        QStringList arguments;
        QStringList unavailable;
    };
    const Case cases[] = {
        {{"tavrin"}, {}},
        {{"tavrin", "-QVQuietProbe", "-QVWatchdog"}, {}},
        {{"tavrin", "-QVPaintBenchmark", "-QVPaintBenchmark", "-QVBenchZoom100"}, {"-QVPaintBenchmark"}},
        {{"tavrin", "-QVShortcutProbe", "picture.png", "-QVOpenBenchmark"}, {"-QVShortcutProbe", "-QVOpenBenchmark"}},
        {{"-QVPanBenchmark"}, {}},  // the program path itself is never a switch
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppDelegate::unavailableSwitches(c.arguments), c.unavailable) << c.arguments.join(' ').toStdString();
}

TEST(AppDelegate, TheQuietProbeOpensItsOwnDocumentInsteadOfAnUntitledOne)
{
    EXPECT_TRUE(AppDelegate::shouldOpenUntitledFile({"tavrin"}));
    EXPECT_FALSE(AppDelegate::shouldOpenUntitledFile({"tavrin", "-QVQuietProbe"}));
}
