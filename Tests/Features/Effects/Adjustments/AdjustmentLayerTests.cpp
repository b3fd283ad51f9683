// An adjustment kept in an adjustment layer is baked by the compositor from
// the adjustment's own apply; it must draw the same colours as applying the
// adjustment to the pixels directly.
#include "Core/Compositing/Compositor.h"
#include "Core/Imaging/CoreImageBridge.h"
#include "Features/Effects/Adjustments/ColorBalanceAdjustment.h"
#include "Features/Effects/Adjustments/ColorToneAdjustments.h"
#include "Features/Effects/Adjustments/GradientMapAdjustment.h"
#include "Features/Effects/Adjustments/HueSaturationAdjustment.h"
#include "Features/Effects/Adjustments/LevelsAdjustment.h"
#include "Features/Effects/Adjustments/MixingAdjustments.h"
#include "Features/Effects/Adjustments/PhotoFilterAdjustment.h"
#include "Features/Effects/Adjustments/PosterizeThreshold.h"
#include "Features/Effects/Adjustments/ToneAdjustments.h"

#include <QtGlobal>
#include <gtest/gtest.h>

#include <mutex>
#include <random>

namespace tavrin::effects {
namespace {

// The messages logged while it lives (the compositor logs a fault when a
// bake claimed to be separable does not pass its probes).
class LoggedFaults {
public:
    LoggedFaults() { previous_ = qInstallMessageHandler(&LoggedFaults::handle); }
    ~LoggedFaults() { qInstallMessageHandler(previous_); }
    static std::vector<std::string> taken()
    {
        const std::lock_guard guard(lock());
        return std::exchange(lines(), {});
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        const std::lock_guard guard(lock());
        lines().push_back(message.toStdString());
    }
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> l;
        return l;
    }
    QtMessageHandler previous_;
};

core::RGBABuffer randomColours(const core::PixelRect& rect)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    core::RGBABuffer b{rect, std::vector<core::Float4>(std::size_t(rect.width * rect.height))};
    for (core::Float4& p : b.pixels) {
        const float a = 0.2f + 0.8f * unit(random);
        p = {unit(random) * a, unit(random) * a, unit(random) * a, a};
    }
    return b;
}

TEST(AdjustmentLayer, BakedLayersDrawWhatTheAdjustmentDrawsOnTheCurvePath)
{
    LevelsParameters levels;
    levels.red.gamma = 1.6;
    levels.master.inputBlack = 20;
    levels.master.outputWhite = 230;
    levels.blue.outputBlack = 40;
    const auto brightness = std::make_shared<BrightnessContrastAdjustment>();
    const auto levelsType = std::make_shared<LevelsAdjustment>();
    const auto exposure = std::make_shared<ExposureAdjustment>();
    const auto invert = std::make_shared<InvertAdjustment>();
    const std::vector<std::pair<core::AdjustmentType, core::OpaqueContent>> cases{
        {brightness, brightness->content({40, 30})},
        {levelsType, levelsType->content(levels)},
        {exposure, exposure->content({0.7, 0.02, 1.2})},
        {invert, invert->content({})},
    };

    const core::PixelRect rect(0, 0, 64, 48);
    const core::CanvasInfo canvas(core::PixelSize{64, 48}, {}, 72);
    core::LayerNode layer(core::LayerID::make(), "pixels", core::LayerKind::pixel());
    std::unordered_map<core::LayerID, core::LayerPixels> pixels;
    pixels[layer.id] = {core::TileGrid(core::TileFormat::rgba16Float).writing(randomColours(rect)), std::nullopt};
    // The layer's pixels as stored (half floats), which the adjustment sees.
    const core::RGBABuffer base =
        core::Compositor::composite(core::CompositeInputs(core::DocumentState(canvas, {layer}, pixels)),
                                    core::CompositeSource::visible(), rect);

    LoggedFaults faults;
    for (const auto& [type, content] : cases) {
        SCOPED_TRACE(content.typeID);
        ASSERT_TRUE(type->isChannelSeparable());
        core::LayerNode adjustment(core::LayerID::make(), "adjustment", core::LayerKind::adjustment(content));
        core::CompositeInputs inputs(core::DocumentState(canvas, {layer, adjustment}, pixels));
        inputs.resolver.types[content.typeID] = type;
        const core::RGBABuffer layered = core::Compositor::composite(inputs, core::CompositeSource::visible(), rect);

        const core::Image direct = type->applyErased(core::CoreImageEngine::image(base, 48), content,
                                                     core::FilterRenderContext(canvas, 1, 0));
        const core::RGBABuffer applied = core::CoreImageEngine::render(direct, rect, 48);
        ASSERT_EQ(layered.pixels.size(), applied.pixels.size());
        float largest = 0, changed = 0;
        for (std::size_t i = 0; i < applied.pixels.size(); ++i)
            for (std::size_t c = 0; c < 4; ++c) {
                largest = std::max(largest, std::fabs(layered.pixels[i][c] - applied.pixels[i][c]));
                changed = std::max(changed, std::fabs(base.pixels[i][c] - applied.pixels[i][c]));
            }
        EXPECT_LE(largest, 1e-6f);
        EXPECT_GT(changed, 0.05f) << "the adjustment changes the pixels";
    }
    for (const std::string& line : LoggedFaults::taken())
        EXPECT_EQ(line.find("isChannelSeparable"), std::string::npos) << line;
}

// The colour adjustments in adjustment layers: baked by the compositor from
// their own apply, they draw what applying them directly draws (the colour
// tables interpolated twice, so within a small tolerance).
TEST(AdjustmentLayer, ColourAdjustmentsDrawThroughAdjustmentLayers)
{
    HueSaturationParameters hue;
    hue.colorize = true;
    hue.colorizeHue = 200;
    ChannelMixerParameters mixer;
    mixer.red = {60, 40, 0, 0};
    SelectiveColorParameters selective;
    selective.neutrals.black = 30;
    ColorBalanceParameters balance;
    balance.midtones.cyanRed = 60;
    GradientMapParameters gradient;
    gradient.isReversed = true;
    std::vector<std::pair<core::AdjustmentType, core::OpaqueContent>> cases;
    const auto add = [&cases](auto type, const auto& parameters) { cases.emplace_back(type, type->content(parameters)); };
    add(std::make_shared<HueSaturationAdjustment>(), hue);
    add(std::make_shared<VibranceAdjustment>(), VibranceParameters{80, 10});
    add(std::make_shared<WhiteBalanceAdjustment>(), WhiteBalanceParameters{60, -20});
    add(std::make_shared<BlackWhiteAdjustment>(), BlackWhiteParameters{});
    add(std::make_shared<ColorBalanceAdjustment>(), balance);
    add(std::make_shared<PhotoFilterAdjustment>(), PhotoFilterParameters{});
    add(std::make_shared<SelectiveColorAdjustment>(), selective);
    add(std::make_shared<ChannelMixerAdjustment>(), mixer);
    add(std::make_shared<GradientMapAdjustment>(), gradient);
    add(std::make_shared<PosterizeAdjustment>(), PosterizeParameters{5});

    const core::PixelRect rect(0, 0, 32, 24);
    const core::CanvasInfo canvas(core::PixelSize{32, 24}, {}, 72);
    core::LayerNode layer(core::LayerID::make(), "pixels", core::LayerKind::pixel());
    std::unordered_map<core::LayerID, core::LayerPixels> pixels;
    pixels[layer.id] = {core::TileGrid(core::TileFormat::rgba16Float).writing(randomColours(rect)), std::nullopt};
    const core::RGBABuffer base =
        core::Compositor::composite(core::CompositeInputs(core::DocumentState(canvas, {layer}, pixels)),
                                    core::CompositeSource::visible(), rect);
    for (const auto& [type, content] : cases) {
        SCOPED_TRACE(content.typeID);
        core::LayerNode adjustment(core::LayerID::make(), "adjustment", core::LayerKind::adjustment(content));
        core::CompositeInputs inputs(core::DocumentState(canvas, {layer, adjustment}, pixels));
        inputs.resolver.types[content.typeID] = type;
        const core::RGBABuffer layered = core::Compositor::composite(inputs, core::CompositeSource::visible(), rect);
        const core::Image direct = type->applyErased(core::CoreImageEngine::image(base, 24), content,
                                                     core::FilterRenderContext(canvas, 1, 0));
        const core::RGBABuffer applied = core::CoreImageEngine::render(direct, rect, 24);
        ASSERT_EQ(layered.pixels.size(), applied.pixels.size());
        float largest = 0, changed = 0;
        for (std::size_t i = 0; i < applied.pixels.size(); ++i)
            for (std::size_t c = 0; c < 4; ++c) {
                largest = std::max(largest, std::fabs(layered.pixels[i][c] - applied.pixels[i][c]));
                changed = std::max(changed, std::fabs(base.pixels[i][c] - applied.pixels[i][c]));
            }
        EXPECT_LE(largest, 0.02f);
        EXPECT_GT(changed, 0.05f) << "the adjustment changes the pixels";
    }
}

} // namespace
} // namespace tavrin::effects
