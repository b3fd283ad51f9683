// Records made without explicit values start from the values that stored
// documents and recorded steps rely on.
#include "Core/Model/HistoryHoldpoint.h"
#include "Core/Model/FrameContent.h"
#include "Core/Model/Layers.h"
#include "Core/Model/RulerUnit.h"

#include <gtest/gtest.h>

using namespace tavrin::core;

TEST(InitialValues, LayerRecords)
{
    LayerNode node(LayerID::make(), "Layer", LayerKind::pixel());
    EXPECT_TRUE(node.isVisible);
    EXPECT_EQ(node.opacity, 1.0f);
    EXPECT_EQ(node.fillOpacity, 1.0f);
    EXPECT_EQ(node.blendMode, LayerBlendMode::normal);
    EXPECT_FALSE(node.isClipped);
    EXPECT_FALSE(node.mask);
    EXPECT_TRUE(node.effects->empty());
    EXPECT_TRUE(node.extensions->empty());

    LayerMaskInfo mask;
    EXPECT_TRUE(mask.isEnabled);
    EXPECT_TRUE(mask.isLinked);
    EXPECT_EQ(mask.density, 1.0f);

    EXPECT_EQ(LayerLocks::transparency.rawValue, 1);
    EXPECT_EQ(LayerLocks::pixels.rawValue, 2);
    EXPECT_FALSE(LayerPixels::emptyColor().mask);
    EXPECT_EQ(RulerScale::minMinorSpacing, 4.0);
    EXPECT_EQ(HoldpointLimits::maxHoldpoints, 100u);
}

TEST(InitialValues, FrameRecords)
{
    FrameContent frame;
    EXPECT_TRUE(frame.aspectLocked);
    EXPECT_EQ(frame.cornerRadius, 0.0);
    EXPECT_EQ(frame.placement, FrameTransform::identity());
    EXPECT_FALSE(frame.sourceID);
    EXPECT_FALSE(frame.placementGroup);
    EXPECT_FALSE(frame.aspectRatio);
    EXPECT_EQ(FrameContent::currentVersion, 1);
    const FrameTransform id = FrameTransform::identity();
    EXPECT_EQ(std::vector<double>({id.a, id.b, id.c, id.d, id.tx, id.ty}), std::vector<double>({1, 0, 0, 1, 0, 0}));
}
