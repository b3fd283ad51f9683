#include "Core/Actions/ActionStepContext.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace tavrin::core;

namespace {

struct Radius {
    double radius = 0;
};
void to_json(Json& j, const Radius& v) { j = Json{{"radius", json::number(v.radius)}}; }
void from_json(const Json& j, Radius& v) { v.radius = json::dbl(j, "radius"); }

DocumentState documentWith(const std::vector<std::string>& names)
{
    std::vector<LayerNode> layers;
    for (const auto& name : names) layers.emplace_back(LayerID::make(), name, LayerKind::pixel());
    return DocumentState(CanvasInfo(PixelSize{64, 64}, ColorProfile::sRGB(), 72), layers, {});
}

// A context as the player makes it for one step; the run's services are not
// needed by these replays, so none are given.
std::unique_ptr<ActionStepContext> contextFor(DocumentState state, RecordedTarget target = RecordedTarget::activeLayer(),
                                              std::optional<OpaqueContent> parameters = std::nullopt,
                                              std::shared_ptr<ActionPreviousState> previous = nullptr)
{
    return std::make_unique<ActionStepContext>(std::move(state), nullptr, std::move(parameters), std::move(target), nullptr,
                                               nullptr, nullptr, nullptr, nullptr, std::move(previous));
}

Task<void> rename(DocumentState& state, std::string name)
{
    state.update(state.layers.front().id, [&](LayerNode& n) { n.name = name; });
    co_return;
}

Task<int> renameAfterAWait(DocumentState& state)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(1));
    co_await qCoro(timer).waitForTimeout();
    state.update(state.layers.front().id, [](LayerNode& n) { n.name = "waited"; });
    co_return 7;
}

Task<void> renameThenFail(DocumentState& state)
{
    state.update(state.layers.front().id, [](LayerNode& n) { n.name = "half done"; });
    throw EditError::layerLocked();
    co_return;
}

Task<std::string> twoUpdates(ActionStepContext* context)
{
    co_await context->update([](DocumentState& s) { return rename(s, "first"); });
    std::string seen;
    co_await context->update([&seen](DocumentState& s) -> Task<void> {
        seen = s.layers.front().name;
        return rename(s, "second");
    });
    co_return seen;
}

} // namespace

TEST(ActionStepContext, UpdateWorksOnACopyAndKeepsTheResult)
{
    const DocumentState original = documentWith({"A"});
    auto context = contextFor(original);
    const int result = runSync(context->update([](DocumentState& s) { return renameAfterAWait(s); }));
    EXPECT_EQ(result, 7);
    EXPECT_EQ(context->state.layers.front().name, "waited");
    EXPECT_EQ(original.layers.front().name, "A");
}

TEST(ActionStepContext, SecondUpdateSeesTheFirst)
{
    auto context = contextFor(documentWith({"A"}));
    EXPECT_EQ(runSync(twoUpdates(context.get())), "first");
    EXPECT_EQ(context->state.layers.front().name, "second");
}

TEST(ActionStepContext, AFailingBodyLeavesItsChangesInStateAndRethrowsTheSameError)
{
    auto context = contextFor(documentWith({"A"}));
    try {
        runSync(context->update([](DocumentState& s) { return renameThenFail(s); }));
        ADD_FAILURE() << "no error";
    } catch (const EditError& e) {
        EXPECT_EQ(e.kind(), EditError::Kind::layerLocked);
    }
    EXPECT_EQ(context->state.layers.front().name, "half done");
}

TEST(ActionStepContext, NotesJoinWithOneBlank)
{
    auto context = contextFor(documentWith({"A"}));
    context->note("");
    EXPECT_FALSE(context->reportNote());
    context->note("Canvas size differs.");
    context->note("");
    context->note("Tip missing.");
    EXPECT_EQ(context->reportNote(), "Canvas size differs. Tip missing.");
}

TEST(ActionStepContext, LayerResolvesTheTarget)
{
    const DocumentState state = documentWith({"A", "B"});
    EXPECT_EQ(contextFor(state)->layer(), state.layers.back().id);
    EXPECT_EQ(contextFor(state, RecordedTarget::layerNamed("A"))->layer(), state.layers.front().id);
    try {
        contextFor(state, RecordedTarget::selection())->layer();
        ADD_FAILURE();
    } catch (const EditError& e) {
        EXPECT_EQ(e.kind(), EditError::Kind::noActiveLayer);
    }
    try {
        contextFor(state, RecordedTarget::layerNamed("Z"))->layer();
        ADD_FAILURE();
    } catch (const EditError& e) {
        EXPECT_EQ(e.kind(), EditError::Kind::layerNamedNotFound);
        EXPECT_TRUE(e.isDanglingReference());
    }
}

TEST(ActionStepContext, DecodeReadsTheParametersOrSaysTheyAreMissing)
{
    const DocumentState state = documentWith({"A"});
    EXPECT_EQ(contextFor(state, RecordedTarget::activeLayer(), OpaqueContent::encoding("blur", 5, Radius{3}))->decode<Radius>().radius, 3);
    try {
        contextFor(state)->decode<Radius>();
        ADD_FAILURE();
    } catch (const EditError& e) {
        EXPECT_EQ(e.kind(), EditError::Kind::unsupported);
        EXPECT_STREQ(e.what(), "Not supported: step without parameters");
    }
    EXPECT_THROW(contextFor(state, RecordedTarget::activeLayer(), OpaqueContent("blur", 1, R"({"r":1})"))->decode<Radius>(),
                 DecodingError);
}

TEST(ActionStepContext, SkipAndPreviousState)
{
    const ActionStepSkipped skipped = ActionStepContext::skip("Nothing to fade.");
    EXPECT_EQ(skipped.reason, "Nothing to fade.");
    EXPECT_STREQ(skipped.what(), "Nothing to fade.");
    EXPECT_EQ(ActionPreviousState::maximumDepth, 3);

    const DocumentState state = documentWith({"A"});
    auto without = contextFor(state);
    EXPECT_FALSE(without->previous);
    EXPECT_FALSE(without->consumedPreviousState);
    auto previous = std::make_shared<ActionPreviousState>(documentWith({"earlier"}));
    auto with = contextFor(state, RecordedTarget::activeLayer(), std::nullopt, previous);
    EXPECT_EQ(with->previous->state.layers.front().name, "earlier");
}
