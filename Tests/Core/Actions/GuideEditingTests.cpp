#include "Core/Actions/GuideEditing.h"

#include "Core/Support/CoreErrors.h"

#include "FakeDocument.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin::core;
using namespace tavrin::core::testing;

namespace {

std::unique_ptr<ActionStepContext> stepContext(DocumentState state, std::optional<OpaqueContent> parameters)
{
    return std::make_unique<ActionStepContext>(std::move(state), nullptr, std::move(parameters),
                                               RecordedTarget::document(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr);
}

DocumentState canvasOf(std::int64_t w, std::int64_t h, double dpi = 72)
{
    return DocumentState(CanvasInfo{PixelSize{w, h}, ColorProfile::sRGB(), dpi}, {}, {});
}

OpaqueContent guideStep(const RecordedGuide& g) { return OpaqueContent::encoding("core.newGuide", 1, g); }

} // namespace

TEST(GuideEditing, LimitsOfPositionAndCount)
{
    auto doc = fakeDocument();
    EXPECT_NO_THROW(runSync(GuideEditing::addGuide(*doc, GuideAxis::vertical, 1200000)));
    EXPECT_EQ(doc->history().states().size(), 2u);
    for (const double bad : {1200001.0, double(NAN), -double(INFINITY)}) {
        try {
            runSync(GuideEditing::addGuide(*doc, GuideAxis::vertical, bad));
            FAIL() << bad;
        } catch (const EditError& e) {
            EXPECT_EQ(e.kind(), EditError::Kind::tooLarge);
        }
    }
    EXPECT_EQ(doc->history().states().size(), 2u) << "no entry for a refused guide";
    EXPECT_THROW(runSync(GuideEditing::moveGuide(*doc, doc->currentState().guides[0].id, NAN)), EditError);

    DocumentState full = canvasOf(100, 100);
    full.guides.assign(9999, Guide(QUuid::createUuid(), GuideAxis::horizontal, 1));
    auto many = std::make_shared<FakeDocument>(full);
    runSync(GuideEditing::addGuide(*many, GuideAxis::horizontal, 2));
    EXPECT_EQ(many->currentState().guides.size(), 10000u);
    EXPECT_THROW(runSync(GuideEditing::addGuide(*many, GuideAxis::horizontal, 3)), EditError);
    auto context = stepContext(many->currentState(), guideStep({GuideAxis::horizontal, 5, 0, std::nullopt}));
    EXPECT_THROW(GuideActionCommands::replay("core.newGuide", *context), EditError);
    EXPECT_EQ(context->state.guides.size(), 10000u);
}

TEST(GuideEditing, StepsAndRecordings)
{
    auto doc = fakeDocument(1920, 1080);
    const Guide g = runSync(GuideEditing::addGuide(*doc, GuideAxis::vertical, 100));
    ASSERT_EQ(doc->recorded.size(), 1u);
    EXPECT_EQ(doc->recorded[0].commandID, "core.newGuide");
    EXPECT_EQ(doc->recorded[0].parameters->payload, R"({"axis":"vertical","extent":1920,"position":100})");
    EXPECT_EQ(doc->history().entries().back().title, "Add Guide");
    EXPECT_EQ(doc->history().entries().back().symbol, std::optional<std::string>("ruler"));

    runSync(GuideEditing::moveGuide(*doc, g.id, 100));
    runSync(GuideEditing::moveGuide(*doc, QUuid::createUuid(), 5));
    runSync(GuideEditing::removeGuides(*doc, {}));
    runSync(GuideEditing::removeGuides(*doc, {QUuid::createUuid()}));
    EXPECT_EQ(doc->history().states().size(), 2u) << "nothing to do makes no step";
    runSync(GuideEditing::moveGuide(*doc, g.id, 140));
    EXPECT_EQ(doc->history().entries().back().title, "Move Guide");
    EXPECT_EQ(doc->currentState().guides[0].position, 140);

    runSync(GuideEditing::addGuide(*doc, GuideAxis::horizontal, 20));
    runSync(GuideEditing::removeGuides(*doc, {g.id, QUuid::createUuid()}));
    EXPECT_EQ(doc->currentState().guides.size(), 1u);
    EXPECT_EQ(doc->history().entries().back().title, "Delete Guides");

    runSync(GuideEditing::clearGuides(*doc));
    EXPECT_TRUE(doc->currentState().guides.empty());
    EXPECT_EQ(doc->recorded.back().commandID, "core.clearGuides");
    EXPECT_FALSE(doc->recorded.back().parameters);
    const std::size_t steps = doc->history().states().size();
    runSync(GuideEditing::clearGuides(*doc));
    EXPECT_EQ(doc->history().states().size(), steps);

    runSync(GuideEditing::setGuidesLocked(*doc, true));
    EXPECT_EQ(doc->history().entries().back().title, "Lock Guides");
    runSync(GuideEditing::setGuidesLocked(*doc, true));
    EXPECT_EQ(doc->history().states().size(), steps + 1);
    runSync(GuideEditing::setGuidesLocked(*doc, false));
    EXPECT_EQ(doc->history().entries().back().title, "Unlock Guides");
    EXPECT_EQ(doc->recorded.back().commandID, "core.lockGuides");
    EXPECT_EQ(doc->recorded.back().parameters->payload, R"({"locked":false})");
    EXPECT_FALSE(GuideEditing::areGuidesLocked(*doc));
}

TEST(GuideEditing, FindingTheGuideUnderAPoint)
{
    DocumentState state = canvasOf(500, 500);
    const Guide a(QUuid::createUuid(), GuideAxis::vertical, 10), b(QUuid::createUuid(), GuideAxis::horizontal, 30);
    state.guides = {a, b};
    auto doc = std::make_shared<FakeDocument>(state);
    EXPECT_EQ(GuideEditing::guide(*doc, PointF{20, 20}, 10)->id, a.id) << "equal distance: the earlier";
    EXPECT_EQ(GuideEditing::guide(*doc, PointF{15, 29}, 10)->id, b.id);
    EXPECT_TRUE(GuideEditing::guide(*doc, PointF{13, 100}, 3)) << "exactly at the tolerance";
    EXPECT_FALSE(GuideEditing::guide(*doc, PointF{13.5, 100}, 3));
}

TEST(GuideEditing, ReplayOnCanvasesOfOtherSizes)
{
    struct Case {
        RecordedGuide record;
        DocumentState canvas;
        double position;
    };
    const RecordedGuide hd{GuideAxis::vertical, 100, 1920, std::nullopt};
    const std::vector<Case> cases{
        {hd, canvasOf(3840, 2160), 200},
        {hd, canvasOf(1920, 1080), 100},
        {{GuideAxis::vertical, 100, 0, std::nullopt}, canvasOf(3840, 2160), 100},
        {{GuideAxis::horizontal, 100, 0, 72}, canvasOf(10, 10, 300), 300},
        {{GuideAxis::horizontal, 100, 0, 72}, canvasOf(10, 10, 0), 72},
        {{GuideAxis::horizontal, 540, 1080, std::nullopt}, canvasOf(100, 2160), 1080},
    };
    for (const Case& c : cases) {
        auto context = stepContext(c.canvas, guideStep(c.record));
        GuideActionCommands::replay("core.newGuide", *context);
        ASSERT_EQ(context->state.guides.size(), 1u);
        EXPECT_EQ(context->state.guides[0].position, c.position);
        EXPECT_EQ(context->state.guides[0].axis, c.record.axis);
    }
}

TEST(GuideEditing, ReplayOfClearLockAndFaults)
{
    DocumentState state = canvasOf(100, 100);
    state.guides = {Guide(QUuid::createUuid(), GuideAxis::vertical, 1)};
    auto clear = stepContext(state, std::nullopt);
    GuideActionCommands::replay("core.clearGuides", *clear);
    EXPECT_TRUE(clear->state.guides.empty());

    auto lock = stepContext(state, OpaqueContent::encoding("core.lockGuides", 1, RecordedGuideLock{true}));
    GuideActionCommands::replay("core.lockGuides", *lock);
    EXPECT_TRUE(lock->state.guidesLocked);

    auto missing = stepContext(state, std::nullopt);
    EXPECT_THROW(GuideActionCommands::replay("core.newGuide", *missing), EditError);
    auto other = stepContext(state, std::nullopt);
    try {
        GuideActionCommands::replay("core.somethingElse", *other);
        FAIL();
    } catch (const EditError& e) {
        EXPECT_EQ(e.kind(), EditError::Kind::unsupported);
    }
    RecordedGuide decoded;
    EXPECT_THROW(from_json(Json::parse(R"({"axis":"vertical","position":1})"), decoded), DecodingError);
}

TEST(GuideEditing, GuideDragIsOneInteractiveStep)
{
    auto doc = fakeDocument();
    const Guide g = runSync(GuideEditing::addGuide(*doc, GuideAxis::vertical, 10));
    const auto drag = GuideEditing::beginGuideDrag(*doc, g.id);
    for (const double x : {20.0, 30.0, 40.0})
        drag->update([&](DocumentState& s) { s.guides[0].position = x; });
    drag->commit();
    EXPECT_EQ(doc->history().states().size(), 3u);
    EXPECT_EQ(doc->history().entries().back().title, "Move Guide");
    EXPECT_EQ(doc->currentState().guides[0].position, 40);
}
