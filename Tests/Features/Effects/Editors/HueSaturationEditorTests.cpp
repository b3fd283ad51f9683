// The Hue/Saturation editor: Colorize's own sliders and locked picker, the
// rows of each range with their border resets and limits, the range bar's
// weights and its warning for borders out of order.
#include "Features/Effects/Adjustments/HueSaturationAdjustment.h"
#include "Features/Effects/Editors/EffectControls.h"
#include "Features/Effects/Editors/EffectEditors.h"
#include "Features/Effects/Editors/EffectSlider.h"
#include "Features/Effects/Editors/HueSaturationEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace tavrin;
using namespace tavrin::effects;

namespace {

struct HueSatHosted {
    HueSaturationParameters record;
    std::unique_ptr<QWidget> editor;

    explicit HueSatHosted(HueSaturationParameters initial) : record(initial)
    {
        StagedEditor::setScheduler([](std::chrono::milliseconds, QObject* guard, std::function<void()> work) {
            const QPointer<QObject> alive(guard);
            if (alive) work();
        });
        const auto maker = EffectEditors::editor<HueSaturationParameters>("effects.hueSaturation");
        EXPECT_TRUE(maker);
        ParameterBinding<HueSaturationParameters> binding;
        binding.get = [this] { return record; };
        binding.set = [this](HueSaturationParameters value) { record = value; };
        editor.reset((*maker)(binding, nullptr));
        editor->resize(500, 600);
        editor->show();
    }
    ~HueSatHosted() { StagedEditor::resetScheduler(); }

    std::vector<EffectSlider*> shown() const { return editor->findChild<EffectGrid*>()->shownSliders(); }
    EffectSlider* slider(const QString& title) const
    {
        for (EffectSlider* row : shown())
            if (row->spec().title == title) return row;
        ADD_FAILURE() << "no shown slider " << title.toStdString();
        return nullptr;
    }
    EffectPicker* picker() const { return editor->findChild<EffectPicker*>(); }
    void colorize() const { editor->findChild<QCheckBox*>()->click(); }
    void reset(const QString& title) const
    {
        EffectSlider* row = slider(title);
        QTest::mouseDClick(row->slider(), Qt::LeftButton, Qt::NoModifier, row->slider()->rect().center());
    }
};

} // namespace

TEST(HueSaturationEditor, ColorizeShowsItsOwnSlidersAndLocksThePickerOnMaster)
{
    HueSatHosted hosted({});
    hosted.picker()->choose(3); // Greens
    hosted.colorize();
    EXPECT_EQ(hosted.picker()->currentText(), "Master");
    EXPECT_FALSE(hosted.picker()->isEnabled());
    ASSERT_EQ(hosted.shown().size(), 3u);
    EXPECT_EQ(hosted.slider("Hue")->spec().range.upper, 360);
    EXPECT_EQ(hosted.slider("Saturation")->spec().range.lower, 0);
    hosted.slider("Saturation")->spec().value.set(70);
    hosted.reset("Saturation");
    EXPECT_EQ(hosted.record.colorizeSaturation, 25);
    EXPECT_FALSE(hosted.editor->findChild<HueRangeBar*>()->isVisible());

    hosted.colorize();
    EXPECT_EQ(hosted.picker()->currentText(), "Greens") << "the range edited before comes back";
    EXPECT_EQ(hosted.shown().size(), 7u);
    EXPECT_TRUE(hosted.editor->findChild<HueRangeBar*>()->isVisible());
}

TEST(HueSaturationEditor, FalloffStartResetsAndStopsPerRange)
{
    const struct {
        int target;
        double setTo;
        double stored;
    } cases[] = {{2, 360, 0}, {1, 360, 345}};
    for (const auto& c : cases) {
        HueSatHosted hosted({});
        hosted.picker()->choose(c.target);
        hosted.slider("Falloff Start")->spec().value.set(c.setTo);
        const auto kind = hueSaturationRangeKinds[std::size_t(c.target - 1)];
        EXPECT_EQ(hosted.record[kind].beginRamp, c.stored) << c.target;
    }
    const struct {
        int target;
        double reset;
    } resets[] = {{1, 315}, {5, 195}};
    for (const auto& r : resets) {
        HueSatHosted hosted({});
        hosted.picker()->choose(r.target);
        const auto kind = hueSaturationRangeKinds[std::size_t(r.target - 1)];
        hosted.slider("Falloff Start")->spec().value.set(hosted.record[kind].beginRamp - 10);
        hosted.reset("Falloff Start");
        EXPECT_EQ(hosted.record[kind].beginRamp, r.reset) << r.target;
    }
}

TEST(HueSaturationEditor, BordersOutOfOrderShowTheWarning)
{
    HueSaturationParameters start;
    start.blues.beginRange = 300; // past Range End
    HueSatHosted hosted(start);
    auto* warning = hosted.editor->findChild<QLabel*>("rangeOrder");
    ASSERT_TRUE(warning);
    hosted.picker()->choose(1);
    EXPECT_FALSE(warning->isVisible());
    hosted.picker()->choose(5);
    EXPECT_TRUE(warning->isVisible());
    hosted.picker()->choose(0);
    EXPECT_FALSE(warning->isVisible());
}

TEST(HueRangeBar, DefaultRedsWeighTheirArcAcrossZero)
{
    const HueSaturationRange reds(HueSaturationRangeKind::reds);
    const struct {
        double angle;
        double opacity;
    } cases[] = {{345, 1}, {0, 1}, {15, 1}, {315, 0.12}, {45, 0.12}, {330, 0.56}, {30, 0.56}, {180, 0.12}};
    for (const auto& c : cases) EXPECT_NEAR(HueRangeBar::lowerOpacity(reds, c.angle), c.opacity, 1e-9) << c.angle;

    HueSaturationRange disordered = reds;
    disordered.beginRange = 30;
    disordered.endRange = 20;
    for (double angle : {0.0, 20.0, 25.0, 300.0}) EXPECT_DOUBLE_EQ(HueRangeBar::lowerOpacity(disordered, angle), 0.12);
}

TEST(HueRangeBar, NarrowBarsHaveOneColumnAndTheValueReadsWholeDegrees)
{
    EXPECT_EQ(HueRangeBar::columns(0.5), 1);
    EXPECT_EQ(HueRangeBar::columns(1.9), 1);
    EXPECT_EQ(HueRangeBar::columns(240.7), 240);
    HueSaturationRange range(HueSaturationRangeKind::reds);
    range.beginRange = 344.6;
    EXPECT_EQ(HueRangeBar::accessibleValue(range),
              QString::fromUtf8("Range 345\u00B0 to 15\u00B0, falloff from 315\u00B0 to 45\u00B0"));
}
