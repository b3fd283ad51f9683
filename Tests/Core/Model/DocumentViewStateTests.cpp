#include "Core/Model/DocumentViewState.h"

#include <gtest/gtest.h>

namespace tavrin::core {
namespace {

TEST(DocumentViewState, SelectionDefaultsToTheActiveLayer)
{
    EXPECT_TRUE(DocumentViewState(std::nullopt, std::nullopt).selectedLayerIDs.empty());
    const LayerID a = LayerID::make();
    const LayerID b = LayerID::make();
    EXPECT_EQ(DocumentViewState(a, std::nullopt).selectedLayerIDs, std::vector<LayerID>{a});
    // A given list is used unchanged, even without the active layer.
    EXPECT_EQ(DocumentViewState(a, std::vector<LayerID>{b}).selectedLayerIDs, std::vector<LayerID>{b});
}

TEST(DocumentViewState, FromADocumentHasNoExpandedGroups)
{
    LayerNode child(LayerID::make(), "Child", LayerKind::pixel());
    LayerNode group(LayerID::make(), "Group", LayerKind::group({child}, true));
    DocumentState state(CanvasInfo({8, 8}, ColorProfile::sRGB(), 72), {group}, {}, std::nullopt, child.id);
    state.activeEditTarget = LayerEditTarget::mask;
    const DocumentViewState view(state);
    EXPECT_EQ(view.activeLayerID, child.id);
    EXPECT_EQ(view.selectedLayerIDs, state.selectedLayerIDs);
    EXPECT_EQ(view.activeEditTarget, LayerEditTarget::mask);
    EXPECT_TRUE(view.expandedGroups.empty());
}

TEST(DocumentLifecycle, OneHandlerPerKeyEachCalledOnce)
{
    std::vector<std::string> calls;
    DocumentLifecycle::onWillClose("test.lifecycle.a", [&](const DocumentID&) { calls.push_back("first"); });
    DocumentLifecycle::onWillClose("test.lifecycle.a", [&](const DocumentID&) { calls.push_back("second"); });
    DocumentLifecycle::onWillClose("test.lifecycle.b", [&](const DocumentID&) { calls.push_back("other"); });
    DocumentLifecycle::documentWillClose(DocumentID::make());
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"other", "second"}));
    // The handlers capture this test's locals: leave harmless ones behind.
    DocumentLifecycle::onWillClose("test.lifecycle.a", [](const DocumentID&) {});
    DocumentLifecycle::onWillClose("test.lifecycle.b", [](const DocumentID&) {});
}

} // namespace
} // namespace tavrin::core
