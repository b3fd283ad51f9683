// The coded form of a select-layers step's parameters.
#include "Features/Layers/Actions/RecordedLayerSelection.h"

#include "Core/Model/OpaqueContent.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::layers;
using core::RecordedTarget;
using StepMode = RecordedLayerSelection::Mode;

TEST(RecordedLayerSelection, EncodesModeAndTargetsAndReadsThemBack)
{
    for (StepMode mode : allRecordedLayerSelectionModes) {
        const RecordedLayerSelection record{mode, {RecordedTarget::layerNamed("Sky"), RecordedTarget::layerFromTop(2)}};
        const auto content = core::OpaqueContent::encoding(std::string(RecordedLayerSelection::contentTypeID),
                                                           RecordedLayerSelection::version, record);
        EXPECT_EQ(content.decode<RecordedLayerSelection>(), record) << rawValue(mode);
    }
    const core::Json coded = RecordedLayerSelection{StepMode::addRange, {}};
    EXPECT_EQ(coded, core::json::parse(R"({"mode":"addRange","targets":[]})"));
}

TEST(RecordedLayerSelection, RefusesMissingKeysUnknownModesAndMalformedTargets)
{
    for (const char* payload : {R"({"targets":[]})", R"({"mode":"all"})", R"({"mode":"Replace","targets":[]})",
                                R"({"mode":"select","targets":[]})", R"({"mode":"add","targets":{}})",
                                R"({"mode":"add","targets":[{"nowhere":{}}]})", R"({"mode":3,"targets":[]})"}) {
        const core::OpaqueContent content("layers.layerSelection", 1, payload);
        EXPECT_THROW((void)content.decode<RecordedLayerSelection>(), core::DecodingError) << payload;
    }
}
