#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Extensibility/TestEffects.h"
#include "Core/Support/LogCapture.h"

#include <gtest/gtest.h>

namespace tavrin::core {
namespace {

using tests::FunctionAdjustment;
using tests::GainParameters;
using tests::TestEffect;

FunctionAdjustment::Function scaling()
{
    return [](std::array<float, 3> c, const GainParameters& p) {
        return std::array<float, 3>{c[0] * p.gain, c[1] * p.gain, c[2] * p.gain};
    };
}

GainParameters sample()
{
    GainParameters p;
    p.gain = 0.6f;
    p.lattice = 17;
    p.margin = 4;
    p.tag = "zebra";
    return p;
}

TEST(StoredParameters, ContentRoundTripsWithSortedKeysUnderIdAndCurrentVersion)
{
    const FunctionAdjustment adjustment("test.gain", scaling());
    const OpaqueContent content = adjustment.content(sample());
    EXPECT_EQ(content.typeID, "test.gain");
    EXPECT_EQ(content.version, 2);
    EXPECT_EQ(content.payload, R"({"gain":0.6,"lattice":17,"margin":4,"tag":"zebra"})");
    EXPECT_EQ(adjustment.parameters(content), sample());

    const TestEffect effect("test.shadow", LayerEffectPlacement::below, 0);
    EXPECT_EQ(effect.parameters(effect.content(sample())), sample());
    EXPECT_EQ(effect.content(sample()).typeID, "test.shadow");
}

TEST(StoredParameters, VersionDecidesBetweenDecodingMigratingAndRefusing)
{
    const FunctionAdjustment adjustment("test.gain", scaling());

    // Older: migrated with the stored version.
    const GainParameters migrated = adjustment.parameters(OpaqueContent("test.gain", 1, R"({"factor":3})"));
    EXPECT_EQ(migrated.gain, 3);
    EXPECT_EQ(adjustment.migratedFrom.load(), 1);
    adjustment.parameters(OpaqueContent("test.gain", -4, R"({"factor":3})"));
    EXPECT_EQ(adjustment.migratedFrom.load(), -4);

    // Newer: refused with the stored version, whatever the payload.
    for (const std::int64_t version : {3, 99}) {
        try {
            adjustment.parameters(OpaqueContent("test.gain", version, adjustment.content(sample()).payload));
            ADD_FAILURE() << "version " << version << " was accepted";
        } catch (const ContentError& e) {
            EXPECT_EQ(e, ContentError::unsupportedVersion(version));
        }
    }
    EXPECT_EQ(adjustment.migrations.load(), 2);
}

TEST(StoredParameters, PayloadsOfTheWrongShapeAreRefused)
{
    const FunctionAdjustment adjustment("test.gain", scaling());
    const char* payloads[] = {
        "",
        "not json",
        "[1,2]",
        R"({"gain":"loud","lattice":17,"margin":4,"tag":"x"})",
        R"({"gain":1,"lattice":2.5,"margin":4,"tag":"x"})",
        R"({"gain":1,"lattice":17,"tag":"x"})",
    };
    for (const char* payload : payloads)
        EXPECT_THROW(adjustment.parameters(OpaqueContent("test.gain", 2, payload)), DecodingError) << payload;
}

TEST(StoredParameters, NaNParametersCannotBeStored)
{
    const FunctionAdjustment adjustment("test.gain", scaling());
    GainParameters p;
    p.gain = std::numeric_limits<float>::quiet_NaN();
    EXPECT_THROW(adjustment.content(p), EncodingError);
}

TEST(StoredParameters, ErasedOperationsWorkFromStoredContent)
{
    const FunctionAdjustment adjustment("test.gain", scaling());
    const OpaqueContent content = adjustment.content(sample());
    EXPECT_EQ(adjustment.marginErased(content, 1), 4);
    EXPECT_EQ(adjustment.marginErased(content, 0.5), 2);
    EXPECT_EQ(adjustment.latticeSizeErased(content), 17);

    const Image input = Image::fromPixels({1, 0.5f, 0.25f, 1}, PixelRect(0, 0, 1, 1));
    const auto out = adjustment.applyErased(input, content, {}).render(PixelRect(0, 0, 1, 1));
    EXPECT_FLOAT_EQ(out[0], 0.6f);
    EXPECT_FLOAT_EQ(out[1], 0.3f);
    EXPECT_FLOAT_EQ(out[3], 1);

    const TestEffect effect("test.shadow", LayerEffectPlacement::above, 0, LayerBlendMode::screen);
    const OpaqueContent effectContent = effect.content(sample());
    EXPECT_EQ(effect.marginErased(effectContent, 1), 4);
    EXPECT_EQ(effect.blendModeErased(effectContent), LayerBlendMode::screen);
    EXPECT_FALSE(effect.renderErased(input, input, effectContent, {}).isEmpty());
}

TEST(StoredParameters, UnreadableContentFailsApplyingAndFallsBackWhenMeasuring)
{
    const FunctionAdjustment adjustment("test.gain", scaling());
    const TestEffect effect("test.shadow", LayerEffectPlacement::below, 0, LayerBlendMode::screen);
    const Image input = Image::solid({1, 1, 1, 1});
    const OpaqueContent unreadable[] = {
        OpaqueContent("test.gain", 2, "{broken"),
        OpaqueContent("test.gain", 3, adjustment.content(sample()).payload),
        OpaqueContent("test.gain", 1, "{}"),  // migration of an older version fails
    };
    tests::LogCapture log;
    for (const OpaqueContent& c : unreadable) {
        EXPECT_ANY_THROW(adjustment.applyErased(input, c, {}));
        EXPECT_EQ(adjustment.marginErased(c, 1), 0);
        EXPECT_EQ(adjustment.latticeSizeErased(c), 65);
        EXPECT_ANY_THROW(effect.renderErased(input, input, c, {}));
        EXPECT_EQ(effect.marginErased(c, 1), 0);
        EXPECT_EQ(effect.blendModeErased(c), LayerBlendMode::multiply);  // the descriptor's default
    }
    EXPECT_TRUE(log.matching("local.tavrin.core", "latticeSize").empty());
    try {
        adjustment.applyErased(input, unreadable[1], {});
    } catch (const ContentError& e) {
        EXPECT_EQ(e, ContentError::unsupportedVersion(3));
    }
}

TEST(StoredParameters, LatticeOutsideBoundsBakesWithStandardAndLogsOneFault)
{
    const FunctionAdjustment adjustment("test.gain", scaling());
    struct Case {
        std::int64_t asked, used;
        bool logged;
    };
    const Case cases[] = {{1, 65, true}, {129, 65, true}, {-7, 65, true}, {2, 2, false}, {65, 65, false}};
    for (const Case& c : cases) {
        GainParameters p = sample();
        p.lattice = c.asked;
        tests::LogCapture log;
        EXPECT_EQ(adjustment.latticeSizeErased(adjustment.content(p)), c.used) << c.asked;
        const auto lines = log.matching("local.tavrin.core", "latticeSize");
        ASSERT_EQ(lines.size(), c.logged ? 1u : 0u) << c.asked;
        if (c.logged) {
            EXPECT_EQ(lines[0].type, QtCriticalMsg);
            EXPECT_EQ(lines[0].text, "test.gain: latticeSize = " + std::to_string(c.asked)
                                         + " liegt außerhalb 2 … 65 – gebacken wird mit 65");
        }
    }
}

} // namespace
} // namespace tavrin::core
