#include "Core/Extensibility/FrameLayerHandler.h"
#include "Core/Model/SourceAvailability.h"
#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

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

TEST(FrameLayerHandler, NewerPayloadIsRefusedWithItsVersionButStaysDrawable)
{
    FrameContent frame;
    frame.rect = {0, 0, 10, 10};
    frame.sourceID = SourceID::make();
    OpaqueContent newer = frame.content();
    newer.version = 2;
    const auto& handler = *FrameLayerHandler::shared();
    const std::string expected = "The layer content has an unsupported version (2).";
    for (const auto& attempt : {std::function<void()>([&] { FrameLayerHandler::decode(newer); }),
                                std::function<void()>([&] { handler.migrate(newer); })}) {
        try {
            attempt();
            ADD_FAILURE() << "no error";
        } catch (const ContentError& error) {
            EXPECT_EQ(std::string(error.what()), expected);
        }
    }
    const LayerNode node(LayerID::make(), "Frame", LayerKind::content(newer));
    EXPECT_FALSE(FrameLayerHandler::content(&node));
    EXPECT_FALSE(handler.status(newer));
    EXPECT_TRUE(handler.canRender(newer));
    EXPECT_TRUE(FrameLayerHandler::content(LayerNode(LayerID::make(), "Frame", LayerKind::content(frame.content()))));
    EXPECT_FALSE(FrameLayerHandler::content(LayerNode(LayerID::make(), "Pixels", LayerKind::pixel())));
    EXPECT_FALSE(FrameLayerHandler::content(std::optional<LayerNode>()));
}

TEST(FrameLayerHandler, MigrateClampsAnOldPayload)
{
    FrameContent frame;
    frame.rect = {0, 0, 10, 10};
    OpaqueContent old = frame.content();
    old.version = 0;
    auto json = nlohmann::json::parse(old.payload);
    json["rect"] = {{"x", -5000000}, {"y", 0}, {"width", 10}, {"height", 10}};
    old.payload = json.dump();
    const OpaqueContent migrated = FrameLayerHandler::shared()->migrate(old);
    EXPECT_EQ(migrated.version, 1);
    EXPECT_EQ(FrameLayerHandler::decode(migrated).rect.x, -1200000);
}

TEST(FrameLayerHandler, FollowsOnlyScaleAndMove)
{
    FrameContent frame;
    frame.rect = {10, 20, 100, 40};
    frame.placement = FrameTransform(2, 0, 0, 2, 10, 20);
    const auto& handler = *FrameLayerHandler::shared();

    const auto doubled = handler.transformed(frame.content(), AffineTransform{2, 0, 0, 2, 10, 0});
    ASSERT_TRUE(doubled);
    const FrameContent big = FrameLayerHandler::decode(*doubled);
    EXPECT_EQ(big.rect, (PixelRect{30, 40, 200, 80}));
    EXPECT_EQ(big.placement, FrameTransform(4, 0, 0, 4, 30, 40));

    const auto mirrored = handler.transformed(frame.content(), AffineTransform{-1, 0, 0, 1, 0, 0});
    ASSERT_TRUE(mirrored);
    const FrameContent m = FrameLayerHandler::decode(*mirrored);
    EXPECT_EQ(m.rect, (PixelRect{-110, 20, 100, 40}));
    EXPECT_EQ(m.placement, FrameTransform(-2, 0, 0, 2, -10, 20));
    EXPECT_FALSE(m.flippedH);

    for (const AffineTransform& refused : {AffineTransform::rotation(0.3), AffineTransform{0, 0, 0, 1, 0, 0},
                                           AffineTransform{1, 0, 0, 1, std::nan(""), 0}})
        EXPECT_FALSE(handler.transformed(frame.content(), refused));
    OpaqueContent newer = frame.content();
    newer.version = 2;
    EXPECT_FALSE(handler.transformed(newer, AffineTransform{}));
}

TEST(FrameLayerHandler, SummaryNamesSizeAndImage)
{
    FrameContent frame;
    frame.rect = {0, 0, 300, 150};
    const auto& handler = *FrameLayerHandler::shared();
    EXPECT_EQ(handler.accessibilitySummary(frame.content()), "Placeholder frame, 300 × 150 px, empty");
    frame.sourceID = SourceID::make();
    EXPECT_EQ(handler.accessibilitySummary(frame.content()), "Placeholder frame, 300 × 150 px, empty");
    frame.sourceName = "Beach.jpg";
    EXPECT_EQ(handler.accessibilitySummary(frame.content()),
              "Placeholder frame, 300 × 150 px, filled with Beach.jpg");
}
