// The editors of the adjustments, filters and layer styles, reached through
// the editor table as the dialog presenter reaches them: their sliders'
// limits, steps and resets, their pickers' fallbacks, the fields they never
// touch, and their stages.
#include "Features/Effects/Adjustments/ColorToneAdjustments.h"
#include "Features/Effects/Adjustments/ShadowsHighlightsAdjustment.h"
#include "Features/Effects/Adjustments/ToneAdjustments.h"
#include "Features/Effects/Editors/EffectControls.h"
#include "Features/Effects/Editors/EffectEditors.h"
#include "Features/Effects/Editors/EffectSlider.h"
#include "Features/Effects/EffectsPackage/EffectsPackage.h"
#include "Features/Effects/Filters/BlurSharpenFilters.h"
#include "Features/Effects/Filters/EdgeFilters.h"
#include "Features/Effects/Filters/Morphology.h"
#include "Features/Effects/Filters/NoiseFilters.h"
#include "Features/Effects/Filters/PixelateFilters.h"
#include "Features/Effects/Filters/RadialBlurFilter.h"
#include "Features/Effects/Filters/RenderFilters.h"
#include "Features/Effects/Styles/LayerStyles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace tavrin;
using namespace tavrin::effects;

namespace {

/// An editor on a record held here, built through the editor table with
/// every stage run at once.
template <class P>
struct Hosted {
    P record;
    std::function<void()> changed;
    std::unique_ptr<QWidget> editor;

    Hosted(const std::string& id, P initial) : record(std::move(initial))
    {
        StagedEditor::setScheduler([](std::chrono::milliseconds, QObject* guard, std::function<void()> work) {
            const QPointer<QObject> alive(guard);
            if (alive) work();
        });
        const auto maker = EffectEditors::editor<P>(id);
        EXPECT_TRUE(maker) << id;
        if (!maker) return;
        ParameterBinding<P> binding;
        binding.get = [this] { return record; };
        binding.set = [this](P value) { record = std::move(value); };
        editor.reset((*maker)(binding, nullptr));
        editor->resize(500, 400);
        editor->show();
    }
    ~Hosted() { StagedEditor::resetScheduler(); }

    EffectSlider* slider(const QString& title) const
    {
        for (EffectGrid* grid : editor->findChildren<EffectGrid*>())
            for (EffectSlider* row : grid->sliders())
                if (row->spec().title == title) return row;
        ADD_FAILURE() << "no slider " << title.toStdString();
        return nullptr;
    }
    std::vector<EffectSlider*> shownSliders() const
    {
        std::vector<EffectSlider*> shown;
        for (EffectGrid* grid : editor->findChildren<EffectGrid*>())
            for (EffectSlider* row : grid->shownSliders()) shown.push_back(row);
        return shown;
    }
    EffectPicker* picker(const QString& title) const
    {
        for (EffectPicker* picker : editor->findChildren<EffectPicker*>())
            if (picker->title() == title) return picker;
        ADD_FAILURE() << "no picker " << title.toStdString();
        return nullptr;
    }
    void type(const QString& title, const QString& text)
    {
        EffectSlider* row = slider(title);
        row->field()->lineEdit()->setText(text);
        row->field()->commit();
    }
};

void doubleClick(EffectSlider* row)
{
    QTest::mouseDClick(row->slider(), Qt::LeftButton, Qt::NoModifier, row->slider()->rect().center());
}

/// Double-clicks every listed slider and gives the values then stored.
template <class P>
std::vector<double> resets(Hosted<P>& hosted, const std::vector<QString>& titles)
{
    std::vector<double> values;
    for (const QString& title : titles) {
        EffectSlider* row = hosted.slider(title);
        doubleClick(row);
        values.push_back(row->spec().value.get());
    }
    return values;
}

} // namespace

TEST(EffectEditors, EveryRegisteredEffectOfTheseEditorsIsInTheTable)
{
    const auto ids = EffectEditors::identifiers();
    const auto has = [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    for (const char* id : {"effects.gaussianBlur", "effects.blackWhite", "effects.radialBlur", "effects.maximum",
                           "effects.minimum", "effects.style.stroke", "effects.invert", "effects.findEdges"})
        EXPECT_TRUE(has(id)) << id;
    EXPECT_FALSE(EffectEditors::editor<GaussianBlurParameters>("effects.unsharpMask"))
        << "an identifier answers only for its own record type";
    EXPECT_FALSE(EffectEditors::editor<GaussianBlurParameters>("effects.nothing"));
}

// ---------------------------------------------------------------- adjustments

TEST(AdjustmentEditors, BlackWhiteShowsTheTintRowsOnlyWithTintAndResetsToItsDefaults)
{
    BlackWhiteParameters start;
    start.reds = start.yellows = start.greens = start.cyans = start.blues = start.magentas = 0;
    start.tintHue = 200;
    start.tintSaturation = 90;
    Hosted<BlackWhiteParameters> hosted("effects.blackWhite", start);
    EXPECT_EQ(hosted.shownSliders().size(), 6u);
    auto* toggle = hosted.editor->findChild<QCheckBox*>();
    ASSERT_TRUE(toggle);
    toggle->click();
    EXPECT_TRUE(hosted.record.tint);
    EXPECT_EQ(hosted.shownSliders().size(), 8u);
    EXPECT_EQ(resets(hosted, {"Reds", "Yellows", "Greens", "Cyans", "Blues", "Magentas", "Hue", "Saturation"}),
              (std::vector<double>{40, 60, 40, 60, 20, 80, 35, 20}));
    EXPECT_EQ(hosted.slider("Hue")->spec().unit, QString("\u00B0"));
    hosted.record.tintHue = 300;
    toggle->click();
    EXPECT_EQ(hosted.shownSliders().size(), 6u);
    EXPECT_EQ(hosted.record.tintHue, 300) << "hiding the tint keeps its values";
}

TEST(AdjustmentEditors, GammaCorrectionResetsToOneOnALogarithmicTrack)
{
    Hosted<ExposureParameters> hosted("effects.exposure", ExposureParameters{0, 0, 3.3});
    EffectSlider* gamma = hosted.slider("Gamma Correction");
    EXPECT_EQ(gamma->spec().scale, SliderScale::logarithmic);
    EXPECT_DOUBLE_EQ(gamma->slider()->trackMinimum(), std::log(0.01));
    EXPECT_DOUBLE_EQ(gamma->slider()->trackMaximum(), std::log(9.99));
    doubleClick(gamma);
    EXPECT_EQ(hosted.record.gamma, 1);
    EXPECT_EQ(gamma->field()->text(), QLocale().toString(1.0, 'f', 2));
    EXPECT_EQ(hosted.slider("Exposure")->spec().unit, "EV");
}

TEST(AdjustmentEditors, ShadowsHighlightsResetsToItsDefaults)
{
    Hosted<ShadowsHighlightsParameters> hosted("effects.shadowsHighlights", {1, 2, 3, 4, 5});
    EXPECT_EQ(resets(hosted, {"Shadows Amount", "Shadows Tone", "Highlights Amount", "Highlights Tone", "Radius"}),
              (std::vector<double>{35, 50, 0, 50, 30}));
    EXPECT_EQ(hosted.editor->findChildren<EditorSectionTitle*>().size(), 2u);
}

TEST(AdjustmentEditors, InvertShowsOnlyItsNotice)
{
    Hosted<InvertParameters> hosted("effects.invert", {});
    EXPECT_FALSE(dynamic_cast<StagedEditor*>(hosted.editor.get()));
    auto* notice = qobject_cast<QLabel*>(hosted.editor.get());
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->text().isEmpty());
    EXPECT_TRUE(hosted.editor->findChildren<QWidget*>().isEmpty());
}

// ---------------------------------------------------------------- filters

TEST(FilterEditors, SliderLimitsDigitsAndResets)
{
    {
        Hosted<GaussianBlurParameters> hosted("effects.gaussianBlur", {20});
        EffectSlider* radius = hosted.slider("Radius");
        hosted.type("Radius", "0");
        EXPECT_DOUBLE_EQ(hosted.record.radius, 0.1);
        hosted.type("Radius", "999");
        EXPECT_EQ(hosted.record.radius, 250);
        EXPECT_EQ(radius->spec().fractionDigits, 1);
        doubleClick(radius);
        EXPECT_EQ(hosted.record.radius, 4);
    }
    {
        Hosted<UnsharpMaskParameters> hosted("effects.unsharpMask", {});
        hosted.type("Amount", "0");
        EXPECT_EQ(hosted.record.amount, 1) << "the amount is never below 1 %";
        EXPECT_EQ(hosted.slider("Threshold")->spec().unit, "levels");
    }
    {
        AddNoiseParameters start;
        start.amount = 50;
        Hosted<AddNoiseParameters> hosted("effects.addNoise", start);
        EffectSlider* amount = hosted.slider("Amount");
        EXPECT_EQ(amount->spec().scale, SliderScale::logarithmic);
        EXPECT_DOUBLE_EQ(amount->slider()->trackMinimum(), std::log(0.1));
        QTest::keyClick(amount->slider(), Qt::Key_Right);
        EXPECT_DOUBLE_EQ(hosted.record.amount, 50.01);
        doubleClick(amount);
        EXPECT_EQ(hosted.record.amount, 12.5);
    }
}

TEST(FilterEditors, AddNoiseShowsUniformForAnyOtherTextAndKeepsTheSeed)
{
    AddNoiseParameters start;
    start.distribution = "perlin";
    start.seed = 77;
    Hosted<AddNoiseParameters> hosted("effects.addNoise", start);
    EffectPicker* distribution = hosted.picker("Distribution");
    EXPECT_EQ(distribution->currentText(), "Uniform");
    EXPECT_EQ(hosted.record.distribution, "perlin");
    distribution->choose(1);
    EXPECT_EQ(hosted.record.distribution, "gaussian");
    hosted.editor->findChild<QCheckBox*>()->click();
    EXPECT_TRUE(hosted.record.monochromatic);
    doubleClick(hosted.slider("Amount"));
    EXPECT_EQ(hosted.record.seed, 77);
}

TEST(FilterEditors, CloudsNeverChangesSeedOrToolColours)
{
    CloudsParameters start;
    start.seed = 9;
    start.usesToolColors = true;
    Hosted<CloudsParameters> hosted("effects.clouds", start);
    const auto wells = hosted.editor->findChildren<EffectColorWell*>();
    ASSERT_EQ(wells.size(), 2u);
    wells[0]->pick(QColor::fromRgbF(0.5f, 0.25f, 0.75f, 0.5f));
    EXPECT_NEAR(hosted.record.fromColor.g, 0.25f, 1e-4);
    EXPECT_EQ(hosted.record.fromColor.a, 1.0f);
    hosted.editor->findChild<QCheckBox*>()->click();
    EXPECT_TRUE(hosted.record.difference);
    EXPECT_EQ(hosted.record.seed, 9);
    EXPECT_TRUE(hosted.record.usesToolColors);
}

TEST(FilterEditors, StagesOfTheirRows)
{
    const auto stagesOf = [](QWidget* editor) { return dynamic_cast<StagedEditor*>(editor)->stages(); };
    {
        Hosted<ColorHalftoneParameters> hosted("effects.colorHalftone", {});
        EXPECT_EQ(stagesOf(hosted.editor.get()), 3);
        EXPECT_EQ(hosted.slider("Screen Angle")->spec().stage, 2);
        EXPECT_EQ(hosted.slider("Sharpness")->spec().stage, 3);
    }
    {
        RadialBlurParameters start;
        start.quality = "ultra";
        start.method = "zoom";
        Hosted<RadialBlurParameters> hosted("effects.radialBlur", start);
        EXPECT_EQ(stagesOf(hosted.editor.get()), 3);
        EXPECT_EQ(hosted.slider("Center Y")->spec().stage, 3);
        EXPECT_EQ(hosted.picker("Quality")->currentText(), "Good");
        EXPECT_EQ(hosted.picker("Method")->currentText(), "Zoom");
        hosted.picker("Method")->choose(0);
        EXPECT_EQ(hosted.record.method, "spin");
        EXPECT_EQ(hosted.record.quality, "ultra") << "only the chosen field is written";
    }
    {
        Hosted<FindEdgesParameters> hosted("effects.findEdges", {});
        EXPECT_TRUE(hosted.editor->findChildren<QWidget*>().isEmpty());
    }
}

TEST(FilterEditors, MaximumAndMinimumWriteOnlyTheShape)
{
    for (const char* id : {"effects.maximum", "effects.minimum"}) {
        Hosted<MorphologyParameters> hosted(id, {7, "blob"});
        EffectPicker* preserve = hosted.picker("Preserve");
        EXPECT_EQ(preserve->currentText(), "Roundness") << id;
        preserve->choose(1);
        EXPECT_EQ(hosted.record.shape, "squareness") << id;
        EXPECT_EQ(hosted.record.radius, 7) << id;
    }
}

// ---------------------------------------------------------------- layer styles

TEST(StyleEditors, StrokePositionAndBlendModeOutsideTheMenusStayStored)
{
    StrokeStyleParameters start;
    start.position = "diagonal";
    start.blendMode = core::LayerBlendMode::linearBurn;
    Hosted<StrokeStyleParameters> hosted("effects.style.stroke", start);
    EXPECT_EQ(hosted.picker("Position")->currentText(), "Outside");
    EffectPicker* blend = hosted.picker("Blend Mode");
    EXPECT_EQ(blend->menu()->count(), 15);
    EXPECT_EQ(blend->currentText(), "") << "a mode outside the menu matches no item";
    hosted.slider("Opacity")->slider()->stepBy(-1, false);
    EXPECT_EQ(hosted.record.position, "diagonal");
    EXPECT_EQ(hosted.record.blendMode, core::LayerBlendMode::linearBurn);
    hosted.picker("Position")->choose(2);
    EXPECT_EQ(hosted.record.position, "center");
}

TEST(StyleEditors, TypedValuesAreLimitedAndDoubleClicksRestoreDefaults)
{
    {
        Hosted<StrokeStyleParameters> hosted("effects.style.stroke", {});
        hosted.type("Size", "0");
        EXPECT_EQ(hosted.record.size, 1);
        hosted.type("Size", "400");
        EXPECT_EQ(hosted.record.size, 250);
    }
    {
        DropShadowParameters start;
        start.knocksOutLayer = false;
        Hosted<DropShadowParameters> hosted("effects.style.dropShadow", start);
        hosted.type("Distance", "400");
        EXPECT_EQ(hosted.record.distance, 250);
        hosted.type("Size", "400");
        EXPECT_EQ(hosted.record.size, 250);
        hosted.type("Angle", "500");
        EXPECT_EQ(hosted.record.angle, 360);
        doubleClick(hosted.slider("Angle"));
        EXPECT_EQ(hosted.record.angle, 120);
        hosted.editor->findChild<EffectColorWell*>()->pick(QColor(10, 20, 30));
        EXPECT_FALSE(hosted.record.knocksOutLayer) << "the editor never changes the knock-out";
    }
    {
        Hosted<OuterGlowParameters> hosted("effects.style.outerGlow", OuterGlowParameters{{1, 1, 1, 1}, 10, 10, 100});
        doubleClick(hosted.slider("Size"));
        EXPECT_EQ(hosted.record.size, 8);
    }
}

TEST(StyleEditors, TheEditorFollowsTheRecordWhenTheHostChangesIt)
{
    // A host that reports changes: the controls re-read the record without writing it back.
    ColorOverlayParameters record;
    core::Observable<int> version{0};
    int writes = 0;
    ParameterBinding<ColorOverlayParameters> binding;
    binding.get = [&] { return record; };
    binding.set = [&](ColorOverlayParameters v) {
        record = v;
        ++writes;
    };
    binding.observe = [&](std::function<void()> observer) { return version.observe(std::move(observer)); };
    StagedEditor::setScheduler([](std::chrono::milliseconds, QObject*, std::function<void()> work) { work(); });
    std::unique_ptr<QWidget> editor((*EffectEditors::editor<ColorOverlayParameters>("effects.style.colorOverlay"))(
        binding, nullptr));
    editor->show();
    StagedEditor::resetScheduler();
    EffectSlider* opacity = editor->findChild<EffectGrid*>()->sliders().front();
    record.opacity = 42;
    version.set(1);
    EXPECT_EQ(opacity->field()->text(), "42");
    EXPECT_EQ(opacity->slider()->thumbPosition(), 42);
    EXPECT_EQ(writes, 0);
}

TEST(FilterEditors, ArrowKeysAndDoubleClicksFollowEachSlidersDigitsAndDefault)
{
    struct Case {
        const char* what;
        double start;
        std::function<double(double)> run;  // from a start value, the value after the action
        double expected;
    };
    const auto arrow = [](auto& hosted, const QString& title, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(hosted.slider(title)->slider(), key, modifiers);
    };
    const Case cases[] = {
        {"Motion Blur distance steps by 1", 10,
         [&](double v) {
             Hosted<MotionBlurParameters> h("effects.motionBlur", {0, v});
             arrow(h, "Distance", Qt::Key_Right, Qt::NoModifier);
             return h.record.distance;
         },
         11},
        {"High Pass radius steps by 0.1", 3,
         [&](double v) {
             Hosted<HighPassParameters> h("effects.highPass", {v});
             arrow(h, "Radius", Qt::Key_Up, Qt::NoModifier);
             return h.record.radius;
         },
         3.1},
        {"High Pass radius steps by 1 with Shift", 3,
         [&](double v) {
             Hosted<HighPassParameters> h("effects.highPass", {v});
             arrow(h, "Radius", Qt::Key_Up, Qt::ShiftModifier);
             return h.record.radius;
         },
         4},
        {"Median radius resets to 2", 9,
         [&](double v) {
             Hosted<MedianParameters> h("effects.median", {v});
             doubleClick(h.slider("Radius"));
             return h.record.radius;
         },
         2},
        {"Radial Blur centre resets to 50", 10,
         [&](double v) {
             RadialBlurParameters p;
             p.centerX = v;
             Hosted<RadialBlurParameters> h("effects.radialBlur", p);
             doubleClick(h.slider("Center X"));
             return h.record.centerX;
         },
         50},
        {"Vignette amount resets to -50", 30,
         [&](double v) {
             Hosted<VignetteParameters> h("effects.vignette", {v, 50});
             doubleClick(h.slider("Amount"));
             return h.record.amount;
         },
         -50},
        {"Reduce Noise strength resets to 6", 1,
         [&](double v) {
             Hosted<ReduceNoiseParameters> h("effects.reduceNoise", {v, 0, 0});
             doubleClick(h.slider("Strength"));
             return h.record.strength;
         },
         6},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.run(c.start), c.expected, 1e-9) << c.what;
}

TEST(FilterEditors, RadialBlurQualityChoiceWritesItsRawValue)
{
    Hosted<RadialBlurParameters> hosted("effects.radialBlur", {});
    EXPECT_EQ(hosted.picker("Quality")->currentText(), "Good");
    hosted.picker("Quality")->choose(2);
    EXPECT_EQ(hosted.record.quality, "best");
    EXPECT_EQ(hosted.record.method, "spin");
    EXPECT_EQ(hosted.record.amount, 10);
}
