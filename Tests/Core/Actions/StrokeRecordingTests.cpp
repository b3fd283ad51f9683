#include "Core/Actions/RecordedAction.h"
#include "Core/Actions/StrokeRecording.h"
#include "Core/Actions/ActionPlayer.h"
#include "Core/Editing/EditContext.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Painting/StrokeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin::core;
using namespace tavrin::core::testing;

namespace {

std::unique_ptr<BrushStrokeSession> stroke(const BrushStrokeStyle& style, const StrokeDoc& doc,
                                           std::shared_ptr<StrokeHost> host = nullptr, bool records = false)
{
    return std::make_unique<BrushStrokeSession>(style, StrokeTarget::layerPixels(doc.layer), doc.state, host,
                                                AdjustmentResolver{}, LayerEffectResolver{}, std::uint64_t(11), records);
}

HistoryMemoryPool& strokeTestPool()
{
    static HistoryMemoryPool pool(std::uint64_t(64) << 30);
    return pool;
}

const TileGrid& colorOf(const DocumentState& s, const LayerID& id) { return *s.pixels.at(id).color; }

} // namespace

TEST(StrokeRecordingTests, ThinningLimitsAndReplay)
{
    const StrokeDoc doc = strokeDoc({400, 200});
    auto host = std::make_shared<RecordingHost>(doc.state);
    auto s = stroke(roundStyle(10), doc, host, true);
    for (int i = 0; i <= 10; ++i) s->add(at(10 + i, 20));
    s->add(at(20.5, 20));
    const auto record = s->recordedStep(doc.state);
    ASSERT_TRUE(record.has_value());
    const std::vector<double> kept = {10, 12, 14, 16, 18, 20, 20.5};
    ASSERT_EQ(record->samples.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_DOUBLE_EQ(record->samples[i].location.x, kept[i] / 400);
    EXPECT_DOUBLE_EQ(record->samples[0].location.y, 0.1);

    auto longStroke = stroke(roundStyle(1, 1, 100), doc, nullptr, true);
    for (int i = 0; i < 20001; ++i) longStroke->add(at(2.0 * i, 5));
    EXPECT_EQ(longStroke->recordedStep(doc.state)->outcome, StrokeStepRecord::Outcome::tooLong);
    EXPECT_EQ(StrokeRecording::step(*longStroke->recordedStep(doc.state), doc.state).asNotRecordable()->title,
              "Stroke too long to record");
    BrushStrokeStyle clone = roundStyle(10);
    clone.source = StrokeSource::clone(SampleSource::composite(), PointF{5, 5});
    auto c = stroke(clone, doc, nullptr, true);
    c->add(at(5, 5));
    EXPECT_EQ(StrokeRecording::step(*c->recordedStep(doc.state), doc.state).asNotRecordable()->title,
              "Stroke with a source from the image");
    EXPECT_FALSE(stroke(roundStyle(10), doc)->recordedStep(doc.state).has_value());
}

TEST(StrokeRecordingTests, ReplayGivesTheSamePixelsAsTheGoldenHash)
{
    StrokeRecording::installStrokeEngine();
    const PixelRect canvas(0, 0, 600, 400);
    const StrokeDoc doc = strokeDoc({600, 400});
    BrushStrokeStyle style = roundStyle(36, 0.4f, 0.15f);
    style.source = StrokeSource::color(RGBAColor{0.2f, 0.6f, 0.9f, 1});
    style.opacity = 0.8f;
    style.flow = 0.6f;
    style.pressureSize = true;
    style.tip.dynamics = BrushDynamics(0.5f, 0.3f, 0.4f, true, 0.3f, 0.5f, 0.8f, true, 3, 0.5f, 0.4f);
    auto host = std::make_shared<RecordingHost>(doc.state);
    auto live = std::make_unique<BrushStrokeSession>(style, StrokeTarget::layerPixels(doc.layer), doc.state, host,
                                                     AdjustmentResolver{}, LayerEffectResolver{}, std::uint64_t(2024), true);
    host->active = live.get();
    for (int i = 0; i <= 60; ++i) live->add(at(40 + 8.5 * i, 200 + 120 * std::sin(i * 0.15), 0.3f + 0.01f * float(i)));
    live->end(LocalizedString("Core", "x", "Brush"), std::nullopt, nullptr);
    ASSERT_TRUE(host->steps.at(0));
    const ActionStep step = *host->steps.at(0);
    ASSERT_NE(step.asStroke(), nullptr);
    const RecordedStroke recorded = *step.asStroke();
    EXPECT_EQ(recorded.seed, 2024u);

    std::uint64_t hashes[2];
    for (std::uint64_t& h : hashes) {
        DocumentState replayed = doc.state;
        StrokeRecording::replay(recorded, style, StrokeTarget::layerPixels(doc.layer), replayed, {}, {});
        h = gridHash(colorOf(replayed, doc.layer), canvas);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    // Pinned: a change here means strokes no longer replay as they were recorded.
    EXPECT_EQ(hashes[0], 5398407943863960864ull) << std::hex << hashes[0];

    // A played action paints its recorded stroke through the same engine.
    ASSERT_TRUE(ActionPlayer::strokePainter());
    DocumentState played = doc.state;
    EditContext edit(played, AdjustmentResolver{}, {}, LayerEffectResolver{});
    ActionPlayer::strokePainter()(recorded, style, StrokeTarget::layerPixels(doc.layer), played, edit);
    EXPECT_EQ(gridHash(colorOf(played, doc.layer), canvas), hashes[0]);
    ActionPlayer::strokePainter() = nullptr;
}


TEST(StrokeRecordingTests, LiveStrokeThroughTheDocumentSession)
{
    StrokeRecording::installStrokeEngine();
    const StrokeDoc doc = strokeDoc({512, 512});
    auto session = DocumentSession::make(doc.state, nullptr, nullptr, nullptr, "Untitled", &strokeTestPool());
    std::vector<TileCoordSet> displays;
    session->addObserver([&](const SessionEvent& e) {
        if (e.kind == SessionEvent::Kind::display && e.tiles) displays.push_back(*e.tiles);
    });
    // A recording another command left behind must not attach to the stroke.
    auto leftBehind = std::make_shared<RecordedCommand>();
    session->recordNextCommit(leftBehind);
    auto active = session->beginStroke(roundStyle(30), StrokeTarget::layerPixels(doc.layer));
    auto stroke = std::dynamic_pointer_cast<BrushStrokeSession>(active);
    ASSERT_TRUE(stroke);
    stroke->add(at(100, 100));
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_TRUE(displays[0].contains(TileCoord(0, 0)));
    stroke->add(at(300, 100));
    EXPECT_TRUE(displays.back().contains(TileCoord(1, 0)));
    EXPECT_THROW(session->beginStroke(roundStyle(30), StrokeTarget::selection()), EditError);
    stroke->end(LocalizedString("Core", "x", "Brush"), std::nullopt, nullptr);
    EXPECT_EQ(session->activeStroke(), nullptr);
    ASSERT_EQ(session->history().entries().size(), 2u);
    EXPECT_EQ(session->history().entries()[1].title, "Brush");
    EXPECT_EQ(session->history().entries()[1].command, nullptr);
    EXPECT_GT(colorOf(session->state(), doc.layer).pixel(200, 100)[3], 0.9f);
    DocumentSession::strokeFactory = nullptr;
}
