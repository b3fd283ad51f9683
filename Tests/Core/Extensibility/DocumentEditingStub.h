#pragma once
// A document for tests that need only some of the editing interface: every
// operation it does not override fails as unsupported, and the document value
// is a small empty canvas.
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Support/CoreErrors.h"

#include <memory>
#include <stdexcept>

namespace tavrin::core::tests {

struct DocumentEditingStub : DocumentEditing {
    DocumentID stubID = DocumentID::make();
    std::string stubName = "Stub";
    DocumentState stubState{CanvasInfo({64, 64}, ColorProfile::sRGB(), 72), {}, {}};
    std::shared_ptr<OffscreenRenderer> stubRenderer;

    [[noreturn]] static void refuse() { throw EditError::unsupported("test document"); }

    const DocumentID& id() const override { return stubID; }
    const std::string& displayName() const override { return stubName; }
    const DocumentState& state() const override { return stubState; }
    const std::shared_ptr<OffscreenRenderer>& renderer() const override { return stubRenderer; }
    std::optional<LayerID> activeLayerID() const override { return stubState.activeLayerID; }
    LayerEditTarget activeEditTarget() const override { return stubState.activeEditTarget; }
    std::optional<PixelRect> selectionBounds() const override { return std::nullopt; }
    bool isTransactionActive() const override { return false; }
    Task<void> perform(LocalizedString, std::optional<std::string>, HistoryKind, std::int64_t,
                       std::shared_ptr<const RecordedCommand>, Body) override
    {
        refuse();
    }
    std::shared_ptr<InteractiveEdit> beginInteractive(const LocalizedString&, std::optional<std::string>) override
    {
        refuse();
    }
    std::shared_ptr<JobHandle> runErasedJob(LocalizedString, JobKind, ErasedWork, ErasedCommit) override { refuse(); }
    Task<void> undo() override { refuse(); }
    Task<void> redo() override { refuse(); }
    Task<void> jumpToHistory(std::int64_t) override { refuse(); }
    Task<std::optional<RGBAColor>> sample(PointF, SampleSource, std::int64_t) override { refuse(); }
    Task<void> insert(ImportedDocument, LayerTreePosition, PlacementMode) override { refuse(); }
    Task<bool> waitUntilIdle() override { refuse(); }
    void setViewState(const DocumentViewState&) override { refuse(); }
    Task<void> updateHoldpoints(std::shared_ptr<const RecordedCommand>, HoldpointBody) override { refuse(); }
};

} // namespace tavrin::core::tests
