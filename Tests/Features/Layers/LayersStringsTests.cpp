// The library's string table and its two look-ups.
#include "Features/Layers/LayersPackage.h"
#include "Features/Layers/LayersStrings.h"

#include "Core/Support/Localized.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::layers;

TEST(LayersStrings, TheTableIsReadAndMissingKeysGiveTheirEnglishDefault)
{
    // Read from the table, not from the default given here.
    EXPECT_EQ(core::localized("Layers", "layers.package.name", "not from the table"), "Layers");
    EXPECT_EQ(LayersStrings::s("layers.test.missing", "Fallback"), "Fallback");
    EXPECT_EQ(LayersStrings::r("layers.test.missing", "Later").resolved(), "Later");
    EXPECT_EQ(LayersPackage::displayName().resolved(), "Layers");
    EXPECT_EQ(LayersPackage::displayName().table(), "Layers");
}

TEST(LayersStrings, PlaceholdersComeBackUntouchedUnlessArgumentsAreGiven)
{
    EXPECT_EQ(LayersStrings::s("layers.name.layerNumbered", "Layer %lld"), "Layer %lld");
    EXPECT_EQ(LayersStrings::s("layers.name.copy", "%@ copy"), "%@ copy");
    EXPECT_EQ(LayersStrings::s("layers.name.layerNumbered", "Layer %lld", {7}), "Layer 7");
    EXPECT_EQ(LayersStrings::r("layers.name.copy", "%@ copy", {"Sky"}).resolved(), "Sky copy");
}
