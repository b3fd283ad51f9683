// The commit engine behind the inspectors: bursts of changes debounced into
// one history entry, immediate changes, locked and missing layers, commits
// that land in order, and a text editing session taking over a waiting commit.
#include "Features/Text/Editing/LayerStyleEditor.h"

#include "Features/Text/UI/InspectorEditors.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/History/HistoryMemoryPool.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::text;

namespace {

core::HistoryMemoryPool& styleEditorPool()
{
    static core::HistoryMemoryPool pool(std::uint64_t(4) << 30);
    return pool;
}

void styleEditorSpin(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

bool styleEditorSpinUntil(const std::function<bool()>& done, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

struct StyleEditorRig {
    std::shared_ptr<core::DocumentSession> session;
    core::LayerID text;
    std::shared_ptr<TextStyleEditor> editor;
    std::vector<std::string> errors;

    explicit StyleEditorRig(core::LayerLocks locks = {})
    {
        TextLayerModel m;
        m.text = "Style";
        m.size = 20;
        m.transform = ContentMatrix(1, 0, 0, 1, 10, 30);
        core::LayerNode layer(core::LayerID::make(), "Style", core::LayerKind::content(content(m)));
        layer.locks = locks;
        text = layer.id;
        core::LayerPixelMap pixels;
        pixels[layer.id] = core::LayerPixels::emptyColor();
        core::DocumentState state(core::CanvasInfo(core::PixelSize{200, 100}, {}, 72), {layer}, pixels,
                                  std::nullopt, layer.id);
        session = core::DocumentSession::make(std::move(state), nullptr, nullptr, nullptr, "Style",
                                              &styleEditorPool());
        editor = std::make_shared<TextStyleEditor>(session, text,
                                                   core::LocalizedString("Text", "text.undo.style", "Change Text Style"),
                                                   "textformat", std::chrono::milliseconds(600));
        editor->naming = &InspectorEditors::textNaming;
        editor->onError = [this](const std::exception& e) { errors.emplace_back(e.what()); };
    }
    void change(bool immediate, std::function<void(TextLayerModel&)> f)
    {
        editor->change([](const core::LayerNode& n) { return TextLayerStatus::model(&n); }, immediate, f);
    }
    std::size_t entries() const { return session->history().entries().size(); }
    TextLayerModel stored() const { return *TextLayerStatus::model(session->state().findNode(text)); }
    bool landed() const { return editor->commitTask() && editor->commitTask()->isFinished(); }
};

} // namespace

TEST(LayerStyleEditor, TenChangesApartMakeOneEntryCommittedAfterTheQuiet)
{
    StyleEditorRig rig;
    QElapsedTimer clock;
    clock.start();
    qint64 lastChange = 0;
    for (int i = 1; i <= 10; ++i) {
        rig.change(false, [i](TextLayerModel& m) { m.tracking = i * 10; });
        lastChange = clock.elapsed();
        EXPECT_EQ(rig.editor->commitTask(), nullptr) << i;
        styleEditorSpin(100);
    }
    ASSERT_TRUE(styleEditorSpinUntil([&] { return rig.editor->commitTask() != nullptr; }));
    const qint64 started = clock.elapsed() - lastChange;
    EXPECT_GE(started, 600);
    EXPECT_LT(started, 1200);
    ASSERT_TRUE(styleEditorSpinUntil([&] { return rig.landed(); }));
    EXPECT_EQ(rig.entries(), 2u);
    EXPECT_EQ(rig.session->history().entries().back().title, "Change Text Style");
    EXPECT_EQ(rig.stored().tracking, 100);
}

TEST(LayerStyleEditor, ImmediateChangesOfOneTurnShareOneCommit)
{
    StyleEditorRig rig;
    rig.change(true, [](TextLayerModel& m) { m.size = 30; });
    rig.change(false, [](TextLayerModel& m) { m.tracking = 5; });
    rig.change(true, [](TextLayerModel& m) { m.antiAlias = false; });
    ASSERT_TRUE(styleEditorSpinUntil([&] { return rig.landed(); }));
    styleEditorSpin(50);
    EXPECT_EQ(rig.entries(), 2u);
    const TextLayerModel stored = rig.stored();
    EXPECT_EQ(stored.size, 30);
    EXPECT_EQ(stored.tracking, 5);
    EXPECT_FALSE(stored.antiAlias);

    // A second burst while nothing waits lands as a second entry after the first.
    rig.change(true, [](TextLayerModel& m) { m.size = 40; });
    rig.editor->startCommit();
    const auto first = rig.editor->commitTask();
    rig.change(true, [](TextLayerModel& m) { m.size = 50; });
    ASSERT_TRUE(styleEditorSpinUntil([&] { return rig.landed() && first->isFinished(); }));
    EXPECT_EQ(rig.entries(), 4u);
    EXPECT_EQ(rig.stored().size, 50);
}

TEST(LayerStyleEditor, LockedOrMissingLayersAreNotChanged)
{
    core::LayerLocks locked;
    locked.rawValue = 2;
    ASSERT_TRUE(locked.blocksPixelEdits());
    StyleEditorRig rig(locked);
    rig.change(true, [](TextLayerModel& m) { m.size = 30; });
    EXPECT_EQ(rig.errors, std::vector<std::string>{"The layer is locked."});
    EXPECT_EQ(rig.editor->edit(), nullptr);
    styleEditorSpin(30);
    EXPECT_EQ(rig.entries(), 1u);

    StyleEditorRig gone;
    auto editor = std::make_shared<TextStyleEditor>(gone.session, core::LayerID::make(),
                                                    core::LocalizedString("Text", "k", "Change Text Style"),
                                                    "textformat", std::chrono::milliseconds(0));
    editor->onError = [&gone](const std::exception& e) { gone.errors.emplace_back(e.what()); };
    editor->change([](const core::LayerNode& n) { return TextLayerStatus::model(&n); }, true,
                   [](TextLayerModel& m) { m.size = 30; });
    EXPECT_TRUE(gone.errors.empty());
    EXPECT_EQ(editor->edit(), nullptr);
}

TEST(LayerStyleEditor, EditingOnTheCanvasStartsAWaitingCommitAtOnce)
{
    StyleEditorRig rig;
    rig.change(false, [](TextLayerModel& m) { m.size = 33; });
    ASSERT_TRUE(ActiveContentEditing::shared().hasPending(rig.text));
    ActiveContentEditing::shared().begin(rig.text);
    EXPECT_NE(rig.editor->commitTask(), nullptr);
    EXPECT_FALSE(ActiveContentEditing::shared().hasPending(rig.text));
    ActiveContentEditing::shared().end(rig.text);
    ASSERT_TRUE(styleEditorSpinUntil([&] { return rig.landed(); }));
    EXPECT_EQ(rig.stored().size, 33);
    EXPECT_EQ(rig.entries(), 2u);
}

TEST(LayerStyleEditor, ReleasedEditorStillCommitsItsWaitingBurst)
{
    StyleEditorRig rig;
    rig.change(false, [](TextLayerModel& m) { m.size = 44; });
    std::weak_ptr<TextStyleEditor> weak = rig.editor;
    rig.editor.reset();
    ASSERT_TRUE(styleEditorSpinUntil([&] { return rig.entries() == 2u; }));
    EXPECT_EQ(rig.stored().size, 44);
    ASSERT_TRUE(styleEditorSpinUntil([&] { return weak.expired(); }));
}
