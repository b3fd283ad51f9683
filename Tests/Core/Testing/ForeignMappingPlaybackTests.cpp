#include "Core/Testing/ForeignMappingPlayback.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tavrin::core;
namespace Playback = ForeignMappingPlayback;

namespace {

Task<void> playbackNeedsParameters(ActionStepContext& context)
{
    (void)context.decode<int>();
    co_return;
}

Task<void> playbackRefuses(ActionStepContext&)
{
    throw EditError::unsupported("the sky is missing");
    co_return;
}

Task<void> playbackFine(ActionStepContext&) { co_return; }

/// A registry with one mapping per way a probe can end.
std::shared_ptr<FeatureRegistry> playbackRegistry()
{
    auto registry = std::make_shared<FeatureRegistry>();
    const auto command = [&](const char* id, std::function<Task<void>(ActionStepContext&)> replay) {
        registry->registerCommand(
            CommandDescriptor(id, LocalizedString("Core", id, id), std::nullopt, std::nullopt, {}, {}, {}, replay));
    };
    command("probe.needs", playbackNeedsParameters);
    command("probe.refuses", playbackRefuses);
    command("probe.fine", playbackFine);
    registry->registerForeignCommand(ForeignCommandMapping::plain("needs", std::nullopt, "probe.needs"));
    registry->registerForeignCommand(ForeignCommandMapping::plain("refuses", std::nullopt, "probe.refuses"));
    registry->registerForeignCommand(ForeignCommandMapping::plain("fine", std::string("Lyr "), "probe.fine"));
    registry->registerForeignCommand(ForeignCommandMapping::refused("skip", std::nullopt, CoreStrings::r("k", "No.")));
    registry->registerForeignCommand(ForeignCommandMapping(
        ForeignCommandKey("throws"), std::string("probe.fine"), std::nullopt,
        [](const ForeignStep&, const ForeignTranslationContext&) -> ForeignStepTranslation {
            throw std::runtime_error("broken");
        }));
    return registry;
}

std::shared_ptr<DocumentSession> playbackSession(std::shared_ptr<FeatureRegistry> registry)
{
    return tests::makeSession(tests::document({16, 16}, {tests::pixelLayer("Background")}), std::move(registry));
}

} // namespace

TEST(ForeignMappingPlayback, SortsEveryMappingByItsOutcome)
{
    auto session = playbackSession(playbackRegistry());
    const Playback::Report report = runSync(Playback::probe(session, std::nullopt, {}, {"needs", "refuses"}));
    EXPECT_EQ(report.considered, 5);
    EXPECT_EQ(report.considered,
              static_cast<std::int64_t>(report.played.size() + report.notTranslated.size()));
    EXPECT_EQ(report.played, (std::vector<std::string>{"fine [Lyr ]", "needs", "refuses"}));
    EXPECT_EQ(report.notTranslated, (std::vector<std::string>{"skip", "throws"}));
    ASSERT_EQ(report.offenders.size(), 1u);
    EXPECT_EQ(report.offenders[0].kind, Playback::Kind::missingParameters);
    EXPECT_EQ(report.offenders[0].commandID, "probe.needs");
    ASSERT_EQ(report.excused.size(), 1u);
    EXPECT_EQ(report.excused[0].kind, Playback::Kind::otherFailure);
    EXPECT_FALSE(report.isClean());
    EXPECT_EQ(report.summary(), "Probelauf: 5 Zuordnungen betrachtet · 3 abgespielt · 2 ohne Werte nicht übersetzbar · "
                                "1 entschuldigt · 1 gescheitert\n  needs → probe.needs [missingParameters]: " +
                                    report.offenders[0].reason);
}

TEST(ForeignMappingPlayback, OnlyAndSamplesChooseWhatIsPlayed)
{
    auto session = playbackSession(playbackRegistry());
    const auto none = runSync(Playback::probe(session, std::set<std::string>{}, {}, {}));
    EXPECT_EQ(none.summary(), "Probelauf: 0 Zuordnungen betrachtet · 0 abgespielt · 0 ohne Werte nicht übersetzbar · 0 "
                              "entschuldigt · 0 gescheitert");
    EXPECT_TRUE(none.isClean());

    // The sample replaces the synthesized step of its key.
    ForeignStep sample{"refuses", "sample", true, false, std::nullopt, std::nullopt};
    const auto chosen =
        runSync(Playback::probe(session, std::set<std::string>{"refuses"}, {{"refuses", sample}}, {}));
    EXPECT_EQ(chosen.considered, 1);
    ASSERT_EQ(chosen.offenders.size(), 1u);
    EXPECT_EQ(chosen.offenders[0].kind, Playback::Kind::otherFailure);
    EXPECT_NE(chosen.offenders[0].reason.find("the sky is missing"), std::string::npos);
    EXPECT_EQ(Playback::kindFromRawValue("otherFailure"), Playback::Kind::otherFailure);
    EXPECT_EQ(Playback::kindFromRawValue("OtherFailure"), std::nullopt);
}
