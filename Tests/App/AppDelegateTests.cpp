// Launch decisions of the application delegate.
#include "App/AppDelegate.h"

#include <QApplication>
#include <QPalette>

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

#include "App/AppServices.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Settings/Settings.h"

#include <QTest>

TEST(AppDelegate, TheWatchdogRunsWhenAskedForOrGivenAThreshold)
{
    struct Case {
        QStringList arguments;
        std::int64_t interval, threshold;
        std::optional<std::pair<std::int64_t, std::int64_t>> expected;
    };
    const Case cases[] = {
        {{"tavrin"}, 0, 0, std::nullopt},
        {{"tavrin"}, 0, 400, std::pair<std::int64_t, std::int64_t>{100, 400}},
        {{"tavrin", "-QVWatchdog"}, 0, 0, std::pair<std::int64_t, std::int64_t>{100, 250}},
        {{"tavrin", "-QVWatchdog"}, 0, -5, std::pair<std::int64_t, std::int64_t>{100, 250}},
        {{"tavrin", "-QVWatchdog"}, 20, 90, std::pair<std::int64_t, std::int64_t>{20, 90}},
        {{"-QVWatchdog"}, 0, 0, std::nullopt},  // the program path is never a switch
    };
    for (const Case& c : cases) {
        const auto timing = AppDelegate::watchdogTiming(c.arguments, c.interval, c.threshold);
        ASSERT_EQ(timing.has_value(), c.expected.has_value()) << c.arguments.join(' ').toStdString();
        if (timing) {
            EXPECT_EQ(timing->intervalMs, c.expected->first);
            EXPECT_EQ(timing->thresholdMs, c.expected->second);
        }
    }
}

TEST(AppDelegate, AppearanceIsSetOnlyWhenItChanges)
{
    using tavrin::core::AppearanceMode;
    AppDelegate::apply(AppearanceMode::light);
    EXPECT_EQ(AppDelegate::appliedAppearance(), QStringLiteral("light"));
    const QPalette light = QApplication::palette();
    AppDelegate::apply(AppearanceMode::light);
    EXPECT_EQ(QApplication::palette(), light);
    AppDelegate::apply(AppearanceMode::dark);
    EXPECT_EQ(AppDelegate::appliedAppearance(), QStringLiteral("dark"));
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), light.color(QPalette::Window).lightness());
    AppDelegate::apply(AppearanceMode::system);
    EXPECT_TRUE(AppDelegate::appliedAppearance().isEmpty());
}

TEST(AppDelegate, TheWelcomeCommandReplacesTheUntitledDocumentWhileItsSettingIsOn)
{
    using namespace tavrin;
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    app::AppServices& services = *delegate.services();
    EXPECT_TRUE(delegate.applicationShouldOpenUntitledFile()) << "no welcome command registered";

    int runs = 0;
    services.registry->registerCommand(core::CommandDescriptor(
        "workspace.showWelcome", core::LocalizedString("App", "w", "Welcome"), std::nullopt, std::nullopt, {}, {}, {},
        {}, [&runs](core::CommandContext&) -> core::Task<void> {
            ++runs;
            throw std::runtime_error("ignored");
            co_return;
        }));
    services.settings->set(core::CoreSettings::showWelcomeAtLaunch, false);
    EXPECT_TRUE(delegate.applicationShouldOpenUntitledFile());
    services.settings->set(core::CoreSettings::showWelcomeAtLaunch, true);
    EXPECT_FALSE(delegate.applicationShouldOpenUntitledFile());
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }));
}

TEST(AppDelegate, TheAppearanceFollowsItsSetting)
{
    using namespace tavrin;
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    EXPECT_EQ(AppDelegate::appliedAppearance(), QStringLiteral("dark")) << "the default";
    delegate.services()->settings->set(core::CoreSettings::appearance, core::AppearanceMode::light);
    EXPECT_TRUE(QTest::qWaitFor([] { return AppDelegate::appliedAppearance() == QLatin1String("light"); }));
    delegate.services()->settings->set(core::CoreSettings::appearance, core::AppearanceMode::system);
    EXPECT_TRUE(QTest::qWaitFor([] { return AppDelegate::appliedAppearance().isEmpty(); }));
}
