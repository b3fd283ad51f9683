// The Levels editor: input levels that keep 2 apart, the sliders' computed
// limits, markers, the channel's reset, pipettes (also one answered after the
// editor closed) and Auto without a document.
#include "Core/Extensibility/Contexts.h"
#include "Core/Storage/PixelExport.h"
#include "Core/Support/StartedTask.h"
#include "Features/Effects/Adjustments/LevelsAdjustment.h"
#include "Features/Effects/Editors/ChannelControls.h"
#include "Features/Effects/Editors/EffectEditors.h"
#include "Features/Effects/Editors/EffectSlider.h"
#include "Features/Effects/Editors/LevelsEditor.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace tavrin;
using namespace tavrin::effects;

namespace {

class LevelsFakeContext final : public core::EditorContext {
public:
    std::optional<core::RGBAColor> picked;
    std::shared_ptr<core::StartedTask> gate;
    int picks = 0;

    core::DocumentEditing* document() override { return nullptr; }
    core::Task<std::optional<core::Histogram>> histogram(const core::CompositeSource&) override
    {
        co_return std::nullopt;
    }
    core::Task<std::optional<core::RGBAColor>> pickColorFromCanvas() override
    {
        ++picks;
        if (gate) co_await core::StartedTask::wait(gate);
        co_return picked;
    }
};

void levelsSettle()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

struct LevelsHosted {
    // Shared with the binding, so a write after the editor closed would still be seen.
    std::shared_ptr<LevelsParameters> stored;
    std::shared_ptr<int> writeCount = std::make_shared<int>(0);
    LevelsParameters& record;
    std::unique_ptr<QWidget> editor;

    explicit LevelsHosted(LevelsParameters initial, std::shared_ptr<core::EditorContext> context = nullptr)
        : stored(std::make_shared<LevelsParameters>(initial)), record(*stored)
    {
        StagedEditor::setScheduler([](std::chrono::milliseconds, QObject* guard, std::function<void()> work) {
            const QPointer<QObject> alive(guard);
            if (alive) work();
        });
        const auto maker = EffectEditors::editor<LevelsParameters>("effects.levels");
        EXPECT_TRUE(maker);
        ParameterBinding<LevelsParameters> binding;
        binding.get = [stored = stored] { return *stored; };
        binding.set = [stored = stored, count = writeCount](LevelsParameters value) {
            *stored = value;
            ++*count;
        };
        editor.reset((*maker)(binding, std::move(context)));
        editor->resize(500, 500);
        editor->show();
    }
    int writes() const { return *writeCount; }
    ~LevelsHosted() { StagedEditor::resetScheduler(); }

    std::vector<EffectSlider*> sliders() const
    {
        std::vector<EffectSlider*> all;
        for (EffectGrid* grid : editor->findChildren<EffectGrid*>())
            for (EffectSlider* row : grid->sliders()) all.push_back(row);
        return all;
    }
    template <class W>
    W* named(const char* name) const
    {
        W* found = editor->findChild<W*>(name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    void chooseChannel(int index) const { Q_EMIT editor->findChild<ChannelPicker*>()->popUp()->activated(index); }
};

} // namespace

TEST(LevelsEditor, InputLimitsKeepBlackAndWhiteTwoApart)
{
    const struct {
        double black, white;
        ui::DoubleRange blackLimit, whiteLimit;
    } cases[] = {{0, 100, {0, 98}, {2, 255}},
                 {253, 255, {0, 253}, {255, 255}},
                 {0, 1, {0, 0}, {2, 255}},
                 {40, 255, {0, 253}, {42, 255}}};
    for (const auto& c : cases) {
        LevelsChannel channel;
        channel.inputBlack = c.black;
        channel.inputWhite = c.white;
        const auto black = LevelsEditor::inputBlackLimit(channel);
        const auto white = LevelsEditor::inputWhiteLimit(channel);
        EXPECT_EQ(black.lower, c.blackLimit.lower) << c.black << " " << c.white;
        EXPECT_EQ(black.upper, c.blackLimit.upper) << c.black << " " << c.white;
        EXPECT_EQ(white.lower, c.whiteLimit.lower) << c.black << " " << c.white;
        EXPECT_EQ(white.upper, c.whiteLimit.upper) << c.black << " " << c.white;
    }
}

TEST(LevelsEditor, InputBindingClampsAndWritesOnlyChanges)
{
    LevelsParameters record;
    int writes = 0;
    ParameterBinding<LevelsParameters> binding{[&] { return record; }, [&](LevelsParameters p) {
                                                   record = p;
                                                   ++writes;
                                               },
                                               {}};
    const auto black = LevelsEditor::inputBinding(binding, [] { return ToneChannel::green; }, false);
    black.set(254);
    EXPECT_EQ(record.green.inputBlack, 253);
    EXPECT_EQ(record.master, LevelsChannel{});
    EXPECT_EQ(writes, 1);
    black.set(253);
    black.set(NAN);
    EXPECT_EQ(writes, 1) << "an unchanged channel is not written";
    EXPECT_EQ(black.get(), 253);
}

TEST(LevelsEditor, GreyMarkerHoldsGammaToItsRange)
{
    const auto withGamma = [](double gamma) {
        LevelsChannel c;
        c.inputBlack = 51;
        c.inputWhite = 204;
        c.gamma = gamma;
        return LevelsEditor::markers(c);
    };
    const auto one = withGamma(1);
    ASSERT_EQ(one.size(), 3u);
    EXPECT_DOUBLE_EQ(one[0], 0.2);
    EXPECT_DOUBLE_EQ(one[1], 0.5);
    EXPECT_DOUBLE_EQ(one[2], 0.8);
    EXPECT_DOUBLE_EQ(withGamma(0.05)[1], withGamma(0.1)[1]);
    EXPECT_DOUBLE_EQ(withGamma(12)[1], withGamma(9.99)[1]);
}

TEST(LevelsEditor, BlackSliderOffersOnlyWhatInputWhiteAllows)
{
    LevelsParameters start;
    start.master.inputWhite = 100;
    LevelsHosted hosted(start);
    EffectSlider* black = hosted.sliders().at(0);
    EXPECT_EQ(black->spec().limit.upper, 98);
    black->slider()->set(200);
    EXPECT_EQ(hosted.record.master.inputBlack, 98);
    hosted.sliders().at(2)->spec().value.set(255);
    EXPECT_EQ(black->spec().limit.upper, 253) << "the limit follows input white";
}

TEST(LevelsEditor, ResetFollowsAndRestoresOnlyTheChosenChannel)
{
    LevelsParameters start;
    start.master.outputWhite = 240;
    LevelsHosted hosted(start);
    auto* reset = hosted.named<QPushButton>("levelsReset");
    EXPECT_TRUE(reset->isEnabled());
    hosted.chooseChannel(1); // Red
    EXPECT_FALSE(reset->isEnabled()) << "the red channel is the identity";
    hosted.sliders().at(4)->spec().value.set(254);
    EXPECT_TRUE(reset->isEnabled());
    reset->click();
    EXPECT_EQ(hosted.record.red, LevelsChannel{});
    EXPECT_EQ(hosted.record.master.outputWhite, 240);
}

TEST(LevelsEditor, BlackPointPickOfWhiteMovesColourChannelsOnly)
{
    auto context = std::make_shared<LevelsFakeContext>();
    context->picked = core::RGBAColor{1, 1, 1, 1};
    LevelsParameters start;
    start.blue.inputWhite = 200;
    LevelsHosted hosted(start, context);
    hosted.named<QToolButton>("effects.levels.pickBlack")->click();
    levelsSettle();
    EXPECT_EQ(context->picks, 1);
    EXPECT_EQ(hosted.record.red.inputBlack, 253);
    EXPECT_EQ(hosted.record.green.inputBlack, 253);
    EXPECT_EQ(hosted.record.blue.inputBlack, 198);
    EXPECT_EQ(hosted.record.master, LevelsChannel{});
}

TEST(LevelsEditor, CancelledOrLatePicksWriteNothing)
{
    auto context = std::make_shared<LevelsFakeContext>();
    {
        LevelsHosted hosted({}, context);
        hosted.named<QToolButton>("effects.levels.pickWhite")->click();
        levelsSettle();
        EXPECT_EQ(hosted.writes(), 0) << "cancelled";
    }
    context->picked = core::RGBAColor{0.5f, 0.5f, 0.5f, 1};
    context->gate = core::StartedTask::manual();
    std::shared_ptr<int> writes;
    {
        LevelsHosted hosted({}, context);
        auto* pipette = hosted.named<QToolButton>("effects.levels.pickBlack");
        pipette->click();
        levelsSettle();
        EXPECT_FALSE(pipette->isEnabled()) << "busy while the pick runs";
        writes = hosted.writeCount;
    }
    context->gate->finish();
    levelsSettle();
    EXPECT_EQ(*writes, 0);
}

TEST(LevelsEditor, AutoIsDisabledWithoutADocument)
{
    LevelsHosted hosted({}, std::make_shared<LevelsFakeContext>());
    EXPECT_FALSE(hosted.named<QPushButton>("levelsAuto")->isEnabled());
}
