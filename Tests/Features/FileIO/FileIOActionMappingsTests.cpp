// Photoshop's file steps translate as unsupported with their reasons: the nine
// mappings in their order, the open gap, and the recorded placed-file path
// that chooses between the two reasons of "Replace Contents".
#include "Features/FileIO/Actions/FileIOActionMappings.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/IO/FeatureRegistry.h"

#include <gtest/gtest.h>

namespace tavrin::fileio {
namespace {

const core::ForeignTranslationContext mappingContext(core::ForeignMeasureContext::unknownDocument(), {}, std::nullopt,
                                                     false, {}, false, {}, false);

/// "txtu", the length, the count and the units of `path` (little-endian), plus `extraUnits`.
std::vector<std::uint8_t> placedPathData(const std::u16string& path, int lengthSkew = 0)
{
    std::vector<std::uint8_t> data{'t', 'x', 't', 'u', 0, 0, 0, 0};
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) data.push_back(std::uint8_t(v >> (8 * i)));
    };
    put32(std::uint32_t(path.size()));
    for (const char16_t u : path) {
        data.push_back(std::uint8_t(u));
        data.push_back(std::uint8_t(u >> 8));
    }
    const auto length = std::uint32_t(std::int64_t(data.size()) + lengthSkew);
    for (int i = 0; i < 4; ++i) data[std::size_t(4 + i)] = std::uint8_t(length >> (8 * i));
    return data;
}

core::ForeignStep replaceContentsStep(std::optional<core::ForeignValue> target)
{
    core::ForeignStep step;
    step.event = "placedLayerReplaceContents";
    if (target) step.descriptor = core::ForeignObject("null", {{"null", *target}});
    return step;
}

std::string replaceReason(const core::ForeignStep& step)
{
    const core::ForeignStepTranslation t = FileIOActionMappings::replaceContentsRefusal().translate(step, mappingContext);
    EXPECT_EQ(t.fidelity, core::ForeignStepFidelity::unsupported);
    return t.reason.value_or("");
}

TEST(FileIOActionMappings, NineFileStepsAreRefusedOrAnOpenGap)
{
    core::FeatureRegistry registry;
    FileIOActionMappings::registerIn(registry);
    const std::vector<core::ForeignCommandMapping> mappings = registry.foreignCommandMappings();
    ASSERT_EQ(mappings.size(), 9u);
    struct Case {
        const char* event;
        bool openGap;
        const char* reasonStart;
    };
    const Case cases[] = {{"close", false, "\u201CClose\u201D is not played back"},
                          {"open", false, "\u201COpen\u201D carries the file path"},
                          {"save", false, "\u201CSave\u201D/\u201CSave As\u201D"},
                          {"revert", false, "\u201CRevert\u201D would undo"},
                          {"purge", false, "\u201CPurge\u201D empties"},
                          {"batch", false, "\u201CBatch\u201D starts"},
                          {"trim", false, "\u201CTrim\u201D (cut away"},
                          {"newPlacedLayer", true, "\u201CConvert to Smart Object\u201D"},
                          {"placedLayerReplaceContents", false, "\u201CReplace Contents\u201D exchanges"}};
    for (const Case& c : cases) {
        core::ForeignStep step;
        step.event = c.event;
        step.reference = core::ForeignReference("Dcmn", core::ForeignReference::Form::current());
        const auto mapping = registry.foreignMapping(step);
        ASSERT_TRUE(mapping) << c.event;
        EXPECT_FALSE(mapping->key.targetClass) << c.event;
        EXPECT_FALSE(mapping->commandID) << c.event;
        EXPECT_EQ(mapping->isOpenGap, c.openGap) << c.event;
        EXPECT_EQ(mapping->isRefusal, !c.openGap) << c.event;
        const core::ForeignStepTranslation t = mapping->translate(step, mappingContext);
        EXPECT_EQ(t.fidelity, core::ForeignStepFidelity::unsupported) << c.event;
        EXPECT_FALSE(t.step) << c.event;
        EXPECT_TRUE(t.reason && t.reason->starts_with(c.reasonStart)) << c.event << ": " << t.reason.value_or("");
    }
}

TEST(FileIOActionMappings, ReplaceContentsNamesAWindowsPathOnlyWhenItHasOne)
{
    const std::string windows = "this computer";
    const std::string placed = "Tavrin has no placed objects";
    struct Case {
        const char* name;
        std::optional<core::ForeignValue> target;
        const std::string& reason;
    };
    const std::u16string cPath = u"C:\\Bilder\\a.p";  // 13 units: data length 38
    ASSERT_EQ(placedPathData(cPath).size(), 38u);
    const Case cases[] = {
        {"C:\\", core::ForeignValue::data(placedPathData(cPath)), windows},
        {"c:/", core::ForeignValue::data(placedPathData(u"c:/x.png")), windows},
        {"Greek letter", core::ForeignValue::data(placedPathData(u"\u03A9:\\x")), windows},
        {"with its final zero", core::ForeignValue::data(placedPathData(std::u16string(u"D:\\x") + u'\0')), windows},
        {"a Mac path", core::ForeignValue::data(placedPathData(u"/Users/a.png")), placed},
        {"letter and colon", core::ForeignValue::data(placedPathData(u"C:")), placed},
        {"digit", core::ForeignValue::data(placedPathData(u"1:\\x")), placed},
        {"length off by one", core::ForeignValue::data(placedPathData(cPath, 1)), placed},
        {"no units", core::ForeignValue::data(placedPathData(u"")), placed},
        {"only a zero", core::ForeignValue::data(placedPathData(std::u16string(1, u'\0'))), placed},
        {"eleven bytes", core::ForeignValue::data({'t', 'x', 't', 'u', 11, 0, 0, 0, 1, 0, 0}), placed},
        {"text", core::ForeignValue::text("C:\\x"), placed},
        {"reference", core::ForeignValue::reference(core::ForeignReference("Lyr ", core::ForeignReference::Form::current())), placed},
        {"no descriptor", std::nullopt, placed},
    };
    for (const Case& c : cases)
        EXPECT_NE(replaceReason(replaceContentsStep(c.target)).find(c.reason), std::string::npos) << c.name;
}

TEST(ForeignPlacedPath, DropsOneFinalZeroAndReadsLittleEndian)
{
    const auto twoZeros = ForeignPlacedPath::make(placedPathData(std::u16string(u"ab") + u'\0' + u'\0'));
    ASSERT_TRUE(twoZeros);
    EXPECT_EQ(twoZeros->marker, "txtu");
    EXPECT_EQ(twoZeros->path, std::string("ab\0", 3));
    const auto lone = ForeignPlacedPath::make(placedPathData(std::u16string(u"C:\\") + char16_t(0xDC00)));
    ASSERT_TRUE(lone);
    EXPECT_EQ(lone->path, "C:\\\xEF\xBF\xBD") << "a surrogate without its partner is the replacement character";
    const std::vector<std::uint8_t> bytes{0x01, 0x02, 0x03, 0xFF};
    EXPECT_EQ(ForeignPlacedPath::littleEndian32(bytes, 0), 0xFF030201);
    EXPECT_TRUE((ForeignPlacedPath{"txtu", "C\u0301:\\x"}).isWindowsDrivePath())
        << "a letter with a combining accent is one character";
}

} // namespace
} // namespace tavrin::fileio
