#include "Core/Extensibility/FrameLayerHandler.h"
#include "Core/Model/SourceAvailability.h"
#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>

using namespace tavrin::core;

TEST(FrameLayerHandler, DecodesOnlyItsOwnTypeAndVersions)
{
    FrameContent frame;
    frame.rect = {0, 0, 10, 10};
    const OpaqueContent content = frame.content();
    EXPECT_EQ(FrameLayerHandler::decode(content).rect, frame.rect);

    OpaqueContent newer = content;
    newer.version = 2;
    EXPECT_THROW(FrameLayerHandler::decode(newer), ContentError);
    OpaqueContent other = content;
    other.typeID = "text.layer";
    EXPECT_THROW(FrameLayerHandler::decode(other), ContentError);

    const auto& handler = *FrameLayerHandler::shared();
    EXPECT_THROW(handler.migrate(newer), ContentError);
    EXPECT_EQ(handler.migrate(content).version, 1);
    // Unreadable content is drawable as far as the warning is concerned.
    EXPECT_TRUE(handler.canRender(newer));
    EXPECT_FALSE(handler.status(newer));
    EXPECT_EQ(handler.accessibilitySummary(newer), "Placeholder frame (unreadable)");
}

TEST(FrameLayerHandler, AFrameWhoseImageIsMissingIsFlagged)
{
    FrameContent frame;
    frame.rect = {0, 0, 10, 10};
    frame.sourceID = SourceID::make();
    const OpaqueContent content = frame.content();
    const auto& handler = *FrameLayerHandler::shared();
    EXPECT_FALSE(handler.canRender(content));
    const auto status = handler.status(content);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->symbol, "exclamationmark.triangle.fill");
    EXPECT_EQ(status->message, "The image of this frame is missing");

    SourceAvailability::registerSources(std::vector<SourceID>{*frame.sourceID});
    EXPECT_TRUE(handler.canRender(content));
    EXPECT_FALSE(handler.status(content));
}
