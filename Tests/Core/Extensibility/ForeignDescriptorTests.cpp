#include "Core/Extensibility/ForeignDescriptor.h"

#include "Core/Model/CanvasInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin::core;

namespace {

ForeignMeasure foreignMeasureOf(const char* code, double value) { return ForeignMeasure{ForeignUnit(code), value}; }

constexpr double foreignInfinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(ForeignMeasure, ConvertsToPixelsByUnitResolutionAndExtent)
{
    const ForeignMeasureContext known300(300, true, std::nullopt);
    struct Case {
        const char* what;
        ForeignMeasure measure;
        ForeignMeasureContext context;
        std::optional<ForeignConversion> expected;
    };
    const std::vector<Case> cases{
        {"25.4 mm at a known 300 dpi", foreignMeasureOf("#Mlm", 25.4), known300, ForeignConversion{300, true}},
        {"10 pt, resolution unknown", foreignMeasureOf("#Pnt", 10), ForeignMeasureContext::unknownDocument(),
         ForeignConversion{10, false}},
        {"10 distance units count as points", foreignMeasureOf("#Rlt", 10), ForeignMeasureContext::unknownDocument(),
         ForeignConversion{10, false}},
        {"2 in with dpi 0 clamped to 1", foreignMeasureOf("#Inc", 2), ForeignMeasureContext(0, true, std::nullopt),
         ForeignConversion{2, true}},
        {"2.54 cm at 100 dpi", foreignMeasureOf("#Cmt", 2.54), ForeignMeasureContext(100, true, std::nullopt),
         ForeignConversion{100, true}},
        {"pixels stay", foreignMeasureOf("#Pxl", 7), ForeignMeasureContext::unknownDocument(), ForeignConversion{7, true}},
        {"50 % of 1000", foreignMeasureOf("#Prc", 50), ForeignMeasureContext(72, false, 1000.0), ForeignConversion{500, true}},
        {"50 % of 0.5 counts as of 1", foreignMeasureOf("#Prc", 50), ForeignMeasureContext(72, false, 0.5),
         ForeignConversion{0.5, true}},
        {"50 % without extent", foreignMeasureOf("#Prc", 50), ForeignMeasureContext::unknownDocument(), std::nullopt},
        {"50 % of 0", foreignMeasureOf("#Prc", 50), ForeignMeasureContext(72, true, 0.0), std::nullopt},
        {"50 % of -3", foreignMeasureOf("#Prc", 50), ForeignMeasureContext(72, true, -3.0), std::nullopt},
        {"50 % of foreignInfinity", foreignMeasureOf("#Prc", 50), ForeignMeasureContext(72, true, foreignInfinity), std::nullopt},
        {"angle", foreignMeasureOf("#Ang", 90), known300, std::nullopt},
        {"density", foreignMeasureOf("#Rsl", 90), known300, std::nullopt},
        {"none", foreignMeasureOf("#Nne", 90), known300, std::nullopt},
        {"unknown code", foreignMeasureOf("#Xyz", 90), known300, std::nullopt},
        {"not finite", foreignMeasureOf("#Pxl", std::nan("")), known300, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto result = c.measure.pixels(c.context);
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.what;
        if (!result) continue;
        EXPECT_NEAR(result->value, c.expected->value, 1e-9) << c.what;
        EXPECT_EQ(result->isExact, c.expected->isExact) << c.what;
    }
}

TEST(ForeignMeasureContext, CorrectsTheResolutionButKeepsWhatItWasTold)
{
    struct Case {
        double dpi;
        double held;
    };
    for (const Case& c : {Case{-5, 1}, Case{2'000'000, 1'000'000}, Case{foreignInfinity, 72}, Case{std::nan(""), 72},
                          Case{300, 300}}) {
        const ForeignMeasureContext context(c.dpi, true, 5.0);
        EXPECT_EQ(context.dpi, c.held) << c.dpi;
        EXPECT_TRUE(context.dpiIsKnown);
        EXPECT_EQ(context.extent, 5.0);
    }
    const CanvasInfo canvas(PixelSize{640, 480}, ColorProfile::sRGB(), 5'000'000);
    const auto vertical = ForeignMeasureContext::document(canvas, ForeignMeasureContext::Axis::vertical);
    EXPECT_EQ(vertical.dpi, 1'000'000);
    EXPECT_TRUE(vertical.dpiIsKnown);
    EXPECT_EQ(vertical.extent, 480.0);
    EXPECT_EQ(ForeignMeasureContext::document(canvas, ForeignMeasureContext::Axis::horizontal).extent, 640.0);
}

TEST(ForeignMeasure, FractionsAndDegreesOnlyForTheirUnits)
{
    EXPECT_EQ(foreignMeasureOf("#Prc", 50).fraction(), 0.5);
    EXPECT_EQ(foreignMeasureOf("#Pxl", 50).fraction(), std::nullopt);
    EXPECT_EQ(foreignMeasureOf("#Ang", 90).degrees(), 90.0);
    EXPECT_EQ(foreignMeasureOf("#Nne", 90).degrees(), 90.0);
    EXPECT_EQ(foreignMeasureOf("#Pxl", 90).degrees(), std::nullopt);
    EXPECT_EQ(foreignMeasureOf("#Ang", foreignInfinity).degrees(), std::nullopt);
}

TEST(ForeignUnit, KnownCodesAreExactAndOthersKeepTheirCode)
{
    EXPECT_EQ(ForeignUnit("#Prc").kind(), ForeignUnit::Kind::percent);
    const ForeignUnit lower("#prc");
    EXPECT_EQ(lower.kind(), ForeignUnit::Kind::other);
    EXPECT_EQ(lower.code(), "#prc");
    EXPECT_EQ(ForeignUnit("#Rlt").code(), "#Rlt");
    EXPECT_EQ(ForeignUnit("#Ang").rulerUnit(), std::nullopt);
    EXPECT_NE(ForeignUnit("#a"), ForeignUnit("#b"));
}

TEST(ForeignValue, ReadsEachCaseOnlyAsTheTableAllows)
{
    EXPECT_EQ(ForeignValue::boolean(true).doubleValue(), 1.0);
    EXPECT_EQ(ForeignValue::boolean(true).intValue(), std::nullopt);
    EXPECT_EQ(ForeignValue::integer(0).boolValue(), false);
    EXPECT_EQ(ForeignValue::integer(3).boolValue(), true);
    EXPECT_EQ(ForeignValue::number(1.0).boolValue(), std::nullopt);
    EXPECT_EQ(ForeignValue::measure(foreignMeasureOf("#Ang", 12)).doubleValue(), 12.0);
    EXPECT_EQ(ForeignValue::enumeration("Ordn", "Trgt").stringValue(), "Trgt");
    EXPECT_EQ(ForeignValue::classID("Lyr ").stringValue(), "Lyr ");
    EXPECT_EQ(ForeignValue::text("x").objectValue(), nullptr);

    struct Case {
        double value;
        std::optional<std::int64_t> expected;
    };
    for (const Case& c : {Case{2.5, 3}, Case{-2.5, -3}, Case{2.4999, 2}, Case{foreignInfinity, std::nullopt},
                          Case{std::nan(""), std::nullopt}, Case{1e19, std::nullopt}, Case{-1e19, std::nullopt},
                          Case{9223372036854775808.0, std::nullopt}, Case{-9223372036854775808.0, INT64_MIN}}) {
        EXPECT_EQ(ForeignValue::number(c.value).intValue(), c.expected) << c.value;
        EXPECT_EQ(ForeignValue::measure(foreignMeasureOf("#Pxl", c.value)).intValue(), c.expected) << c.value;
    }
}

TEST(ForeignObject, LooksUpTheFirstEntryOfAKey)
{
    const ForeignObject object("Lvls", {{"Gmm ", ForeignValue::number(1.5)},
                                        {"Gmm ", ForeignValue::number(9)},
                                        {"flag", ForeignValue::boolean(true)},
                                        {"Nm  ", ForeignValue::text("A")}});
    EXPECT_EQ(object.number("Gmm "), 1.5);
    EXPECT_EQ(object.number("flag"), 1.0);
    EXPECT_EQ(object.integer("flag"), std::nullopt);
    EXPECT_EQ(object.text("Nm  "), "A");
    EXPECT_EQ(object.number("Nm  "), std::nullopt);
    EXPECT_EQ(object.number("none"), std::nullopt);
    EXPECT_EQ(object["none"], nullptr);
}

TEST(ForeignStep, FindsItsTargetClassInTheReferenceThenTheDescriptor)
{
    const ForeignReference layer("Lyr ", ForeignReference::Form::current());
    struct Case {
        const char* what;
        std::optional<ForeignObject> descriptor;
        std::optional<ForeignReference> reference;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"reference", ForeignObject("x", {{"null", ForeignValue::classID("Chnl")}}), layer, "Lyr "},
        {"reference without links", ForeignObject("x", {{"null", ForeignValue::classID("Lyr ")}}), ForeignReference(),
         "Lyr "},
        {"descriptor reference", ForeignObject("x", {{"null", ForeignValue::reference(layer)}}), std::nullopt, "Lyr "},
        {"descriptor object", ForeignObject("x", {{"null", ForeignValue::object(ForeignObject("Dcmn", {}))}}),
         std::nullopt, "Dcmn"},
        {"descriptor object without class", ForeignObject("x", {{"null", ForeignValue::object(ForeignObject())}}),
         std::nullopt, std::nullopt},
        {"descriptor text", ForeignObject("x", {{"null", ForeignValue::text("Lyr ")}}), std::nullopt, std::nullopt},
        {"nothing", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        ForeignStep step{"set", "Set", true, false, c.descriptor, c.reference};
        EXPECT_EQ(step.targetClass(), c.expected) << c.what;
    }
}

TEST(ForeignDescriptor, ValuesCompareAndHashOverAllTheirFields)
{
    const auto nested = [](double v) {
        return ForeignValue::list({ForeignValue::object(ForeignObject("c", {{"k", ForeignValue::number(v)}}))});
    };
    EXPECT_EQ(nested(1), nested(1));
    EXPECT_EQ(nested(1).hash(), nested(1).hash());
    EXPECT_NE(nested(1), nested(2));
    EXPECT_NE(ForeignValue::text("Lyr "), ForeignValue::classID("Lyr "));
    EXPECT_NE(ForeignValue::enumeration("A", "v"), ForeignValue::enumeration("B", "v"));
    // Names compare by canonical equivalence: a composed and a decomposed é.
    EXPECT_EQ(ForeignValue::text("Caf\u00e9"), ForeignValue::text("Cafe\u0301"));
    EXPECT_EQ(ForeignValue::text("Caf\u00e9").hash(), ForeignValue::text("Cafe\u0301").hash());
    EXPECT_NE(ForeignValue::text("a"), ForeignValue::text("A"));
}
