#include "Core/Support/Diagnostics.h"
#include "Core/Support/LogCapture.h"
#include "Core/Support/Task.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tavrin::core;

TEST(CoreDiagnostics, CategoriesLiveUnderTheProgramsSubsystemAndAreMadeOnce)
{
    EXPECT_STREQ(CoreDiagnostics::logger().categoryName(), "local.tavrin.core");
    EXPECT_EQ(&CoreDiagnostics::logger(), &CoreDiagnostics::category("core"));
    const QLoggingCategory& paint = CoreDiagnostics::category("paint");
    EXPECT_STREQ(paint.categoryName(), "local.tavrin.paint");
    EXPECT_EQ(&paint, &CoreDiagnostics::category(std::string("pa") + "int"));
}

TEST(CoreDiagnostics, LevelsMapOntoQtMessageTypes)
{
    tests::LogCapture capture;
    CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::info, "Öffnen fertig");
    CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::error, "100% sure %s");
    auto lines = capture.matching("local.tavrin.core", "");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].type, QtInfoMsg);
    EXPECT_EQ(lines[0].text, "Öffnen fertig");
    EXPECT_EQ(lines[1].type, QtCriticalMsg);
    EXPECT_EQ(lines[1].text, "100% sure %s");  // logged as given, never read as a format
}

TEST(Signposter, IntervalsAreLoggedAsBeginAndEndLinesWithOneIdentifier)
{
    QLoggingCategory::setFilterRules(QStringLiteral("local.tavrin.signpost.debug=true"));
    tests::LogCapture capture;
    auto& poster = CoreDiagnostics::signposter();
    auto state = poster.beginInterval("render tiles", "level 2");
    poster.endInterval("render tiles", state);
    EXPECT_THROW(poster.withIntervalSignpost("failing", []() -> int { throw std::runtime_error("no"); }),
                 std::runtime_error);
    poster.emitEvent("tile ready");
    QLoggingCategory::setFilterRules(QString());

    auto lines = capture.matching("local.tavrin.signpost", "");
    ASSERT_EQ(lines.size(), 5u);
    const std::string id = "#" + std::to_string(state.id);
    EXPECT_EQ(lines[0].text, "begin render tiles " + id + " level 2");
    EXPECT_TRUE(lines[1].text.starts_with("end render tiles " + id + " ")) << lines[1].text;
    EXPECT_TRUE(lines[1].text.ends_with(" ms")) << lines[1].text;
    EXPECT_TRUE(lines[2].text.starts_with("begin failing #"));
    EXPECT_TRUE(lines[3].text.starts_with("end failing #"));
    EXPECT_EQ(lines[4].text, "event tile ready");
    EXPECT_NE(poster.makeSignpostID(), poster.makeSignpostID());
}

TEST(HeavyWorkProbe, BoundProbeCountsRecordedWorkUntilTheBindingEnds)
{
    EXPECT_EQ(CoreDiagnostics::heavyWorkProbe().get(), nullptr);
    auto probe = std::make_shared<HeavyWorkProbe>();
    {
        auto binding = CoreDiagnostics::heavyWorkProbe().bind(probe);
        EXPECT_EQ(probe->incidents(), 0);
        CoreDiagnostics::heavyWorkProbe().get()->record();
        CoreDiagnostics::heavyWorkProbe().get()->record();
    }
    EXPECT_EQ(probe->incidents(), 2);
    EXPECT_EQ(CoreDiagnostics::heavyWorkProbe().get(), nullptr);
}
