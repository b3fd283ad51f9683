// Automatic numbered names and copy names.
#include "Features/Layers/Model/LayerNaming.h"

#include "Core/Editing/EditTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tavrin;
using namespace tavrin::layers;
using core::LayerID;
using core::LayerKind;
using core::LayerNode;
using core::tests::pixelLayer;

namespace {

core::DocumentState namingDocument(std::vector<LayerNode> layers)
{
    return core::tests::document({8, 8}, std::move(layers));
}

} // namespace

TEST(LayerNaming, TheNumberANameCarries)
{
    struct Case {
        std::string name;
        std::optional<std::int64_t> number;
    };
    const std::vector<Case> cases{
        {"Layer 1", 1},
        {"Layer 007", 7},
        {"Layer 9223372036854775807", INT64_MAX},
        {"Layer 9223372036854775808", std::nullopt},
        {"Layer 99999999999999999999", std::nullopt},
        {"Layer", std::nullopt},
        {"Layer ", std::nullopt},
        {"Layer -2", std::nullopt},
        {"Layer +2", std::nullopt},
        {"Layer 2a", std::nullopt},
        {"Layer 2 ", std::nullopt},
        {"Layer \xEF\xBC\x92", std::nullopt},  // a full-width digit two
        {"layer 2", std::nullopt},
        {"Group 2", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(LayerNaming::number(c.name, "Layer %lld"), c.number) << c.name;
    // A suffix after the number, and a pattern without a placeholder.
    EXPECT_EQ(LayerNaming::number("Ebene 4 neu", "Ebene %lld neu"), 4);
    EXPECT_EQ(LayerNaming::number("Ebene  neu", "Ebene %lld neu"), std::nullopt);
    EXPECT_EQ(LayerNaming::number("Layer 4", "Layer"), std::nullopt);
}

TEST(LayerNaming, NextContinuesAfterTheHighestNumberInUseNestedLayersIncluded)
{
    EXPECT_EQ(LayerNaming::next(LayerNaming::layerPattern(), namingDocument({})), "Layer 1");

    const LayerNode group(LayerID::make(), "Group 2", LayerKind::group({pixelLayer("Layer 10")}, false));
    const auto state = namingDocument({pixelLayer("Layer 1"), pixelLayer("Layer 3"), group});
    EXPECT_EQ(LayerNaming::next(LayerNaming::layerPattern(), state), "Layer 11");
    EXPECT_EQ(LayerNaming::next(LayerNaming::groupPattern(), state), "Group 3");
    EXPECT_EQ(LayerNaming::next(LayerNaming::fillPattern(), state), "Color Fill 1");
    EXPECT_EQ(LayerNaming::next(LayerNaming::gradientFillPattern(), state), "Gradient Fill 1");
    EXPECT_EQ(LayerNaming::next("Plain", state), "Plain");
}

TEST(LayerNaming, ANameCarryingTheLargestNumberDoesNotOverflowTheNumbering)
{
    const auto state = namingDocument({pixelLayer("Layer 4"), pixelLayer("Layer 9223372036854775807"),
                                       pixelLayer("Layer 99999999999999999999")});
    EXPECT_EQ(LayerNaming::next(LayerNaming::layerPattern(), state), "Layer 5");
    const auto alone = namingDocument({pixelLayer("Layer 9223372036854775807")});
    EXPECT_EQ(LayerNaming::next(LayerNaming::layerPattern(), alone), "Layer 1");
    const auto below = namingDocument({pixelLayer("Layer 9223372036854775806")});
    EXPECT_EQ(LayerNaming::next(LayerNaming::layerPattern(), below), "Layer 9223372036854775807");
}

TEST(LayerNaming, CopyNamesCountOnPastExistingCopiesAndKeepTheSourceNameAsItIs)
{
    const auto state = namingDocument(
        {pixelLayer("Background"), pixelLayer("Background copy"), pixelLayer("Background copy 2")});
    EXPECT_EQ(LayerNaming::copyName("Background", state), "Background copy 3");
    EXPECT_EQ(LayerNaming::copyName("Background copy", state), "Background copy copy");
    EXPECT_EQ(LayerNaming::copyName("Background copy 2", state), "Background copy 2 copy");
    EXPECT_EQ(LayerNaming::copyName("Unique", state), "Unique copy");
    EXPECT_EQ(LayerNaming::copyName("100% %@ %lld", state), "100% %@ %lld copy");
}
