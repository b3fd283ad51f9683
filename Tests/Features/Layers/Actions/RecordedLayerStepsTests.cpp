// The parameter records of translated layer steps and the readers that
// interpret a step's parameters.
#include "Features/Layers/Actions/RecordedLayerSteps.h"

#include "Core/Support/CodingErrors.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::layers;
using namespace tavrin::core;

namespace {

OpaqueContent recordedStepsPayload(const std::string& json, std::int64_t version = 1)
{
    return OpaqueContent("layers.test", version, json);
}

std::string recordedStepsMessage(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

} // namespace

TEST(RecordedLayerSteps, TheLayerIndexChecksParametersAndVersion)
{
    EXPECT_EQ(recordedStepsMessage([] { RecordedLayerIndex::indexIn(recordedStepsPayload(R"({"index": 3})", 2)); }),
              "The layer content has an unsupported version (2).");
    for (const std::int64_t version : {0, 1})
        EXPECT_EQ(RecordedLayerIndex::indexIn(recordedStepsPayload(R"({"index": -1})", version)), -1);
    EXPECT_EQ(recordedStepsMessage([] { RecordedLayerIndex::indexIn(std::nullopt); }),
              "Not supported: this step does not say which position the layer should go to");
    EXPECT_THROW(RecordedLayerIndex::indexIn(recordedStepsPayload(R"({"index": 2.5})")), DecodingError);
}

TEST(RecordedLayerSteps, ARasterizeDemandOfOnlySpacesIsNone)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {R"({"requiredContentType": "   "})", std::nullopt},
        {R"({"requiredContentType": " text.layer"})", std::string(" text.layer")},
        {R"({"requiredContentType": "\n\t"})", std::nullopt},
    };
    for (const auto& [json, expected] : cases)
        EXPECT_EQ(RecordedRasterizeDemand::requiredContentTypeIn(recordedStepsPayload(json)), expected) << json;
    EXPECT_EQ(RecordedRasterizeDemand::requiredContentTypeIn(std::nullopt), std::nullopt);
    EXPECT_THROW(RecordedRasterizeDemand::requiredContentTypeIn(recordedStepsPayload("{}")), DecodingError);
}

TEST(RecordedLayerSteps, TransparencySelectionModesAreExact)
{
    EXPECT_EQ(RecordedTransparencySelection::modeIn(std::nullopt), SelectionMode::replace);
    EXPECT_EQ(RecordedTransparencySelection::modeIn(recordedStepsPayload(R"({"mode": "intersect"})")),
              SelectionMode::intersect);
    EXPECT_EQ(recordedStepsMessage(
                  [] { RecordedTransparencySelection::modeIn(recordedStepsPayload(R"({"mode": "Add"})")); }),
              "Not supported: this step uses a selection mode this version does not know (Add)");
    EXPECT_EQ(RecordedTransparencySelection{"subtract"}.selectionMode(), SelectionMode::subtract);
    EXPECT_EQ(RecordedTransparencySelection{"Replace"}.selectionMode(), std::nullopt);
}

TEST(RecordedLayerSteps, GroupMembersOfAnEmptyOrMissingListAreNone)
{
    for (const std::int64_t version : {1, 2}) {
        EXPECT_EQ(RecordedGroupName::membersIn(recordedStepsPayload(R"({"name": "G", "from": []})", version)),
                  std::nullopt);
        EXPECT_EQ(RecordedGroupName::membersIn(recordedStepsPayload(R"({"name": "G"})", version)), std::nullopt);
        const auto members = RecordedGroupName::membersIn(
            recordedStepsPayload(R"({"name": "", "from": [{"layerFromTop": {"_0": 1}}]})", version));
        ASSERT_TRUE(members);
        EXPECT_EQ(*members, std::vector<RecordedTarget>{RecordedTarget::layerFromTop(1)});
    }
    EXPECT_EQ(RecordedGroupName::membersIn(std::nullopt), std::nullopt);
    EXPECT_THROW(RecordedGroupName::membersIn(recordedStepsPayload(R"({"from": []})")), DecodingError);
    EXPECT_THROW(RecordedGroupName::membersIn(recordedStepsPayload(R"({"name": "G", "from": [{"nope": 1}]})")),
                 DecodingError);
}

TEST(RecordedLayerSteps, RecordsRoundTripAndFillChangesMayBeEmpty)
{
    const RecordedFillChange empty = json::parse("{}").get<RecordedFillChange>();
    EXPECT_FALSE(empty.color);
    EXPECT_FALSE(empty.gradient);
    EXPECT_EQ(json::dump(Json(empty)), "{}");
    RecordedFillChange change;
    change.color = RGBAColor(1, 0.5f, 0, 1);
    EXPECT_EQ(Json(change).get<RecordedFillChange>(), change);

    RecordedGradientFill fill{GradientFillModel::defaultModel(), "", LayerBlendMode::multiply, 1.5f};
    const RecordedGradientFill decoded = Json(fill).get<RecordedGradientFill>();
    EXPECT_EQ(decoded, fill);
    EXPECT_EQ(decoded.opacity, 1.5f) << "not clamped";
    EXPECT_THROW(json::parse(R"({"gradient": {}, "name": "", "blendMode": "nope", "opacity": 1})")
                     .get<RecordedGradientFill>(),
                 std::exception);

    const RecordedMaskTransfer transfer{RecordedTarget::layerNamed("Mask source")};
    EXPECT_EQ(Json(transfer).get<RecordedMaskTransfer>(), transfer);
    EXPECT_EQ(Json(RecordedCopyName{" Sky "}).get<RecordedCopyName>().name, " Sky ");
    EXPECT_THROW(json::parse("{}").get<RecordedCopyName>(), DecodingError);
    EXPECT_THROW(json::parse(R"({"source": 3})").get<RecordedMaskTransfer>(), DecodingError);
}
