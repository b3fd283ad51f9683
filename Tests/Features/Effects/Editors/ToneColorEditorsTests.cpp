// The editors of Threshold, Posterize, Color Balance, Selective Color,
// Channel Mixer and Photo Filter, reached through the editor table as the
// effect dialogs reach them: the histogram and its marker, the band each
// slider edits, what shows and hides, and what a reset stores.
#include "Core/Compositing/CompositeSource.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Storage/PixelExport.h"
#include "Core/Support/StartedTask.h"
#include "Features/Effects/Adjustments/ColorBalanceAdjustment.h"
#include "Features/Effects/Adjustments/MixingAdjustments.h"
#include "Features/Effects/Adjustments/PhotoFilterAdjustment.h"
#include "Features/Effects/Adjustments/PosterizeThreshold.h"
#include "Features/Effects/Editors/ChannelControls.h"
#include "Features/Effects/Editors/ColorEditors.h"
#include "Features/Effects/Editors/EffectControls.h"
#include "Features/Effects/Editors/EffectEditors.h"
#include "Features/Effects/Editors/EffectSlider.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace tavrin;
using namespace tavrin::effects;

namespace {

/// Answers histograms from a fixed value, after a gate opens when one is set.
class ToneColorFakeContext final : public core::EditorContext {
public:
    std::optional<core::Histogram> answer;
    std::shared_ptr<core::StartedTask> gate;
    std::vector<core::CompositeSource> asked;

    core::DocumentEditing* document() override { return nullptr; }
    core::Task<std::optional<core::Histogram>> histogram(const core::CompositeSource& source) override
    {
        asked.push_back(source);
        if (gate) co_await core::StartedTask::wait(gate);
        co_return answer;
    }
    core::Task<std::optional<core::RGBAColor>> pickColorFromCanvas() override { co_return std::nullopt; }
};

void toneColorSettle()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

/// An editor on a record held here, every stage run at once.
template <class P>
struct ToneColorHosted {
    P record;
    std::unique_ptr<QWidget> editor;

    ToneColorHosted(const std::string& id, P initial, std::shared_ptr<core::EditorContext> context = nullptr)
        : record(std::move(initial))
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
        editor.reset((*maker)(binding, std::move(context)));
        editor->resize(500, 400);
        editor->show();
    }
    ~ToneColorHosted() { StagedEditor::resetScheduler(); }

    EffectSlider* slider(const QString& title) const
    {
        for (EffectGrid* grid : editor->findChildren<EffectGrid*>())
            for (EffectSlider* row : grid->sliders())
                if (row->spec().title == title) return row;
        ADD_FAILURE() << "no slider " << title.toStdString();
        return nullptr;
    }
    EffectPicker* picker(const QString& title) const
    {
        for (EffectPicker* p : editor->findChildren<EffectPicker*>())
            if (p->title() == title) return p;
        return nullptr;
    }
    QCheckBox* toggle(const QString& text) const
    {
        for (QCheckBox* box : editor->findChildren<QCheckBox*>())
            if (box->text() == text) return box;
        ADD_FAILURE() << "no toggle " << text.toStdString();
        return nullptr;
    }
    void set(const QString& title, double value) { slider(title)->spec().value.set(value); }
    void reset(const QString& title)
    {
        EffectSlider* row = slider(title);
        QTest::mouseDClick(row->slider(), Qt::LeftButton, Qt::NoModifier, row->slider()->rect().center());
    }
};

} // namespace

// ---------------------------------------------------------------- Threshold and Posterize

TEST(ThresholdEditor, MarkerSitsAtTheResolvedLevel)
{
    const struct {
        double level;
        double marker;
    } cases[] = {{127.5, 128.0 / 255}, {128, 128.0 / 255}, {0, 1.0 / 255}, {400, 1.0}, {NAN, 128.0 / 255}};
    for (const auto& c : cases) {
        ToneColorHosted<ThresholdParameters> hosted("effects.threshold", ThresholdParameters{c.level});
        auto* view = hosted.editor->findChild<ChannelHistogramView*>();
        ASSERT_TRUE(view);
        ASSERT_EQ(view->markers().size(), 1u);
        EXPECT_DOUBLE_EQ(view->markers()[0], c.marker) << c.level;
    }
}

TEST(ThresholdEditor, ShowsTheLuminanceHistogramAndTheMarkerFollowsTheSlider)
{
    auto context = std::make_shared<ToneColorFakeContext>();
    core::Histogram histogram;
    histogram.luminance[10] = 7;
    histogram.red[10] = 99;
    context->answer = histogram;
    ToneColorHosted<ThresholdParameters> hosted("effects.threshold", {}, context);
    toneColorSettle();
    auto* view = hosted.editor->findChild<ChannelHistogramView*>();
    ASSERT_TRUE(view && view->bins());
    EXPECT_EQ((*view->bins())[10], 7u);
    ASSERT_EQ(context->asked.size(), 1u);
    EXPECT_EQ(context->asked[0], core::CompositeSource::visible()) << "without a document: the visible image";

    hosted.set("Threshold Level", 51);
    EXPECT_DOUBLE_EQ(view->markers()[0], 51.0 / 255);
    toneColorSettle();
    EXPECT_EQ(context->asked.size(), 1u) << "a level change measures nothing again";
}

TEST(ThresholdEditor, AHistogramArrivingAfterTheEditorClosedWritesNothing)
{
    auto context = std::make_shared<ToneColorFakeContext>();
    context->answer = core::Histogram{};
    context->gate = core::StartedTask::manual();
    {
        ToneColorHosted<ThresholdParameters> hosted("effects.threshold", {}, context);
        toneColorSettle();
        ASSERT_EQ(context->asked.size(), 1u);
    }
    context->gate->finish();
    toneColorSettle(); // must not touch the destroyed view
    SUCCEED();
}

TEST(ThresholdPosterizeEditors, DoubleClicksRestoreDefaultsAndLimitsHold)
{
    ToneColorHosted<ThresholdParameters> threshold("effects.threshold", ThresholdParameters{40});
    threshold.reset("Threshold Level");
    EXPECT_EQ(threshold.record.level, 128);

    ToneColorHosted<PosterizeParameters> posterize("effects.posterize", PosterizeParameters{9});
    posterize.reset("Levels");
    EXPECT_EQ(posterize.record.levels, 4);
    const auto limit = posterize.slider("Levels")->spec().limit;
    EXPECT_EQ(limit.lower, 2);
    EXPECT_EQ(limit.upper, 255);
}

// ---------------------------------------------------------------- Color Balance and Selective Color

TEST(ColorBalanceEditor, OpensOnMidtonesAndEditsOnlyTheChosenRange)
{
    ColorBalanceParameters start;
    start.midtones.cyanRed = 12;
    start.shadows.cyanRed = -30;
    start.highlights.yellowBlue = 8;
    ToneColorHosted<ColorBalanceParameters> hosted("effects.colorBalance", start);
    EXPECT_EQ(hosted.slider("Cyan / Red")->spec().value.get(), 12);

    auto* group = hosted.editor->findChild<QButtonGroup*>();
    ASSERT_TRUE(group);
    group->button(0)->click(); // Shadows
    EXPECT_EQ(group->button(0)->text(), "Shadows");
    EXPECT_EQ(hosted.slider("Cyan / Red")->spec().value.get(), -30);
    hosted.set("Cyan / Red", 44);
    ColorBalanceParameters expected = start;
    expected.shadows.cyanRed = 44;
    EXPECT_EQ(hosted.record, expected);

    group->button(2)->click(); // Highlights
    hosted.reset("Yellow / Blue");
    expected.highlights.yellowBlue = 0;
    EXPECT_EQ(hosted.record, expected);

    hosted.toggle("Preserve Luminosity")->click();
    expected.preserveLuminosity = !start.preserveLuminosity;
    EXPECT_EQ(hosted.record, expected);
}

TEST(SelectiveColorEditor, NeutralsBlackWritesOnlyThatValueAndMethodIsIndependent)
{
    SelectiveColorParameters start;
    start.reds.black = 5;
    ToneColorHosted<SelectiveColorParameters> hosted("effects.selectiveColor", start);
    EffectPicker* colors = hosted.picker("Colors");
    ASSERT_TRUE(colors);
    EXPECT_EQ(colors->currentText(), "Reds");
    EXPECT_EQ(hosted.slider("Black")->spec().value.get(), 5);

    colors->choose(7);
    EXPECT_EQ(colors->currentText(), "Neutrals");
    EXPECT_EQ(hosted.slider("Black")->spec().value.get(), 0);
    hosted.set("Black", -60);
    SelectiveColorParameters expected = start;
    expected.neutrals.black = -60;
    EXPECT_EQ(hosted.record, expected);

    const auto radios = hosted.editor->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);
    EXPECT_TRUE(radios[0]->isChecked());
    radios[1]->click();
    EXPECT_TRUE(hosted.record.isAbsolute);
    colors->choose(0);
    EXPECT_TRUE(radios[1]->isChecked());
    radios[0]->click();
    EXPECT_FALSE(hosted.record.isAbsolute);
}

// ---------------------------------------------------------------- Channel Mixer and Photo Filter

TEST(ChannelMixerEditor, OutputsAndMonochromeTargetTheirOwnBands)
{
    ToneColorHosted<ChannelMixerParameters> hosted("effects.channelMixer", {});
    EffectPicker* output = hosted.picker("Output Channel");
    ASSERT_TRUE(output);
    EXPECT_EQ(output->currentText(), "Red");
    EXPECT_EQ(hosted.slider("Red")->spec().value.get(), 100);

    output->choose(1);
    hosted.set("Blue", 30);
    ChannelMixerParameters expected;
    expected.green.blue = 30;
    EXPECT_EQ(hosted.record, expected);

    hosted.toggle("Monochrome")->click();
    expected.monochrome = true;
    EXPECT_FALSE(output->isVisible());
    EXPECT_EQ(hosted.slider("Red")->spec().value.get(), 40) << "the grey mix";
    hosted.set("Constant", 12);
    expected.gray.constant = 12;
    EXPECT_EQ(hosted.record, expected);

    hosted.toggle("Monochrome")->click();
    expected.monochrome = false;
    EXPECT_TRUE(output->isVisible());
    EXPECT_EQ(output->currentText(), "Green");
    EXPECT_EQ(hosted.slider("Blue")->spec().value.get(), 30);

    output->choose(0);
    hosted.reset("Red");
    expected.red.red = 0;
    EXPECT_EQ(hosted.record, expected) << "every mixer slider resets to 0";
}

TEST(ChannelMixerOutput, RawValuesRoundTripAndOthersAreNone)
{
    for (ChannelMixerOutput output : channelMixerOutputs)
        EXPECT_EQ(channelMixerOutput(rawValue(output)), output);
    for (const char* raw : {"", "Red", "gray", "alpha"}) EXPECT_FALSE(channelMixerOutput(raw)) << raw;
}

TEST(PhotoFilterEditor, UnknownPresetShowsTheFirstFilterAndKeepsItsText)
{
    PhotoFilterParameters start;
    start.preset = "sepia";
    ToneColorHosted<PhotoFilterParameters> hosted("effects.photoFilter", start);
    EffectPicker* filter = hosted.picker("Filter");
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->currentText(), "Warming Filter (85)");
    auto* well = hosted.editor->findChild<EffectColorWell*>();
    ASSERT_TRUE(well);
    EXPECT_FALSE(well->isVisible());
    EXPECT_EQ(hosted.record.preset, "sepia");

    filter->choose(12); // Custom Color
    EXPECT_EQ(hosted.record.preset, "custom");
    EXPECT_TRUE(well->isVisible());
    const core::RGBAColor custom = hosted.record.customColor;
    filter->choose(4);
    EXPECT_EQ(hosted.record.preset, "red");
    EXPECT_FALSE(well->isVisible());
    EXPECT_EQ(hosted.record.customColor, custom);
}

TEST(PhotoFilterEditor, DensityResetsTo25AndIsHeldTo1Through100)
{
    PhotoFilterParameters start;
    start.density = 70;
    ToneColorHosted<PhotoFilterParameters> hosted("effects.photoFilter", start);
    hosted.reset("Density");
    EXPECT_EQ(hosted.record.density, 25);
    for (const auto& [typed, stored] : {std::pair{"0", 1.0}, std::pair{"250", 100.0}}) {
        EffectSlider* row = hosted.slider("Density");
        row->field()->lineEdit()->setText(typed);
        row->field()->commit();
        EXPECT_EQ(hosted.record.density, stored) << typed;
    }
}
