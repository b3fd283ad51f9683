#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/Extensibility/ForeignMappings.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tavrin::core;

TEST(ForeignAdjustmentCatalog, ATranslatorMayUseTheCatalogueWhileAnotherThreadRegisters)
{
    ForeignAdjustmentCatalog catalog;
    catalog.registerTranslator("Lvls", [&catalog](const ForeignObject* descriptor) {
        // Asks the catalogue again while it runs: the lock must not be held now.
        const auto ids = catalog.registeredClassIDs();
        auto inner = catalog.translate("Crv ", descriptor);
        ForeignAdjustmentTranslation result = inner ? *inner : ForeignAdjustmentTranslation{};
        result.reasonCodes.push_back(std::to_string(ids.size()));
        return result;
    });
    catalog.registerTranslator("Crv ", [](const ForeignObject* descriptor) {
        return ForeignAdjustmentTranslation{OpaqueContent("effects.curves", 1, descriptor ? descriptor->classID : ""),
                                            {}};
    });

    std::thread registering([&] {
        for (int i = 0; i < 500; ++i) catalog.registerTranslator("x" + std::to_string(i % 50), [](const ForeignObject*) {
            return ForeignAdjustmentTranslation{};
        });
    });
    const ForeignObject descriptor("Crvs", {});
    for (int i = 0; i < 2000; ++i) {
        const auto result = catalog.translate("Lvls", &descriptor);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->content.payload, "Crvs");
    }
    registering.join();
    EXPECT_EQ(catalog.registeredClassIDs().size(), 52u);
}

TEST(ForeignAdjustmentCatalog, RefusalsPassUnchangedAndAbsentDescriptorsStillReachTheTranslator)
{
    ForeignAdjustmentCatalog catalog;
    bool sawNothing = false;
    catalog.registerTranslator("HStr", [](const ForeignObject*) -> ForeignAdjustmentTranslation {
        throw ForeignAdjustmentError::refused("colour ranges");
    });
    catalog.registerTranslator("BanW", [&](const ForeignObject* descriptor) {
        sawNothing = descriptor == nullptr;
        return ForeignAdjustmentTranslation{};
    });
    try {
        catalog.translate("HStr", nullptr);
        FAIL();
    } catch (const ForeignAdjustmentError& error) {
        EXPECT_EQ(error.kind(), ForeignAdjustmentError::Kind::refused);
    }
    EXPECT_TRUE(catalog.translate("BanW", nullptr));
    EXPECT_TRUE(sawNothing);
    EXPECT_FALSE(catalog.translate("none", nullptr));
}
