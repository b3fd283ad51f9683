#pragma once
// Live changes that end as one undo step. `InteractiveSession` begins the
// document's live edit on its first change only, shows every change at once
// and commits it as one history entry, or cancels it so the document returns
// to its value from before the gesture. After either it can be used again:
// the next change begins a new live edit. `OpacityScrubber` is such a session
// that sets the opacity of a fixed set of layers, for the opacity drags of the
// layers panel and its probe.
//
// Both hold their document strongly for their own lifetime.
//
// Thread safety: main thread only.
#include "Core/Model/Layers.h"
#include "Core/Support/CoreStrings.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::core {
class DocumentEditing;
class InteractiveEdit;
struct DocumentState;
} // namespace tavrin::core

namespace tavrin::layers {

class InteractiveSession {
public:
    InteractiveSession(std::shared_ptr<core::DocumentEditing> document, core::LocalizedString title,
                       std::optional<std::string> symbol);
    ~InteractiveSession();
    InteractiveSession(const InteractiveSession&) = delete;
    InteractiveSession& operator=(const InteractiveSession&) = delete;

    core::DocumentEditing& document() const { return *document_; }
    /// Whether a live edit runs (an update happened since the last commit or cancel).
    bool isLive() const { return edit_ != nullptr; }

    /// Begins a live edit when none runs, then applies `change` live.
    void update(const std::function<void(core::DocumentState&)>& change);
    /// One history entry for the running live edit; nothing without one.
    void commit();
    /// Puts the document back as it was before the live edit; no entry.
    void cancel();

private:
    std::shared_ptr<core::DocumentEditing> document_;
    core::LocalizedString title_;
    std::optional<std::string> symbol_;
    std::shared_ptr<core::InteractiveEdit> edit_;
};

class OpacityScrubber {
public:
    /// Without `targets`: the document's target layers (the selected layers
    /// that still exist, else the active layer).
    OpacityScrubber(std::shared_ptr<core::DocumentEditing> document,
                    std::optional<std::vector<core::LayerID>> targets = std::nullopt);

    const std::vector<core::LayerID>& ids() const { return ids_; }
    /// The active layer's opacity at creation, 1 without an active layer.
    float startValue() const { return startValue_; }
    bool isLive() const { return session_.isLive(); }

    /// Sets every target to `opacity` live (not finite: 1; clamped to 0…1).
    void update(float opacity);
    void commit() { session_.commit(); }
    void cancel() { session_.cancel(); }

private:
    InteractiveSession session_;
    std::vector<core::LayerID> ids_;
    float startValue_ = 1;
};

} // namespace tavrin::layers
