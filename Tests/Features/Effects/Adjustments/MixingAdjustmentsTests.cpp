#include "Features/Effects/Adjustments/MixingAdjustments.h"

#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin::effects {
namespace {

void expectNearMix(const ColorCube::RGB& got, const ColorCube::RGB& want, float tolerance, const std::string& what)
{
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << what << " channel " << k;
}

const ColorCube::RGB mixingSamples[] = {{0, 0, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {1, 0, 0}, {0.8f, 0.6f, 0.2f},
                                        {0.1f, 0.9f, 0.4f}};

TEST(MixingAdjustments, DefaultsAreTheIdentityAndClamp)
{
    const auto mixer = ChannelMixerAdjustment().transfer({});
    const auto selective = SelectiveColorAdjustment().transfer({});
    for (const auto& c : mixingSamples) {
        EXPECT_EQ(mixer(c), c);
        EXPECT_EQ(selective(c), c);
    }
    EXPECT_EQ(mixer({1.5f, -1, NAN}), (ColorCube::RGB{1, 0, 0}));
    EXPECT_EQ(selective({1.5f, -1, NAN}), (ColorCube::RGB{1, 0, 0}));
}

TEST(MixingAdjustments, ChannelMixerSumsSharesAndConstants)
{
    ChannelMixerParameters mono;
    mono.monochrome = true;
    struct Case {
        ColorCube::RGB in;
        float grey;
    };
    for (const Case& c : {Case{{1, 0, 0}, 0.4f}, Case{{0, 0, 1}, 0.2f}, Case{{1, 1, 1}, 1}})
        expectNearMix(ChannelMixerAdjustment().transfer(mono)(c.in), {c.grey, c.grey, c.grey}, 1e-6f, "monochrome");
    ChannelMixerParameters monoChanged = mono;
    monoChanged.red = {-50, 200, 10, 30};
    EXPECT_EQ(ChannelMixerAdjustment().transfer(monoChanged)({0.3f, 0.6f, 0.9f}),
              ChannelMixerAdjustment().transfer(mono)({0.3f, 0.6f, 0.9f}));
    ChannelMixerParameters colourChanged;
    colourChanged.gray = {0, 0, 0, 100};
    EXPECT_EQ(ChannelMixerAdjustment().transfer(colourChanged)({0.3f, 0.6f, 0.9f}), (ColorCube::RGB{0.3f, 0.6f, 0.9f}));

    struct Share {
        ChannelMixerBand red;
        float in, out;
    };
    const Share shares[] = {{{300, 0, 0, 0}, 0.25f, 0.5f},  {{200, 0, 0, 0}, 0.25f, 0.5f}, {{-300, 0, 0, 100}, 0.25f, 0.5f},
                            {{NAN, 0, 0, 0}, 0.25f, 0},     {{100, 0, 0, 100}, 0.1f, 1},   {{100, 0, 0, -100}, 0.9f, 0}};
    for (const Share& s : shares) {
        ChannelMixerParameters p;
        p.red = s.red;
        EXPECT_FLOAT_EQ(ChannelMixerAdjustment().transfer(p)({s.in, 0.5f, 0.5f})[0], s.out) << s.red.red;
    }
    EXPECT_EQ((ChannelMixerBand{NAN, -250, 250, INFINITY}.sanitized()), (ChannelMixerBand{0, -200, 200, 0}));
}

TEST(MixingAdjustments, SelectiveColourWeighsEachPixelIntoItsRanges)
{
    using R = SelectiveColorRange;
    const auto w = SelectiveColorAdjustment::weights({0.8f, 0.6f, 0.2f});
    EXPECT_EQ(w.size(), 5u);
    EXPECT_NEAR(w.at(R::reds), 0.2f, 1e-6f);
    EXPECT_NEAR(w.at(R::yellows), 0.4f, 1e-6f);
    EXPECT_EQ(w.at(R::whites), 0);
    EXPECT_EQ(w.at(R::blacks), 0);
    EXPECT_EQ(w.at(R::neutrals), 1);
    const auto grey = SelectiveColorAdjustment::weights({0.2f, 0.2f, 0.2f});
    EXPECT_EQ(grey.at(R::reds), 0);
    EXPECT_NEAR(grey.at(R::blacks), 0.6f, 1e-6f);
    EXPECT_NEAR(grey.at(R::neutrals), 0.4f, 1e-6f);
    EXPECT_EQ(SelectiveColorAdjustment::weights({0.1f, 0.3f, 0.9f}).count(R::blues), 1u);
    EXPECT_EQ(SelectiveColorAdjustment::weights({0.1f, 0.3f, 0.9f}).count(R::cyans), 1u);
}

TEST(MixingAdjustments, SelectiveColourShiftsRelativeOrAbsolute)
{
    using R = SelectiveColorRange;
    struct Case {
        const char* what;
        R range;
        SelectiveColorBand band;
        ColorCube::RGB in, relative, absolute;
    };
    const Case cases[] = {
        {"neutrals black +50", R::neutrals, {0, 0, 0, 50}, {0.5f, 0.5f, 0.5f}, {0.25f, 0.25f, 0.25f}, {0, 0, 0}},
        {"reds cyan +100", R::reds, {100, 0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"whites black −100", R::whites, {0, 0, 0, -100}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
        {"blacks black −100", R::blacks, {0, 0, 0, -100}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}},
        {"greens miss an orange", R::greens, {100, 100, 100, 100}, {0.8f, 0.6f, 0.2f}, {0.8f, 0.6f, 0.2f},
         {0.8f, 0.6f, 0.2f}},
        {"shift 250 acts as 100", R::reds, {250, 0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"NaN shift is none", R::reds, {NAN, 0, 0, 0}, {1, 0.2f, 0}, {1, 0.2f, 0}, {1, 0.2f, 0}},
    };
    for (const Case& c : cases) {
        SelectiveColorParameters p;
        p[c.range] = c.band;
        expectNearMix(SelectiveColorAdjustment().transfer(p)(c.in), c.relative, 1e-6f, std::string(c.what) + " relative");
        p.isAbsolute = true;
        expectNearMix(SelectiveColorAdjustment().transfer(p)(c.in), c.absolute, 1e-6f, std::string(c.what) + " absolute");
    }
}

TEST(MixingAdjustments, StoredRecordsNeedEveryKey)
{
    const ChannelMixerAdjustment mixer;
    ChannelMixerParameters m;
    m.monochrome = true;
    m.blue.constant = 300;
    EXPECT_EQ(mixer.parameters(mixer.content(m)), m);
    core::Json j = core::json::parse(mixer.content({}).payload);
    EXPECT_EQ(j.at("gray").at("red"), 40);
    j.erase("gray");
    EXPECT_ANY_THROW(j.get<ChannelMixerParameters>());
    j = core::json::parse(mixer.content({}).payload);
    j["red"].erase("constant");
    EXPECT_ANY_THROW(j.get<ChannelMixerParameters>());

    const SelectiveColorAdjustment selective;
    SelectiveColorParameters s;
    s.blacks.magenta = -20;
    s.isAbsolute = true;
    EXPECT_EQ(selective.parameters(selective.content(s)), s);
    j = core::json::parse(selective.content({}).payload);
    EXPECT_EQ(j.size(), 10u);
    j.erase("isAbsolute");
    EXPECT_ANY_THROW(j.get<SelectiveColorParameters>());
    j = core::json::parse(selective.content({}).payload);
    j["neutrals"].erase("black");
    EXPECT_ANY_THROW(j.get<SelectiveColorParameters>());

    EXPECT_EQ(selectiveColorRange("neutrals"), SelectiveColorRange::neutrals);
    EXPECT_FALSE(selectiveColorRange("grey"));
    EXPECT_EQ(title(SelectiveColorRange::whites).key(), "effects.selective.whites");
    EXPECT_EQ(title(SelectiveColorRange::whites).resolved(), "Whites");
}

} // namespace
} // namespace tavrin::effects
