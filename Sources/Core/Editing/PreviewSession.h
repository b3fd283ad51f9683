#pragma once
// Shows on the canvas, while a filter or adjustment dialog is open, what the
// effect would do to the active layer, re-rendering as the user changes
// parameters, and commits the effect as one undoable job when the user
// confirms. Until `apply` the document value is never changed: every preview
// reaches the display as an overlay of the layer (an image, and at reduced
// display levels a level preview).
//
// Bursts of changes closer than 16 ms apart collapse to one render: the first
// change after a quiet spell renders at once, the following ones replace a
// waiting render that starts 16 ms after the last of them.
//
// A session that is released without `apply` or `cancel` cancels itself, so
// its preview never stays on screen. While the document's quick mask is on,
// an effect would change the selection, not the layer's pixels: a session is
// refused then, and a quick mask turned on later takes the preview away.
//
// Thread safety: main thread only. The margin and effect functions run on
// worker threads during renders and must be safe there.
#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/EffectInterfaces.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavrin::core {

class PreviewSession : public std::enable_shared_from_this<PreviewSession> {
public:
    /// The state of the preview rendering.
    class Phase {
    public:
        enum class Kind : std::uint8_t { idle, rendering, failed };
        static Phase idle() { return Phase(Kind::idle); }
        static Phase rendering() { return Phase(Kind::rendering); }
        static Phase failed(std::string text) { return Phase(Kind::failed, std::move(text)); }
        Kind kind() const { return kind_; }
        /// The failure's localized description; empty otherwise.
        const std::string& text() const { return text_; }
        bool operator==(const Phase&) const = default;

    private:
        explicit Phase(Kind kind, std::string text = {}) : kind_(kind), text_(std::move(text)) {}
        Kind kind_;
        std::string text_;
    };

    using MarginFunction = EditContext::MarginFunction;
    using ApplyFunction = EditContext::ImageOperation;

    /// A session on the document's active layer; fails with noActiveLayer,
    /// layerLocked, needsRasterize, hiddenLayer, or unsupported while the quick
    /// mask is on. Schedules the first render at once.
    static std::shared_ptr<PreviewSession> make(std::shared_ptr<DocumentSession> document, LocalizedString title,
                                                MarginFunction margin, ApplyFunction apply);
    /// The same for a registered filter type and its parameters (captured by value).
    template <class Filter>
    static std::shared_ptr<PreviewSession> make(std::shared_ptr<DocumentSession> document,
                                                std::shared_ptr<const Filter> filter,
                                                typename Filter::Parameters parameters)
    {
        MarginFunction margin = [filter, parameters](double scale) { return filter->margin(parameters, scale); };
        ApplyFunction apply = [filter, parameters](const Image& input, const FilterRenderContext& context) {
            return filter->apply(input, parameters, context);
        };
        return make(std::move(document), filter->descriptor().title, std::move(margin), std::move(apply));
    }
    /// Cancels the session when it is still open.
    ~PreviewSession();
    PreviewSession(const PreviewSession&) = delete;
    PreviewSession& operator=(const PreviewSession&) = delete;

    bool isPreviewEnabled() const { return previewEnabled_; }
    /// Switching off removes the preview; switching on renders again.
    void setPreviewEnabled(bool enabled);
    const Phase& phase() const { return phase_; }
    const LayerID& layerID() const { return layerID_; }
    const LocalizedString& title() const { return title_; }
    bool isFinished() const { return finished_; }
    /// Told after every change of `phase` / `isPreviewEnabled` (never for an equal value).
    std::function<void()> onPhaseChanged;
    std::function<void()> onPreviewEnabledChanged;

    /// Replaces both functions and renders again.
    void update(MarginFunction margin, ApplyFunction apply);
    /// Commits the effect as one blocking job titled like the session; the
    /// preview goes when the job ends, however it ends.
    std::shared_ptr<JobHandle> apply();
    /// Ends the session without changing the document and removes the preview.
    void cancel();

    /// The layer as it would look after the effect at full resolution, over
    /// the changed area and the layer's occupied area (document engine space).
    static Image previewImage(const DocumentState& state, const LayerID& layer, const MarginFunction& margin,
                              const ApplyFunction& apply);
    /// The same at a display level from 1 to 4.
    static LevelPreview levelPreviewImage(const DocumentState& state, const LayerID& layer, int level,
                                          const MarginFunction& margin, const ApplyFunction& apply);

private:
    PreviewSession(std::shared_ptr<DocumentSession> document, LocalizedString title, LayerID layer,
                   MarginFunction margin, ApplyFunction apply);
    void schedule();
    void setPhase(Phase phase);
    void finish();
    static Task<void> render(std::weak_ptr<PreviewSession> weak, std::shared_ptr<DocumentSession> document,
                             bool wait, int level, DocumentState state, LayerID layer, MarginFunction margin,
                             ApplyFunction apply);

    std::shared_ptr<DocumentSession> document_;
    LocalizedString title_;
    LayerID layerID_;
    MarginFunction margin_;
    ApplyFunction apply_;
    bool previewEnabled_ = true;
    Phase phase_ = Phase::idle();
    std::optional<TaskHandle> renderTask_;
    bool finished_ = false;
    std::optional<ObserverToken> levelToken_;
    std::optional<std::chrono::steady_clock::time_point> lastSchedule_;
};

} // namespace tavrin::core
