// The pixel computations of dodge, burn and sponge, of the healing correction
// and of the spot fill, and the blurs at reduced resolution they share.
#include "Features/Paint/Engine/HealingProcessor.h"
#include "Features/Paint/Engine/SpotHealingProcessor.h"
#include "Features/Paint/Engine/ToneBrushProcessor.h"

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <stdexcept>

namespace tavrin::paint {
namespace {

using core::Image;
using core::PixelRect;
using core::RectF;
using Pixel = std::array<float, 4>;

/// Collects error lines logged while it lives.
class RetouchLogLines {
public:
    RetouchLogLines() { previous_ = qInstallMessageHandler(&RetouchLogLines::handle); }
    ~RetouchLogLines()
    {
        qInstallMessageHandler(previous_);
        std::lock_guard lock(mutex());
        lines().clear();
    }
    static std::vector<std::string> taken()
    {
        std::lock_guard lock(mutex());
        return lines();
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> l;
        return l;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        std::lock_guard lock(mutex());
        lines().push_back(message.toStdString());
    }
    QtMessageHandler previous_ = nullptr;
};

/// Makes every kernel application fail while it lives.
struct FailingRetouchKernels {
    FailingRetouchKernels()
    {
        setKernelApplyHook([](std::string_view name) {
            throw std::runtime_error("injected failure of " + std::string(name));
        });
    }
    ~FailingRetouchKernels() { setKernelApplyHook(nullptr); }
};

bool anyLineHolds(const std::string& part)
{
    for (const std::string& line : RetouchLogLines::taken())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

Pixel tonePixel(const ToneBrushProcessor::Parameters& p, Pixel in)
{
    Pixel out{};
    ToneBrushKernel::process(p, in.data(), out.data(), 1);
    return out;
}

/// One premultiplied pixel of an image at engine (x, y).
Pixel pixelOf(const Image& image, std::int64_t x, std::int64_t y)
{
    const auto v = image.render(PixelRect(x, y, 1, 1), core::Threading::single);
    return {v[0], v[1], v[2], v[3]};
}

/// An image of `w` × `h` pixels from a function of engine (x, y) giving a straight grey and alpha.
template <class F>
Image retouchImage(std::int64_t w, std::int64_t h, F colour)
{
    std::vector<float> px(std::size_t(w * h * 4));
    for (std::int64_t row = 0; row < h; ++row)
        for (std::int64_t x = 0; x < w; ++x) {
            const std::int64_t y = h - 1 - row;
            const Pixel c = colour(x, y);
            float* p = px.data() + (row * w + x) * 4;
            for (int k = 0; k < 3; ++k) p[k] = c[std::size_t(k)] * c[3];
            p[3] = c[3];
        }
    return Image::fromPixels(std::move(px), PixelRect(0, 0, w, h));
}

/// A coverage mask (m, m, m, 1).
template <class F>
Image retouchMask(std::int64_t w, std::int64_t h, F coverage)
{
    return retouchImage(w, h, [&](std::int64_t x, std::int64_t y) {
        const float m = coverage(x, y);
        return Pixel{m, m, m, 1};
    });
}

void expectPixelNear(const Pixel& got, const Pixel& want, float tolerance, const std::string& what)
{
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << what << " channel " << k;
}

// ------------------------------------------------------------ tone kernel

TEST(ToneBrushKernel, DodgeBurnAndSpongeGiveTheirTones)
{
    using P = ToneBrushProcessor::Parameters;
    const float mid = 0.7407407f;  // (0.1, mid, 0.3) has luminance 0.5
    struct Case {
        const char* what;
        P p;
        Pixel in, want;
    };
    const Case cases[] = {
        {"dodge, protect, midtones: +0.5", {0, 0.5f, 1, -1}, {0.1f, mid, 0.3f, 1}, {0.6f, 1, 0.8f, 1}},
        {"dodge, no protect, midtones: 1", {0, 0.5f, 0, -1}, {0.1f, mid, 0.3f, 1}, {1, 1, 1, 1}},
        {"burn, highlights, black", {1, 1, 1, -1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
        {"burn, no protect, highlights, white", {1, 1, 0, -1}, {1, 1, 1, 1}, {0, 0, 0, 1}},
        {"burn, no protect, highlights, near black", {1, 1, 0, -1}, {0.2f, 0.2f, 0.2f, 1},
         {0.2f * (1 - std::exp(-8 * 0.64f)), 0.2f * (1 - std::exp(-8 * 0.64f)), 0.2f * (1 - std::exp(-8 * 0.64f)), 1}},
        {"burn, protect, shadows, black", {1, 0, 1, -1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
        {"sponge saturate", {2, 0.5f, 1, 1}, {0.6f, 0.5f, 0.4f, 1}, {0.681f, 0.481f, 0.281f, 1}},
        {"sponge desaturate", {2, 0.5f, 1, -1}, {0.6f, 0.5f, 0.4f, 1}, {0.519f, 0.519f, 0.519f, 1}},
        {"sponge saturate keeps pure red", {2, 0.5f, 1, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}},
        {"half transparent: unpremultiplied and premultiplied again", {0, 0.5f, 1, -1}, {0.05f, mid / 2, 0.15f, 0.5f},
         {0.3f, 0.5f, 0.4f, 0.5f}},
        {"alpha at 0.00001 passes unchanged", {0, 0.5f, 0, -1}, {0.3f, 0.2f, 0.1f, 0.00001f}, {0.3f, 0.2f, 0.1f, 0.00001f}},
    };
    for (const Case& c : cases) expectPixelNear(tonePixel(c.p, c.in), c.want, 0.0005f, c.what);
}

TEST(ToneBrushKernel, ArgumentsRoundTripAndMissingOnesCountAsZero)
{
    const ToneBrushProcessor::Parameters p{2, 1, 1, -1};
    const auto back = ToneBrushKernel::parameters(ToneBrushKernel::arguments(p));
    EXPECT_EQ(back.kind, 2);
    EXPECT_EQ(back.center, 1);
    EXPECT_EQ(back.protect, 1);
    EXPECT_EQ(back.sponge, -1);
    KernelArguments without{{"kind", 0.f}, {"protect", 1.f}, {"sponge", 1.0 /* a double, no float */}};
    const auto read = ToneBrushKernel::parameters(without);
    EXPECT_EQ(read.center, 0);
    EXPECT_EQ(read.sponge, 0);
    // Centre 0 is shadows: a black pixel is dodged fully.
    expectPixelNear(tonePixel(read, {0, 0, 0, 1}), {1, 1, 1, 1}, 1e-6f, "shadows");
}

TEST(ToneBrushProcessor, ATonedImageAndAFailureThatKeepsTheOriginal)
{
    const Image grey = retouchImage(8, 8, [](auto, auto) { return Pixel{0.5f, 0.5f, 0.5f, 1}; });
    const Image toned = ToneBrushProcessor::tone(grey, {0, 0.5f, 1, -1});
    expectPixelNear(pixelOf(toned, 3, 3), {1, 1, 1, 1}, 1e-5f, "dodged");
    EXPECT_TRUE(ToneBrushProcessor::tone(Image(), {0, 0.5f, 1, -1}).isEmpty());
    // Through the post-process: the painted image and the mask are not used.
    const auto post = ToneBrushProcessor::postProcess(ToneBrushProcessor::Kind::burn, ToneRange::midtones, false, false);
    const Image burnt = post(Image(), grey, Image(), core::FilterRenderContext());
    expectPixelNear(pixelOf(burnt, 0, 0), {0, 0, 0, 1}, 1e-5f, "burnt");

    RetouchLogLines log;
    FailingRetouchKernels failing;
    const Image kept = ToneBrushProcessor::tone(grey, {0, 0.5f, 1, -1});
    expectPixelNear(pixelOf(kept, 3, 3), {0.5f, 0.5f, 0.5f, 1}, 0, "kept");
    EXPECT_TRUE(anyLineHolds("Abwedler/Nachbelichter/Schwamm: Verrechnung fehlgeschlagen (injected failure of toneBrush)"
                             " – Original bleibt"));
}

// ------------------------------------------------------------ blurs

TEST(BlurPyramid, LargeSigmasBlurAtReducedResolution)
{
    struct Case {
        double sigma;
        std::int64_t factor;
    };
    const Case cases[] = {{3, 1}, {7.99, 1}, {8, 2}, {15.99, 2}, {16, 4}, {36, 8}, {60, 8}, {64, 16}, {614, 128}};
    for (const Case& c : cases) EXPECT_EQ(BlurPyramid::factor(c.sigma), c.factor) << c.sigma;
    // σ 36 blurs at one eighth with σ 4.5, σ 8 at half with σ 4.
    EXPECT_DOUBLE_EQ(36 / double(BlurPyramid::factor(36)), 4.5);
    EXPECT_DOUBLE_EQ(8 / double(BlurPyramid::factor(8)), 4);
}

TEST(BlurPyramid, AReducedBlurIsTheSameWhateverTheTilingAndKeepsAFlatImageFlat)
{
    const RectF E{0, 0, 200, 120};
    const Image textured = retouchImage(200, 120, [](std::int64_t x, std::int64_t y) {
        return Pixel{float((x * 7 + y * 3) % 11) / 10.f, 0.5f, 0.25f, 1};
    });
    for (double sigma : {5.0, 20.0, 40.0}) {
        BlurPyramid pyramid(textured, E);
        const Image blurred = pyramid.blurred(sigma);
        const auto whole = blurred.render(PixelRect(0, 0, 200, 120), core::Threading::single);
        for (const PixelRect part : {PixelRect(37, 11, 61, 50), PixelRect(150, 90, 50, 30)}) {
            const auto piece = blurred.render(part, core::Threading::single);
            for (std::int64_t r = 0; r < part.height; ++r)
                for (std::int64_t x = 0; x < part.width; ++x)
                    for (int k = 0; k < 4; ++k) {
                        const std::int64_t wholeRow = 120 - (part.y + part.height - r);
                        ASSERT_EQ(piece[std::size_t((r * part.width + x) * 4 + k)],
                                  whole[std::size_t((wholeRow * 200 + part.x + x) * 4 + k)])
                            << sigma;
                    }
        }
        // A normalised average of a flat colour is that colour.
        const Image flat = retouchImage(200, 120, [](auto, auto) { return Pixel{0.2f, 0.4f, 0.6f, 1}; });
        const Pixel p = pixelOf(BlurPyramid(flat, E).blurred(sigma), 100, 60);
        ASSERT_GT(p[3], 0.01f);
        EXPECT_NEAR(p[0] / p[3], 0.2f, 1e-4f) << sigma;
        EXPECT_NEAR(p[2] / p[3], 0.6f, 1e-4f) << sigma;
    }
}

// ------------------------------------------------------------ healing

TEST(HealingProcessor, SigmaFollowsTheDiameterAndTheMasksThreshold)
{
    EXPECT_DOUBLE_EQ(HealingProcessor::sigma(2), 3);
    EXPECT_DOUBLE_EQ(HealingProcessor::sigma(100), 60);
    struct Case {
        float coverage;
        float untouched, painted;
    };
    const Case cases[] = {{0, 1, 0}, {0.003f, 1, 0}, {0.0035f, 0.5f, 0}, {0.004f, 0, 0}, {0.5f, 0, 0},
                          {0.9f, 0, 0},  {0.95f, 0, 1},     {1, 0, 1}};
    for (const Case& c : cases) {
        const Image m = retouchMask(1, 1, [&](auto, auto) { return c.coverage; });
        EXPECT_NEAR(pixelOf(HealingProcessor::threshold(m, -1000, 4), 0, 0)[0], c.untouched, 1e-3f) << c.coverage;
        EXPECT_NEAR(pixelOf(HealingProcessor::threshold(m, 1000, -900), 0, 0)[0], c.painted, 1e-3f) << c.coverage;
    }
}

TEST(HealingCombineKernel, CorrectsTheAveragesAndKeepsPixelsWithoutAverages)
{
    struct Case {
        const char* what;
        Pixel S, A, B, want;
    };
    const Case cases[] = {
        {"shifted", {0.8f, 0.5f, 0.3f, 1}, {0.7f, 0.4f, 0.3f, 1}, {0.2f, 0.3f, 0.4f, 1}, {0.3f, 0.4f, 0.4f, 1}},
        {"premultiplied averages", {0.4f, 0.25f, 0.15f, 0.5f}, {0.35f, 0.2f, 0.15f, 0.5f}, {0.1f, 0.15f, 0.2f, 0.5f},
         {0.15f, 0.2f, 0.2f, 0.5f}},
        {"clamped before premultiplying", {0.9f, 0.1f, 0.5f, 1}, {0.1f, 0.9f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1},
         {1, 0, 0.5f, 1}},
        {"no untouched average", {0.8f, 0.5f, 0.3f, 1}, {0.7f, 0.4f, 0.3f, 1}, {0, 0, 0, 0.00001f}, {0.8f, 0.5f, 0.3f, 1}},
        {"no painted average", {0.8f, 0.5f, 0.3f, 1}, {0, 0, 0, 0}, {0.2f, 0.3f, 0.4f, 1}, {0.8f, 0.5f, 0.3f, 1}},
        {"transparent painted pixel", {0, 0, 0, 0}, {0.7f, 0.4f, 0.3f, 1}, {0.2f, 0.3f, 0.4f, 1}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const float* in[3] = {c.S.data(), c.A.data(), c.B.data()};
        Pixel out{};
        HealingCombineKernel::process(in, out.data(), 1);
        expectPixelNear(out, c.want, 1e-5f, c.what);
    }
}

TEST(HealingProcessor, TheHealedAreaKeepsItsTextureAndTakesTheSurroundingColour)
{
    // Grey 0.5 around a square of cloned pixels that are too light (0.8)
    // with a fine texture of ±0.05.
    const std::int64_t n = 96;
    auto inside = [](std::int64_t x, std::int64_t y) { return x >= 32 && x < 64 && y >= 32 && y < 64; };
    const Image painted = retouchImage(n, n, [&](std::int64_t x, std::int64_t y) {
        const float t = (x + y) % 2 ? 0.05f : -0.05f;
        const float v = inside(x, y) ? 0.8f + t : 0.5f;
        return Pixel{v, v, v, 1};
    });
    const Image mask = retouchMask(n, n, [&](auto x, auto y) { return inside(x, y) ? 1.f : 0.f; });
    for (double sigma : {6.0, 12.0}) {
        const Image healed = HealingProcessor::heal(painted, mask, sigma);
        const Pixel a = pixelOf(healed, 48, 48), b = pixelOf(healed, 49, 48);
        EXPECT_NEAR((a[0] + b[0]) / 2, 0.5f, 0.02f) << sigma;
        EXPECT_NEAR(std::fabs(a[0] - b[0]), 0.1f, 0.01f) << sigma;
    }
}

TEST(HealingProcessor, WithoutUntouchedPixelsInReachOrAKernelTheCloneStays)
{
    const Image painted = retouchImage(40, 40, [](std::int64_t x, std::int64_t y) {
        return Pixel{float(x) / 40, float(y) / 40, 0.3f, 1};
    });
    const Image everywhere = retouchMask(40, 40, [](auto, auto) { return 1.f; });
    const Image healed = HealingProcessor::heal(painted, everywhere, 60);
    for (const auto& [x, y] : {std::pair{0, 0}, {20, 13}, {39, 39}})
        expectPixelNear(pixelOf(healed, x, y), pixelOf(painted, x, y), 0, "no untouched pixel");

    RetouchLogLines log;
    FailingRetouchKernels failing;
    const Image half = retouchMask(40, 40, [](auto x, auto) { return x < 20 ? 1.f : 0.f; });
    const Image kept = HealingProcessor::heal(painted, half, 3);
    expectPixelNear(pixelOf(kept, 10, 10), pixelOf(painted, 10, 10), 0, "kernel failed");
    EXPECT_TRUE(anyLineHolds("Reparaturpinsel: Verrechnung fehlgeschlagen (injected failure of healCombine)"
                             " – Stempelergebnis bleibt"));
}

// ------------------------------------------------------------ spot fill

TEST(SpotHealingProcessor, SigmasFollowTheModeAndTheDiameter)
{
    struct Case {
        SpotHealMode mode;
        double diameter;
        std::vector<double> sigmas;
    };
    const Case cases[] = {{SpotHealMode::proximity, 10, {6}},
                          {SpotHealMode::proximity, 2, {3}},
                          {SpotHealMode::contentAware, 10, {2, 3, 6, 12}},
                          {SpotHealMode::contentAware, 100, {15, 30, 60, 120}}};
    for (const Case& c : cases) {
        const auto got = SpotHealingProcessor::sigmas(c.diameter, c.mode);
        ASSERT_EQ(got.size(), c.sigmas.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.sigmas[i], 1e-9);
    }
}

TEST(SpotFillKernel, ParametersAndTheCombinationOfScales)
{
    struct Args {
        KernelArguments arguments;
        int count;
        float confidence;
    };
    const Args args[] = {{{}, 1, 0.35f},
                         {{{"count", 3.f}, {"confidence", 0.5f}}, 3, 0.5f},
                         {{{"count", 9.f}, {"confidence", 0.f}}, 4, 0.001f},
                         {{{"count", 0.f}}, 1, 0.35f},
                         {{{"count", 2.0}, {"confidence", 1.0}}, 1, 0.35f}};
    for (const Args& a : args) {
        const auto p = SpotFillKernel::parameters(a.arguments);
        EXPECT_EQ(p.count, a.count);
        EXPECT_FLOAT_EQ(p.confidence, a.confidence);
    }

    const Pixel O{0.45f, 0.45f, 0.45f, 1};
    const Pixel coarse{0.2f, 0.2f, 0.2f, 1};  // colour 0.2
    struct Case {
        const char* what;
        Pixel fine;  // the finest of two means
        int count;
        Pixel want;
    };
    const Case cases[] = {
        {"finest alpha 0.35 takes its colour", {0.35f * 0.8f, 0.35f * 0.8f, 0.35f * 0.8f, 0.35f}, 2, {0.8f, 0.8f, 0.8f, 1}},
        {"finest alpha 0.175 moves halfway", {0.175f * 0.8f, 0.175f * 0.8f, 0.175f * 0.8f, 0.175f}, 2,
         {0.5f, 0.5f, 0.5f, 1}},
        {"finest without weight is skipped", {0, 0, 0, 0}, 2, {0.2f, 0.2f, 0.2f, 1}},
        {"one mean only", {0.4f, 0.4f, 0.4f, 0.5f}, 1, {0.8f, 0.8f, 0.8f, 1}},
    };
    for (const Case& c : cases) {
        const float* means[4] = {c.fine.data(), coarse.data(), coarse.data(), coarse.data()};
        Pixel out{};
        SpotFillKernel::combine(O.data(), means, c.count, 0.35f, out.data());
        expectPixelNear(out, c.want, 1e-5f, c.what);
    }
    const Pixel none{0, 0, 0, 0};
    const float* empty[4] = {none.data(), none.data(), none.data(), none.data()};
    Pixel out{};
    SpotFillKernel::combine(O.data(), empty, 4, 0.35f, out.data());
    expectPixelNear(out, O, 0, "no usable mean");
}

TEST(SpotHealingProcessor, WeightsByUnpaintedCoverageAndFillsADotFromItsSurroundings)
{
    const Image white = retouchImage(1, 1, [](auto, auto) { return Pixel{1, 1, 1, 1}; });
    const Image half = retouchMask(1, 1, [](auto, auto) { return 0.5f; });
    EXPECT_NEAR(pixelOf(SpotHealingProcessor::weightedByUnpainted(white, half, RectF{0, 0, 1, 1}), 0, 0)[3], 0.125f,
                1e-5f);

    const std::int64_t n = 80;
    auto dot = [](std::int64_t x, std::int64_t y) { return (x - 40) * (x - 40) + (y - 40) * (y - 40) <= 9; };
    const Image original = retouchImage(n, n, [&](auto x, auto y) {
        const float v = dot(x, y) ? 0.1f : 0.5f;
        return Pixel{v, v, v, 1};
    });
    const Image mask = retouchMask(n, n, [](auto x, auto y) {
        return (x - 40) * (x - 40) + (y - 40) * (y - 40) <= 25 ? 1.f : 0.f;
    });
    for (SpotHealMode mode : {SpotHealMode::proximity, SpotHealMode::contentAware}) {
        const Image filled = SpotHealingProcessor::fill(original, mask, SpotHealingProcessor::sigmas(10, mode));
        expectPixelNear(pixelOf(filled, 40, 40), {0.5f, 0.5f, 0.5f, 1}, 1e-3f, "the dot's centre");
    }
    // A stroke over the whole canvas leaves no untouched weight: every pixel stays.
    const Image all = retouchMask(n, n, [](auto, auto) { return 1.f; });
    const Image kept = SpotHealingProcessor::fill(original, all, SpotHealingProcessor::sigmas(10, SpotHealMode::contentAware));
    for (const auto& [x, y] : {std::pair{40, 40}, {0, 0}, {70, 12}})
        expectPixelNear(pixelOf(kept, x, y), pixelOf(original, x, y), 0, "whole canvas");
    EXPECT_TRUE(SpotHealingProcessor::means(original, mask, {}, RectF{0, 0, 80, 80}).empty());
    EXPECT_EQ(SpotHealingProcessor::means(original, mask, {2, 3, 6, 12, 24}, RectF{0, 0, 80, 80}).size(), 4u);

    RetouchLogLines log;
    FailingRetouchKernels failing;
    const Image failed = SpotHealingProcessor::fill(original, mask, {6});
    expectPixelNear(pixelOf(failed, 40, 40), {0.1f, 0.1f, 0.1f, 1}, 1e-6f, "kernel failed");
    EXPECT_TRUE(anyLineHolds("Bereichsreparatur-Pinsel: Verrechnung fehlgeschlagen (injected failure of spotFill)"
                             " – Original bleibt"));
}

} // namespace
} // namespace tavrin::paint
