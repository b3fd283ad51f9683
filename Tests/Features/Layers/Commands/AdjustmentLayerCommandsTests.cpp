// The action steps that make and change adjustment layers, their parameter
// forms, and the layers panel's recorded creation.
#include "Features/Layers/Commands/AdjustmentLayerCommands.h"

#include "Features/Layers/LayersPackage.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Examples/ExamplePackage.h"
#include "Core/Extensibility/NullCommandContext.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::layers;
using namespace tavrin::core;
using namespace tavrin::core::tests;

namespace
{

struct AdjustmentStepsRig {
    FeatureRegistry registry;

    AdjustmentStepsRig()
    {
        LayersPackage::registerIn(registry);
        registry.registerAdjustment(std::make_shared<ExampleExposure>());
    }

    std::exception_ptr replay(const std::string& id, DocumentState& state, std::optional<OpaqueContent> parameters,
                              RecordedTarget target = RecordedTarget::activeLayer())
    {
        EditContext edit(state, {}, {}, {}, {});
        ActionStepContext step(state, &edit, std::move(parameters), std::move(target), &registry, nullptr, nullptr,
                               nullptr, nullptr, nullptr);
        const std::exception_ptr error = runCatching(registry.command(id)->replay(step));
        state = step.state;
        return error;
    }
};

std::string adjustmentStepsMessage(const std::exception_ptr& error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

OpaqueContent adjustmentStepsExposure(double ev)
{
    return OpaqueContent::encoding("example.exposure", 1, ExampleExposureParameters{ev});
}

OpaqueContent adjustmentStepsEnvelope(Json members, std::int64_t version = 1)
{
    Json content;
    to_json(content, adjustmentStepsExposure(2));
    members["content"] = std::move(content);
    return OpaqueContent{"layers.adjustmentLayerEnvelope", version, json::dump(members)};
}

/// Parameters that can be stored once only: the second attempt, the
/// insertion's own, fails.
struct AdjustmentStepsFlakyParameters {
    double ev = 0;
    bool operator==(const AdjustmentStepsFlakyParameters&) const = default;
};
int adjustmentStepsFlakyStores = 0;
void to_json(Json& j, const AdjustmentStepsFlakyParameters& v)
{
    if (++adjustmentStepsFlakyStores > 1) throw EditError::tooLarge();
    j = Json{{"ev", v.ev}};
}
void from_json(const Json& j, AdjustmentStepsFlakyParameters& v) { v.ev = json::dbl(j, "ev"); }

class AdjustmentStepsFlaky final : public TypedAdjustment<AdjustmentStepsFlakyParameters>
{
public:
    const AdjustmentDescriptor& descriptor() const override
    {
        static const AdjustmentDescriptor d{"test.flaky", LocalizedString("Layers", "test.flaky", "Flaky"), "circle",
                                            1, "tone"};
        return d;
    }
    AdjustmentKind kind() const override { return AdjustmentKind::pointwise; }
    std::int64_t currentVersion() const override { return 1; }
    Parameters migrate(const std::string&, std::int64_t) const override { return {}; }
    std::int64_t margin(const Parameters&, double) const override { return 0; }
    Image apply(const Image& image, const Parameters&, const FilterRenderContext&) const override { return image; }
};

} // namespace

TEST(AdjustmentLayerCommands, AMakeStepReadsEveryParameterForm)
{
    AdjustmentStepsRig rig;
    struct Case {
        std::string name;
        std::optional<OpaqueContent> parameters;
        std::string error;
        std::string layerName;
        float opacity;
        LayerBlendMode mode;
        double ev;
    };
    const std::vector<Case> cases{
        {"none", std::nullopt, "Not supported: the step does not say which adjustment is meant", "", 1,
         LayerBlendMode::normal, 0},
        {"empty payload", OpaqueContent{"example.exposure", 1, ""}, "", "Exposure", 1, LayerBlendMode::normal, 0},
        {"plain", adjustmentStepsExposure(1.5), "", "Exposure", 1, LayerBlendMode::normal, 1.5},
        {"named", OpaqueContent::encoding("core.namedContent", 1, NamedContent{"  ", adjustmentStepsExposure(1)}),
         "", "Exposure", 1, LayerBlendMode::normal, 1},
        {"too opaque", adjustmentStepsEnvelope({{"opacity", 1.7}, {"blendMode", "passThrough"}, {"name", "Lift"}}),
         "", "Lift", 1, LayerBlendMode::normal, 2},
        {"negative", adjustmentStepsEnvelope({{"opacity", -0.2}, {"blendMode", "nothing"}}), "", "Exposure", 0,
         LayerBlendMode::normal, 2},
        {"screen", adjustmentStepsEnvelope({{"blendMode", "screen"}}), "", "Exposure", 1, LayerBlendMode::screen, 2},
        {"version 2", adjustmentStepsEnvelope({{"opacity", 0.5}}, 2), "unsupported", "", 1, LayerBlendMode::normal,
         0}};
    for (const Case& c : cases) {
        DocumentState state = document({8, 8}, {pixelLayer("a")});
        const std::exception_ptr error = rig.replay("layers.newAdjustment", state, c.parameters);
        if (!c.error.empty()) {
            ASSERT_TRUE(error) << c.name;
            if (c.error != "unsupported")
                EXPECT_EQ(adjustmentStepsMessage(error), c.error) << c.name;
            else
                EXPECT_TRUE(holds<ContentError>(error)) << c.name;
            EXPECT_EQ(state.layers.size(), 1u) << c.name;
            continue;
        }
        ASSERT_EQ(error, nullptr) << c.name << ": " << adjustmentStepsMessage(error);
        const std::optional<LayerNode> made = state.activeLayer();
        ASSERT_TRUE(made && made->kind.kind() == LayerKind::Case::adjustment) << c.name;
        EXPECT_EQ(made->name, c.layerName) << c.name;
        EXPECT_EQ(made->opacity, c.opacity) << c.name;
        EXPECT_EQ(made->blendMode, c.mode) << c.name;
        EXPECT_EQ(made->kind.payload()->decode<ExampleExposureParameters>().ev, c.ev) << c.name;
        ASSERT_TRUE(made->mask) << c.name;
        EXPECT_FLOAT_EQ(state.pixels.at(made->id).mask->value(7, 7), 1.0f) << c.name;
    }
}

TEST(AdjustmentLayerCommands, ASetStepNeedsAnAdjustmentLayerOfTheSameAdjustment)
{
    AdjustmentStepsRig rig;
    DocumentState state = document({8, 8}, {pixelLayer("pixels")});
    const std::exception_ptr onPixels = rig.replay("layers.setAdjustment", state, adjustmentStepsExposure(1),
                                                   RecordedTarget::layerNamed("pixels"));
    EXPECT_EQ(adjustmentStepsMessage(onPixels), "Not supported: this step needs an adjustment layer");

    ASSERT_EQ(rig.replay("layers.newAdjustment", state, adjustmentStepsExposure(1)), nullptr);
    const LayerID made = *state.activeLayerID;
    ASSERT_EQ(rig.replay("layers.setAdjustment", state, adjustmentStepsExposure(3)), nullptr);
    const LayerNode* node = state.findNode(made);
    EXPECT_EQ(node->kind.payload()->decode<ExampleExposureParameters>().ev, 3);
    EXPECT_EQ(node->name, "Exposure");
    EXPECT_TRUE(node->mask.has_value());
}

TEST(AdjustmentLayerCommands, TheirPerformsSayWhereTheWorkIsDone)
{
    AdjustmentStepsRig rig;
    for (const std::string id : {"layers.newAdjustment", "layers.setAdjustment"}) {
        const CommandDescriptor* command = rig.registry.command(id);
        ASSERT_TRUE(command) << id;
        EXPECT_TRUE(command->isRecordable()) << id;
        tavrin::tests::NullCommandContext context;
        EXPECT_TRUE(isEditError(runCatching(command->perform(context)), EditError::Kind::unsupported))
            << id;
    }
}

TEST(AdjustmentLayerCommands, CreateRecordsItsStepAndLeavesNothingPendingWhenTheInsertionFails)
{
    std::shared_ptr<DocumentSession> session = makeSession(document({8, 8}, {pixelLayer("a")}));
    ASSERT_EQ(runCatching(AdjustmentLayerCommands::create(std::make_shared<ExampleExposure>(), *session)), nullptr);
    const HistoryEntry& entry = session->history().entries()[session->history().current()];
    ASSERT_TRUE(entry.command);
    EXPECT_EQ(entry.command->commandID, "layers.newAdjustment");
    EXPECT_EQ(entry.command->parameters->typeID, "example.exposure");
    EXPECT_EQ(session->nextRecording(), nullptr);

    const std::size_t before = session->history().entries().size();
    adjustmentStepsFlakyStores = 0;
    const std::exception_ptr error =
        runCatching(AdjustmentLayerCommands::create(std::make_shared<AdjustmentStepsFlaky>(), *session));
    EXPECT_TRUE(isEditError(error, EditError::Kind::tooLarge));
    EXPECT_EQ(session->nextRecording(), nullptr);
    EXPECT_EQ(session->history().entries().size(), before);
}
