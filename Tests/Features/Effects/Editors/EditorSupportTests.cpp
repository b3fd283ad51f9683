// Staged building: the placeholder, the stages and their waits, the heights
// remembered between openings; the colour wells and value pickers.
#include "Features/Effects/Editors/EditorSupport.h"
#include "Features/Effects/Editors/EffectControls.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

using namespace tavrin;
using namespace tavrin::effects;

namespace {

/// Collects the stage waits instead of running them on clocks.
struct ManualStages {
    struct Pending {
        std::chrono::milliseconds delay;
        QPointer<QObject> guard;
        std::function<void()> work;
    };
    std::vector<Pending> pending;
    std::vector<std::chrono::milliseconds> requested;

    ManualStages()
    {
        StagedEditor::setScheduler([this](std::chrono::milliseconds delay, QObject* guard, std::function<void()> work) {
            requested.push_back(delay);
            pending.push_back({delay, guard, std::move(work)});
        });
    }
    ~ManualStages() { StagedEditor::resetScheduler(); }

    /// Runs the next wait's work, as its timer would; false when none is left.
    bool next()
    {
        if (pending.empty()) return false;
        Pending p = std::move(pending.front());
        pending.erase(pending.begin());
        if (p.guard) p.work();
        return true;
    }
};

/// Keeps a stage subscription as long as the content lives.
struct StageWatch : QObject {
    using QObject::QObject;
    core::Subscription subscription;
};

/// A content of a fixed height.
QWidget* blockOf(int height)
{
    auto* block = new QWidget;
    block->setFixedHeight(height);
    return block;
}

} // namespace

TEST(StagedEditor, StagesFollowTheirWaitsAndOnlyTheFinalHeightIsRemembered)
{
    ManualStages stages;
    std::vector<std::int64_t> seen;
    StagedEditor editor("test.threeStages", 50, 3, EditorEnvironment{}, [&](const EditorEnvironment& environment) {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(blockOf(40));
        // Grows with every stage, so a height remembered too early shows.
        auto* grower = new QWidget;
        layout->addWidget(grower);
        const std::weak_ptr<const EditorStage> weak = environment.stage;
        auto* holder = new StageWatch(content);
        holder->subscription = environment.stage->observe([grower, weak, &seen] {
            const auto stage = weak.lock();
            seen.push_back(stage->peek());
            grower->setFixedHeight(int(stage->peek()) * 10);
        });
        grower->setFixedHeight(10);
        return content;
    });
    ASSERT_TRUE(editor.placeholder());
    EXPECT_EQ(editor.placeholder()->height(), 50);
    editor.resize(300, 200);
    editor.show();
    ASSERT_EQ(stages.requested.size(), 1u);
    EXPECT_EQ(stages.requested[0], std::chrono::milliseconds(16));
    EXPECT_EQ(editor.stage(), 0);

    ASSERT_TRUE(stages.next());
    EXPECT_EQ(editor.stage(), 1);
    ASSERT_TRUE(editor.content());
    EXPECT_FALSE(editor.placeholder());
    QCoreApplication::processEvents();
    EXPECT_FALSE(StagedEditorHeights::height("test.threeStages")) << "stage 1 is not the full editor";
    ASSERT_TRUE(stages.next());
    EXPECT_EQ(editor.stage(), 2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(StagedEditorHeights::height("test.threeStages"));
    ASSERT_TRUE(stages.next());
    EXPECT_EQ(editor.stage(), 3);
    EXPECT_FALSE(stages.next()) << "no wait after the last stage";
    EXPECT_EQ(stages.requested, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(16),
                                                                         std::chrono::milliseconds(6),
                                                                         std::chrono::milliseconds(6)}));
    EXPECT_EQ(seen, (std::vector<std::int64_t>{2, 3}));
    editor.layout()->activate();
    QCoreApplication::processEvents();
    const auto remembered = StagedEditorHeights::height("test.threeStages");
    ASSERT_TRUE(remembered);
    EXPECT_EQ(*remembered, editor.content()->height());

    // A second opening starts with the measured height.
    StagedEditor again("test.threeStages", 50, 3, EditorEnvironment{}, [](const EditorEnvironment&) {
        return blockOf(5);
    });
    EXPECT_EQ(again.placeholder()->height(), int(*remembered));
}

TEST(StagedEditor, ClosingBeforeTheFirstStageBuildsAndRemembersNothing)
{
    ManualStages stages;
    bool built = false;
    auto* editor = new StagedEditor("test.closedEarly", 30, 1, EditorEnvironment{}, [&](const EditorEnvironment&) {
        built = true;
        return blockOf(20);
    });
    editor->show();
    delete editor;  // the view went away during the first wait
    stages.next();
    EXPECT_FALSE(built);
    EXPECT_FALSE(StagedEditorHeights::height("test.closedEarly"));

    StagedEditor hidden("test.hiddenEarly", 30, 1, EditorEnvironment{}, [&](const EditorEnvironment&) {
        built = true;
        return blockOf(20);
    });
    hidden.show();
    hidden.hide();
    stages.next();
    EXPECT_FALSE(built);
    EXPECT_EQ(hidden.stage(), 0);
}

TEST(StagedEditor, RealTimersReachTheLastStage)
{
    StagedEditor editor("test.realTimers", 30, 2, EditorEnvironment{},
                        [](const EditorEnvironment&) { return blockOf(20); });
    editor.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.stage() == 2; }, 2000));
}

TEST(StagedEditorHeights, OnlyFiniteHeightsAboveZeroAreRemembered)
{
    StagedEditorHeights::remember(80, "test.heights");
    for (double bad : {0.0, -5.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        StagedEditorHeights::remember(bad, "test.heights");
        EXPECT_EQ(StagedEditorHeights::height("test.heights"), 80.0) << bad;
    }
    StagedEditorHeights::remember(90, "test.heights");
    EXPECT_EQ(StagedEditorHeights::height("test.heights"), 90.0);
}

TEST(DeferredPart, OutsideAStagedEditorEveryBlockBuildsAtOnce)
{
    DeferredPart late("test.deferred.late", 99, 40, EditorEnvironment{}, [] { return blockOf(12); });
    EXPECT_TRUE(late.content());
    EXPECT_FALSE(late.placeholder());
}

TEST(DeferredPart, WaitsForItsStage)
{
    auto stage = std::make_shared<EditorStage>(1);
    EditorEnvironment environment;
    environment.stage = stage;
    DeferredPart part("test.deferred.block", 3, 40, environment, [] { return blockOf(12); });
    EXPECT_TRUE(part.placeholder());
    EXPECT_EQ(part.placeholder()->height(), 40);
    stage->set(2);
    EXPECT_FALSE(part.content());
    stage->set(3);
    EXPECT_TRUE(part.content());
}

// ---------------------------------------------------------------- colour wells and pickers

TEST(EffectColorWell, PicksAreStoredOpaqueInTheDocumentProfile)
{
    struct Case {
        const char* name;
        core::ColorProfile profile;
        double r, g, b, alpha;  // an extended-sRGB pick
        core::RGBAColor expected;
    };
    const core::RGBAColor p3Red = core::RGBAColor(core::SpaceColor::make(core::ColorSpace::named(
                                                                              core::ColorSpace::Name::extendedSRGB),
                                                                          {1, 0, 0}, 1)
                                                      .value(),
                                                  core::ColorProfile::displayP3());
    const Case cases[] = {
        {"sRGB numbers without a document", core::ColorProfile::sRGB(), 0.2, 0.4, 0.6, 1, {0.2f, 0.4f, 0.6f, 1}},
        {"half transparent becomes opaque", core::ColorProfile::sRGB(), 0.2, 0.4, 0.6, 0.5, {0.2f, 0.4f, 0.6f, 1}},
        {"Display P3 numbers in a P3 document", core::ColorProfile::displayP3(), 1, 0, 0, 1, p3Red},
    };
    for (const Case& c : cases) {
        core::RGBAColor stored{0, 0, 0, 1};
        EffectColorWell well("Color", {[&] { return stored; }, [&](core::RGBAColor v) { stored = v; }}, c.profile);
        well.pick(*core::SpaceColor::make(core::ColorSpace::named(core::ColorSpace::Name::extendedSRGB),
                                          {c.r, c.g, c.b}, c.alpha));
        EXPECT_NEAR(stored.r, c.expected.r, 1e-4) << c.name;
        EXPECT_NEAR(stored.g, c.expected.g, 1e-4) << c.name;
        EXPECT_NEAR(stored.b, c.expected.b, 1e-4) << c.name;
        EXPECT_EQ(stored.a, 1.0f) << c.name;
    }
    EXPECT_LT(p3Red.r, 0.95f) << "the P3 numbers of sRGB red differ from the sRGB numbers";
}

TEST(EffectPicker, ShowsTheFallbackAndWritesOnlyAChoice)
{
    std::string stored = "diagonal";
    int writes = 0;
    EffectPicker* picker = makePicker<std::string>(
        "Position", {"outside", "inside"}, [](std::string v) { return QString::fromStdString(v); },
        [&]() -> std::optional<std::string> { return stored == "inside" ? "inside" : "outside"; },
        [&](std::string v) {
            stored = v;
            ++writes;
        });
    std::unique_ptr<EffectPicker> owner(picker);
    EXPECT_EQ(picker->currentText(), "outside");
    EXPECT_EQ(stored, "diagonal");
    EXPECT_EQ(writes, 0);
    picker->choose(1);
    EXPECT_EQ(stored, "inside");
    EXPECT_EQ(picker->currentText(), "inside");
    EXPECT_EQ(picker->menu()->accessibleName(), "Position");
}

TEST(EffectColorWell, ExtendedPicksInTheDocumentSpaceAreClampedAndShownColoursAreNotWritten)
{
    core::RGBAColor stored{1.4f, 0.5f, -0.2f, 1};
    int writes = 0;
    EffectColorWell well("Color", {[&] { return stored; },
                                   [&](core::RGBAColor v) {
                                       stored = v;
                                       ++writes;
                                   }},
                         core::ColorProfile::sRGB());
    well.refresh();
    EXPECT_EQ(writes, 0) << "showing a colour outside 0…1 leaves it as stored";
    well.pick(*core::SpaceColor::make(core::ColorSpace::named(core::ColorSpace::Name::extendedSRGB), {1.5, 0.5, -0.5},
                                      1));
    EXPECT_EQ(stored.r, 1.0f);
    EXPECT_EQ(stored.g, 0.5f);
    EXPECT_EQ(stored.b, 0.0f);
}
