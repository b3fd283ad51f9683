// Kind names, titles and symbols of layers, heading case and the spoken
// label of a layer row.
#include "Features/Layers/Model/LayerDescription.h"

#include "Core/Examples/ExamplePackage.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace tavrin;
using namespace tavrin::layers;
using core::LayerKindSummary;
using core::LayerNode;
using core::OpaqueContent;

namespace {

/// Content whose spoken summary is the payload's text.
class DescribedContent final : public core::LayerContentHandler {
public:
    std::string typeID() const override { return "test.described"; }
    std::int64_t currentVersion() const override { return 1; }
    std::string symbol() const override { return "text.bubble"; }
    OpaqueContent migrate(const OpaqueContent& content) const override { return content; }
    core::Task<core::TileGrid> rasterize(OpaqueContent, core::CanvasInfo, core::EditContext&) const override
    {
        throw core::EditError::unsupported("test content");
    }
    std::optional<OpaqueContent> transformed(const OpaqueContent&, const core::AffineTransform&) const override
    {
        return std::nullopt;
    }
    std::string accessibilitySummary(const OpaqueContent& content) const override { return content.payload; }
};

struct DescriptionRegistry {
    core::FeatureRegistry registry;
    DescriptionRegistry()
    {
        registry.registerContentHandler(std::make_shared<DescribedContent>());
        registry.registerAdjustment(std::make_shared<core::ExampleExposure>());
    }
};

OpaqueContent described(std::string summary) { return OpaqueContent("test.described", 1, std::move(summary)); }

/// The view model of a node, as the document model would refresh it.
std::unique_ptr<core::LayerViewModel> viewModel(const LayerNode& node, bool handled = true)
{
    auto model = std::make_unique<core::LayerViewModel>(node.id);
    model->refresh(node, nullptr, nullptr, false, [handled](const LayerKindSummary&) { return handled; }, nullptr, {});
    return model;
}

QStringList labelParts(const std::string& label) { return QString::fromStdString(label).split(", "); }

} // namespace

TEST(LayerDescription, KindNamesEndAtTheFirstCutCharacterAndAreAtMost40Characters)
{
    struct Case {
        std::string summary;
        std::optional<std::string> name;
    };
    const std::string forty(40, 'x');
    const std::vector<Case> cases{
        {forty, forty},
        {std::string(41, 'x'), std::nullopt},
        {"  " + forty + "\t", forty},
        {std::string(40, 'x') + ": and much more text beyond the forty characters", forty},
        {": Text", std::nullopt},
        {"", std::nullopt},
        {"Text: Hello", "Text"},
        {"Text (3 lines)", "Text"},
        {"Shape, red", "Shape"},
        {"Text \u201EHallo\u201C", "Text"},
        {"Text \u00ABBonjour\u00BB", "Text"},
        {"Text \u2018hi\u2019", "Text"},
        {"Text 'hi'", "Text"},
        {"Two\nlines", "Two"},
        {"Gradient\u00A0\u2003; linear", "Gradient"},
        {"\u00E9" + std::string(39, 'e'), "\u00E9" + std::string(39, 'e')},  // 40 characters, 41 bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayerDescription::kindName(c.summary), c.name) << "\"" << c.summary << "\"";
}

TEST(LayerDescription, HeadingCaseAppliesToEnglishOnly)
{
    struct Case {
        std::string text;
        std::string language;
        std::string result;
    };
    const std::vector<Case> cases{
        {"gradient fill of the layer", "en-GB", "Gradient Fill of the Layer"},
        {"gradient fill of the layer", "en", "Gradient Fill of the Layer"},
        {"gradient fill of the layer", "EN_us", "Gradient Fill of the Layer"},
        {"gradient fill of the layer", "de", "gradient fill of the layer"},
        {"of mice and men", "en", "Of Mice and Men"},
        {"the one to look AT", "en", "The One to Look AT"},
        {"text IN THE layer", "en", "Text in the Layer"},
        {"iPhone shot  with  mIXED case", "en", "IPhone Shot  with  MIXED Case"},
        {"", "en", ""},
        {"\u00DFtra\u00DFe", "en", "SStra\u00DFe"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayerDescription::headerCase(c.text, c.language), c.result) << c.text << " / " << c.language;
    EXPECT_EQ(LayerDescription::uiLanguageCode(), "en");
}

TEST(LayerDescription, KindsAreNamedByTheirHandlerOrAdjustmentAndOtherwiseGenerically)
{
    DescriptionRegistry registered;
    const core::FeatureRegistry* registry = &registered.registry;
    const auto content = LayerKindSummary::content("test.described");
    const OpaqueContent summary = described("gradient of colours: linear");
    const OpaqueContent otherType("test.other", 1, "Shape");

    EXPECT_EQ(LayerDescription::kindDescription(content, registry, &summary), "gradient of colours");
    EXPECT_EQ(LayerDescription::kindTitle(content, registry, &summary, "en"), "Gradient of Colours");
    EXPECT_EQ(LayerDescription::kindTitle(content, registry, &summary, "de"), "gradient of colours");
    EXPECT_EQ(LayerDescription::symbol(content, registry), "text.bubble");
    // Content of another type than the summary's, no content, no registry, an unusable summary.
    const OpaqueContent unusable = described(": nothing before the colon");
    using Lookup = std::pair<const core::FeatureRegistry*, const OpaqueContent*>;
    for (const auto& [reg, payload] : std::vector<Lookup>{
             {registry, &otherType}, {registry, nullptr}, {nullptr, &summary}, {registry, &unusable}}) {
        EXPECT_EQ(LayerDescription::kindDescription(content, reg, payload), "content layer");
        EXPECT_EQ(LayerDescription::kindTitle(content, reg, payload, "en"), "Content Layer");
    }
    EXPECT_EQ(LayerDescription::symbol(content, nullptr), "square.on.square");

    const auto exposure = LayerKindSummary::adjustment("example.exposure");
    const auto unknown = LayerKindSummary::adjustment("test.unknown");
    EXPECT_EQ(LayerDescription::kindDescription(exposure, registry, nullptr), "adjustment layer Exposure");
    EXPECT_EQ(LayerDescription::kindTitle(exposure, registry, nullptr, "en"), "Exposure");
    EXPECT_EQ(LayerDescription::symbol(exposure, registry), "plusminus.circle");
    EXPECT_EQ(LayerDescription::kindDescription(unknown, registry, nullptr), "adjustment layer");
    EXPECT_EQ(LayerDescription::kindTitle(unknown, registry, nullptr, "en"), "Adjustment Layer");
    EXPECT_EQ(LayerDescription::symbol(unknown, registry), "circle.lefthalf.filled");

    EXPECT_EQ(LayerDescription::kindDescription(LayerKindSummary::group(), registry, nullptr), "group");
    EXPECT_EQ(LayerDescription::kindTitle(LayerKindSummary::group(), registry, nullptr, "en"), "Group");
    EXPECT_EQ(LayerDescription::symbol(LayerKindSummary::group(), registry), "folder");
    EXPECT_EQ(LayerDescription::kindDescription(LayerKindSummary::pixel(), registry, nullptr), std::nullopt);
    EXPECT_EQ(LayerDescription::kindTitle(LayerKindSummary::pixel(), registry, nullptr, "en"), "Pixel Layer");
    EXPECT_EQ(LayerDescription::symbol(LayerKindSummary::pixel(), registry), "photo");
}

TEST(LayerDescription, APlainVisiblePixelLayerIsSpokenInThreeParts)
{
    const LayerNode layer(core::LayerID::make(), "Sky", core::LayerKind::pixel());
    const auto model = viewModel(layer);
    const std::string label = LayerDescription::accessibilityLabel(*model, false, nullptr, nullptr, QLocale(QLocale::English));
    EXPECT_EQ(labelParts(label), (QStringList{"Sky", "visible", "Opacity 100%"})) << label;
}

TEST(LayerDescription, EveryConditionAddsItsPartInOrder)
{
    DescriptionRegistry registered;
    const OpaqueContent summary = described("Text: Hello");
    LayerNode layer(core::LayerID::make(), "Title", core::LayerKind::content(summary));
    layer.isVisible = false;
    layer.opacity = 0.456f;
    layer.blendMode = core::LayerBlendMode::multiply;
    layer.isClipped = true;
    layer.mask = core::LayerMaskInfo{false, true, 1};
    layer.locks = core::LayerLocks::position;
    layer.extensions.mutate()["ai.generation"] = OpaqueContent("ai.generation", 1, "{}");
    const auto model = viewModel(layer, false);
    const std::string label =
        LayerDescription::accessibilityLabel(*model, true, &registered.registry, &summary, QLocale(QLocale::English));
    EXPECT_EQ(labelParts(label), (QStringList{"Title", "hidden", "Opacity 46%", "Multiply", "Text", "AI layer",
                                              "clipping mask", "mask disabled", "locked", "module missing",
                                              "selected"}))
        << label;
}

TEST(LayerDescription, APassThroughGroupDoesNotNameItsBlendModeAMultiplyGroupDoes)
{
    LayerNode group(core::LayerID::make(), "Group 1", core::LayerKind::group({}, true));
    group.blendMode = core::LayerBlendMode::passThrough;
    group.mask = core::LayerMaskInfo{};
    const std::string passThrough =
        LayerDescription::accessibilityLabel(*viewModel(group), false, nullptr, nullptr, QLocale(QLocale::English));
    EXPECT_EQ(labelParts(passThrough), (QStringList{"Group 1", "visible", "Opacity 100%", "group", "with mask"}));
    group.blendMode = core::LayerBlendMode::multiply;
    const std::string multiply =
        LayerDescription::accessibilityLabel(*viewModel(group), false, nullptr, nullptr, QLocale(QLocale::English));
    EXPECT_EQ(labelParts(multiply),
              (QStringList{"Group 1", "visible", "Opacity 100%", "Multiply", "group", "with mask"}));
}
