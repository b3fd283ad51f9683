#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Model/CanvasInfo.h"
#include "Core/Extensibility/TestEffects.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

namespace tavrin::core {
namespace {

TEST(FilterCategory, RawValuesRoundTripAndUnknownTextHasNoCategory)
{
    EXPECT_EQ(filterCategoryFromRawValue("pixelate"), FilterCategory::pixelate);
    for (FilterCategory c : allFilterCategories) EXPECT_EQ(filterCategoryFromRawValue(rawValue(c)), c);
    EXPECT_EQ(filterCategoryFromRawValue("Blur"), std::nullopt);
    EXPECT_EQ(filterCategoryFromRawValue(""), std::nullopt);
    EXPECT_EQ(rawValue(allFilterCategories.front()), "blur");
    EXPECT_EQ(rawValue(allFilterCategories.back()), "other");
}

TEST(FilterCategory, MenuSectionIsMainSectionOfItsSubmenu)
{
    EXPECT_EQ(menuSection(FilterCategory::other), "filter/other#main");
    EXPECT_EQ(menuSection(FilterCategory::noise), "filter/noise#main");
}

TEST(FilterRenderContext, CanvasContextFlipsDocumentIntoImageSpace)
{
    const CanvasInfo canvas(PixelSize{100, 50}, {}, 72);
    const FilterRenderContext context(canvas, 0.5, 7);
    const PointF p = context.documentToImage.apply(PointF{10, 0});
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 50);
    EXPECT_EQ(context.documentExtent, (RectF{0, 0, 100, 50}));
    EXPECT_EQ(context.scale, 0.5);
    EXPECT_EQ(context.seed, 7u);
}

TEST(EffectCoding, EnumerationsEncodeAsRawTextAndDecodeOnlyFromIt)
{
    for (Interpolation i : allInterpolations) {
        const Json j = i;
        EXPECT_EQ(j, Json(std::string(rawValue(i))));
        EXPECT_EQ(j.get<Interpolation>(), i);
    }
    for (LayerEffectPlacement p : {LayerEffectPlacement::below, LayerEffectPlacement::above}) {
        const Json j = p;
        EXPECT_EQ(j.get<LayerEffectPlacement>(), p);
    }
    EXPECT_EQ(Json(LayerEffectPlacement::above), Json("above"));

    for (const Json& bad : {Json("Lanczos"), Json(1), Json(nullptr), Json("")})
        EXPECT_THROW(bad.get<Interpolation>(), DecodingError) << bad.dump();
    for (const Json& bad : {Json("Below"), Json(0), Json(true)})
        EXPECT_THROW(bad.get<LayerEffectPlacement>(), DecodingError) << bad.dump();
}

TEST(LayerPreview, CarriesThePayloadOfItsKind)
{
    const auto t = LayerPreview::transformed(AffineTransform::translation(3, 4), Interpolation::lanczos);
    EXPECT_EQ(t.kind(), LayerPreview::Kind::transformed);
    EXPECT_EQ(t.transform(), AffineTransform::translation(3, 4));
    EXPECT_EQ(t.interpolation(), Interpolation::lanczos);

    const auto image = LayerPreview::image(Image::solid({1, 0, 0, 1}));
    EXPECT_EQ(image.kind(), LayerPreview::Kind::image);
    EXPECT_FALSE(image.previewImage().isEmpty());

    EXPECT_TRUE(LayerPreview::maskOverlay(true).grayscale());
    EXPECT_EQ(LayerPreview::hidden().kind(), LayerPreview::Kind::hidden);
    EXPECT_TRUE(LayerPreview::hidden().previewImage().isEmpty());
}

// A handler that leaves every optional operation to the defaults.
class MinimalHandler : public LayerContentHandler {
public:
    std::string typeID() const override { return "test.content"; }
    std::int64_t currentVersion() const override { return 1; }
    std::string symbol() const override { return "textformat"; }
    OpaqueContent migrate(const OpaqueContent& c) const override { return c; }
    Task<TileGrid> rasterize(OpaqueContent, CanvasInfo, EditContext&) const override
    {
        throw ContentError::needsRasterize();
    }
    std::optional<OpaqueContent> transformed(const OpaqueContent&, const AffineTransform&) const override
    {
        return std::nullopt;
    }
    std::string accessibilitySummary(const OpaqueContent&) const override { return "text"; }
};

TEST(ExtensionDefaults, UndefinedOptionalOperationsAnswerTheirDefaults)
{
    const MinimalHandler handler;
    const OpaqueContent content("test.content", 1, "{}");
    EXPECT_TRUE(handler.canRender(content));
    EXPECT_EQ(handler.status(content), std::nullopt);

    // An adjustment that does not override isChannelSeparable or latticeSize.
    class Plain : public TypedAdjustment<tests::GainParameters> {
    public:
        const AdjustmentDescriptor& descriptor() const override { return d; }
        AdjustmentKind kind() const override { return AdjustmentKind::pointwise; }
        std::int64_t currentVersion() const override { return 1; }
        tests::GainParameters migrate(const std::string&, std::int64_t) const override { return {}; }
        std::int64_t margin(const tests::GainParameters&, double) const override { return 0; }
        Image apply(const Image& i, const tests::GainParameters&, const FilterRenderContext&) const override
        {
            return i;
        }
        AdjustmentDescriptor d{"test.plain", {}, "circle", 0, "other"};
    } plain;
    EXPECT_FALSE(plain.isChannelSeparable());
    EXPECT_EQ(plain.latticeSize({}), 65);
    // Editors are named, not built, here: by default after the type itself.
    EXPECT_EQ(plain.editorID(), "test.plain");
    EXPECT_EQ(handler.editorID(), handler.typeID());

    // An effect without its own blendMode answers the descriptor's default
    // whatever the parameters.
    const tests::TestEffect effect("test.shadow", LayerEffectPlacement::below, 0);
    tests::GainParameters odd;
    odd.gain = 7;
    EXPECT_EQ(effect.blendMode({}), LayerBlendMode::multiply);
    EXPECT_EQ(effect.blendMode(odd), LayerBlendMode::multiply);
    EXPECT_EQ(effect.editorID(), "test.shadow");
}

TEST(LayerContentStatus, ComparesAndHashesOverBothFields)
{
    const LayerContentStatus a{"exclamationmark.triangle", "Font missing"};
    const LayerContentStatus b{"exclamationmark.triangle", "Image missing"};
    EXPECT_NE(a, b);
    EXPECT_LT(a, b);
    EXPECT_EQ(std::hash<LayerContentStatus>{}(a), std::hash<LayerContentStatus>{}(LayerContentStatus(a)));
}

} // namespace
} // namespace tavrin::core
