#include "Features/Paint/UI/OptionsBars.h"

#include "Features/Paint/PaintStrings.h"
#include "Features/Paint/UI/OptionBarWidgets.h"

namespace tavrin::paint::OptionBars {

namespace F = StrokeToolFeatures;
using core::LayerBlendMode;

namespace {

QString barText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(PaintStrings::s(key, english));
}

QString opacityTitle() { return barText("paint.option.opacity", "Opacity"); }
QString toolOpacityTitle() { return barText("paint.option.toolOpacity", "Tool Opacity"); }
QStringList toolOpacityInputs() { return {barText("paint.option.toolOpacity.input", "Opacity Tool")}; }
QString modeTitle() { return barText("paint.option.mode", "Mode"); }

constexpr ui::DoubleRange wholeRange{0, 100};
constexpr ui::DoubleRange fromOneRange{1, 100};

std::vector<std::vector<MenuItem<BrushPaintMode>>> strokeModeGroups(bool behindAndClear)
{
    std::vector<std::vector<MenuItem<BrushPaintMode>>> result;
    const auto& groups = BlendModeGroups::groups();
    auto title = [](LayerBlendMode m) { return QString::fromStdString(core::title(m).resolved()); };
    auto& first = result.emplace_back();
    first.push_back({BrushPaintMode::blend(LayerBlendMode::normal), title(LayerBlendMode::normal)});
    if (behindAndClear) {
        first.push_back({BrushPaintMode::behind(), barText("paint.mode.behind", "Behind")});
        first.push_back({BrushPaintMode::clear(), barText("paint.mode.clear", "Clear")});
    }
    for (std::size_t g = 1; g < groups.size(); ++g) {
        auto& items = result.emplace_back();
        for (LayerBlendMode m : groups[g]) items.push_back({BrushPaintMode::blend(m), title(m)});
    }
    return result;
}

} // namespace

bool brushLike(F::Flags features, const StrokeOptions& options)
{
    return !(features & F::eraserKind) || options.eraserKind != EraserKind::pencil;
}

std::function<void()> focusAction(core::ToolContext& context)
{
    // The context is the canvas's; it says when it has been torn down.
    core::ToolContext* c = &context;
    return [c] {
        if (c && !c->isTornDown()) c->focusCanvas();
    };
}

std::vector<OptionSection<StrokeOptions>> strokeSections(F::Flags f, std::function<void()> onImport)
{
    using Bar = OptionBarView<StrokeOptions>;
    std::vector<OptionSection<StrokeOptions>> sections;
    auto like = [f](const StrokeOptions& o) { return brushLike(f, o); };

    sections.push_back({"paint.stroke.tip", 40, [f, like, onImport](Bar& bar) {
                            if (f & F::eraserKind)
                                bar.menu(modeTitle(), &StrokeOptions::eraserKind,
                                         {{{EraserKind::brush, barText("paint.eraser.kind.brush", "Brush")},
                                           {EraserKind::pencil, barText("paint.eraser.kind.pencil", "Pencil")}}});
                            BrushTipButton::add(bar, (f & F::hardness) != 0, like, (f & F::brushLike) != 0, onImport);
                        }});
    if (f & F::blendMode)
        sections.push_back({"paint.stroke.mode", 25, [f](Bar& bar) {
                                bar.menu(modeTitle(), &StrokeOptions::mode, strokeModeGroups((f & F::behindAndClear) != 0));
                            }});
    if (f & (F::opacity | F::flow | F::smoothing))
        sections.push_back({"paint.stroke.amount", 30, [f, like](Bar& bar) {
                                if (f & F::opacity)
                                    bar.percent(opacityTitle(), toolOpacityTitle(), toolOpacityInputs(), wholeRange,
                                                &StrokeOptions::opacity);
                                if (f & F::flow)
                                    bar.percent(barText("paint.option.flow", "Flow"), std::nullopt, {}, wholeRange,
                                                &StrokeOptions::flow, like);
                                if (f & F::smoothing)
                                    bar.percent(barText("paint.option.smoothing", "Smoothing"), std::nullopt, {},
                                                wholeRange, &StrokeOptions::smoothing, like);
                            }});
    if (f & F::toneRange)
        sections.push_back({"paint.tone.range", 35, [](Bar& bar) {
                                bar.menu(barText("paint.option.toneRange", "Range"), &StrokeOptions::toneRange,
                                         {{{ToneRange::shadows, barText("paint.tone.shadows", "Shadows")},
                                           {ToneRange::midtones, barText("paint.tone.midtones", "Midtones")},
                                           {ToneRange::highlights, barText("paint.tone.highlights", "Highlights")}}});
                            }});
    if (f & F::spongeMode)
        sections.push_back({"paint.tone.sponge", 35, [](Bar& bar) {
                                bar.menu(modeTitle(), &StrokeOptions::spongeMode,
                                         {{{SpongeMode::desaturate, barText("paint.sponge.desaturate", "Desaturate")},
                                           {SpongeMode::saturate, barText("paint.sponge.saturate", "Saturate")}}});
                            }});
    if (f & F::spotType)
        sections.push_back({"paint.spot.type", 35, [](Bar& bar) {
                                bar.menu(barText("paint.option.spotType", "Type"), &StrokeOptions::spotMode,
                                         {{{SpotHealMode::proximity, barText("paint.spot.proximity", "Proximity Match")},
                                           {SpotHealMode::contentAware,
                                            barText("paint.spot.contentAware", "Content-Aware")}}});
                            }});
    if (f & F::spacing)
        sections.push_back({"paint.spot.spacing", 30, [](Bar& bar) {
                                bar.percent(barText("paint.option.spacing", "Spacing"), std::nullopt, {}, fromOneRange,
                                            &StrokeOptions::spacing);
                            }});
    if (f & F::exposure)
        sections.push_back({"paint.tone.exposure", 30, [f](Bar& bar) {
                                const QString title = (f & F::spongeMode) ? barText("paint.option.flow", "Flow")
                                                                          : barText("paint.option.exposure", "Exposure");
                                bar.percent(title, std::nullopt, {}, fromOneRange, &StrokeOptions::exposure);
                                if (f & F::protectTones)
                                    bar.checkbox(barText("paint.option.protectTones", "Protect Tones"),
                                                 &StrokeOptions::protectTones);
                            }});
    if (f & (F::aligned | F::sampleLayers))
        sections.push_back({"paint.stroke.source", 20, [f](Bar& bar) {
                                if (f & F::aligned)
                                    bar.checkbox(barText("paint.option.aligned", "Aligned"), &StrokeOptions::aligned);
                                if (f & F::sampleLayers)
                                    bar.menu(barText("paint.option.sample", "Sample"), &StrokeOptions::sampleAllLayers,
                                             {{{false, barText("paint.option.sample.current", "Current Layer")},
                                               {true, barText("paint.option.sample.all", "All Layers")}}});
                            }});
    sections.push_back({"paint.stroke.pressure", 10, [f](Bar& bar) {
                            if (f & F::pressure) {
                                bar.iconToggle("pencil.tip", barText("paint.option.pressureSize", "Pressure Controls Size"),
                                               &StrokeOptions::pressureSize);
                                bar.iconToggle("circle.lefthalf.filled",
                                               barText("paint.option.pressureOpacity", "Pressure Controls Opacity"),
                                               &StrokeOptions::pressureOpacity);
                            }
                            bar.resetButton();
                        }});
    return sections;
}

const std::vector<OptionSection<GradientOptions>>& gradientSections()
{
    using Bar = OptionBarView<GradientOptions>;
    static const std::vector<OptionSection<GradientOptions>> sections = {
        {"paint.gradient.preset", 30,
         [](Bar& bar) {
             bar.menu(barText("paint.option.gradient", "Gradient"), &GradientOptions::preset,
                      {{{GradientPreset::foregroundToBackground,
                         barText("paint.gradient.fgToBg", "Foreground to Background")},
                        {GradientPreset::foregroundToTransparent,
                         barText("paint.gradient.fgToTransparent", "Foreground to Transparent")},
                        {GradientPreset::blackToWhite, barText("paint.gradient.blackToWhite", "Black, White")}}});
         }},
        {"paint.gradient.kind", 40,
         [](Bar& bar) {
             std::vector<SegmentItem<GradientKind>> items;
             const std::pair<GradientKind, QString> kinds[] = {
                 {GradientKind::linear, barText("paint.gradient.linear", "Linear")},
                 {GradientKind::radial, barText("paint.gradient.radial", "Radial")},
                 {GradientKind::angle, barText("paint.gradient.angle", "Angle")},
                 {GradientKind::reflected, barText("paint.gradient.reflected", "Reflected")},
                 {GradientKind::diamond, barText("paint.gradient.diamond", "Diamond")},
             };
             for (const auto& [kind, title] : kinds) items.push_back({kind, title, GradientIcons::image(kind)});
             bar.segments(barText("paint.option.gradientKind", "Gradient Type"), &GradientOptions::kind, items);
         }},
        {"paint.gradient.mode", 20,
         [](Bar& bar) { bar.menu(modeTitle(), &GradientOptions::mode, BlendModeGroups::titled()); }},
        {"paint.gradient.opacity", 25,
         [](Bar& bar) {
             bar.percent(opacityTitle(), toolOpacityTitle(), toolOpacityInputs(), wholeRange, &GradientOptions::opacity);
         }},
        {"paint.gradient.flags", 10,
         [](Bar& bar) {
             bar.checkbox(barText("paint.option.reverse", "Reverse"), &GradientOptions::reverse);
             bar.checkbox(barText("paint.option.dither", "Dither"), &GradientOptions::dither);
             bar.resetButton();
         }},
    };
    return sections;
}

const std::vector<OptionSection<BucketOptions>>& bucketSections()
{
    using Bar = OptionBarView<BucketOptions>;
    static const std::vector<OptionSection<BucketOptions>> sections = {
        {"paint.bucket.fill", 35, [](Bar& bar) { PatternFillButton::add(bar); }},
        {"paint.bucket.mode", 25,
         [](Bar& bar) { bar.menu(modeTitle(), &BucketOptions::mode, BlendModeGroups::titled()); }},
        {"paint.bucket.opacity", 30,
         [](Bar& bar) {
             bar.percent(opacityTitle(), toolOpacityTitle(), toolOpacityInputs(), wholeRange, &BucketOptions::opacity);
         }},
        {"paint.bucket.tolerance", 20,
         [](Bar& bar) {
             bar.integer(barText("paint.option.tolerance", "Tolerance"), &BucketOptions::tolerance, {0, 255});
             bar.checkbox(barText("paint.option.antiAlias", "Anti-alias"), &BucketOptions::antiAlias);
         }},
        {"paint.bucket.area", 10,
         [](Bar& bar) {
             bar.checkbox(barText("paint.option.contiguous", "Contiguous"), &BucketOptions::contiguous);
             bar.checkbox(barText("paint.option.allLayers", "Sample All Layers"), &BucketOptions::allLayers);
             bar.resetButton();
         }},
    };
    return sections;
}

const std::vector<OptionSection<EyedropperOptions>>& eyedropperSections()
{
    using Bar = OptionBarView<EyedropperOptions>;
    static const std::vector<OptionSection<EyedropperOptions>> sections = {
        {"paint.eyedropper.size", 20,
         [](Bar& bar) {
             bar.menu(barText("paint.option.sampleSize", "Sample Size"), &EyedropperOptions::sampleSize,
                      {{{SampleSize::point, barText("paint.sample.point", "Point Sample")},
                        {SampleSize::three, barText("paint.sample.3", "3 × 3 Average")},
                        {SampleSize::five, barText("paint.sample.5", "5 × 5 Average")},
                        {SampleSize::eleven, barText("paint.sample.11", "11 × 11 Average")}}});
         }},
        {"paint.eyedropper.sample", 15,
         [](Bar& bar) {
             bar.menu(barText("paint.option.sample", "Sample"), &EyedropperOptions::allLayers,
                      {{{false, barText("paint.option.sample.current", "Current Layer")},
                        {true, barText("paint.option.sample.all", "All Layers")}}});
         }},
        {"paint.eyedropper.ring", 10,
         [](Bar& bar) {
             bar.checkbox(barText("paint.option.showRing", "Show Sampling Ring"), &EyedropperOptions::showRing);
             bar.resetButton();
         }},
    };
    return sections;
}

} // namespace tavrin::paint::OptionBars
