#pragma once
// Where the transform commands meet the move tools: per document the move
// tool registered for it and a pending request to start a free transform
// (which lives 2 s), the last transform applied for Transform Again (for at
// most 32 documents), and the question whether content layers may be
// rasterized before a transform is committed.
//
// Thread safety: main thread only.
#include "Core/Imaging/Interpolation.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/Task.h"
#include "Features/Transform/Operations/TransformTarget.h"
#include "Features/Transform/Tools/FreeTransformSession.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavrin::core {
class CommandContext;
class FeatureRegistry;
}

namespace tavrin::transform {

class MoveToolModel;

/// What the registry needs of a move tool: its model and the start of a free
/// transform, after its quick keys and pending nudges are flushed.
class MoveToolHandle {
public:
    virtual ~MoveToolHandle() = default;
    virtual MoveToolModel& moveToolModel() = 0;
    /// Flushes the tool's quick keys and, with a live context, its pending
    /// nudges, then begins a free transform of `mode`.
    virtual void startFreeTransform(FreeTransformMode mode) = 0;
    /// Whether the tool still has the context of a live canvas.
    virtual bool hasLiveContext() const = 0;
};

class TransformCoordinator {
public:
    struct LastTransform {
        core::AffineTransform matrix;
        core::PointF pivot;
        core::Interpolation interpolation = core::Interpolation::bicubic;
    };
    /// Asks whether the named layers may be rasterized.
    using ConfirmRasterize = std::function<core::Task<bool>(std::vector<std::string> names)>;
    using Clock = std::chrono::steady_clock;

    /// How long a free-transform request waits for a move tool.
    static constexpr Clock::duration requestLifetime = std::chrono::seconds(2);
    /// How many documents keep a last transform.
    static constexpr std::size_t maxLastTransforms = 32;

    /// The program's one coordinator.
    static TransformCoordinator& shared();
    TransformCoordinator();

    // ------------------------------------------------------------ move tool registry
    void attach(const std::shared_ptr<MoveToolHandle>& tool, const core::DocumentID& document);
    /// Removes the registration only when it is this very tool.
    void detach(const MoveToolHandle& tool, const core::DocumentID& document);
    /// Notes the request, activates the move tool and starts the transform
    /// when the tool is (or becomes) active; otherwise it waits up to 2 s.
    void requestFreeTransform(FreeTransformMode mode, const core::DocumentID& document, core::CommandContext& context);
    std::shared_ptr<FreeTransformSession> activeSession(const core::DocumentID& document) const;
    /// A live registered tool whose free transform runs or is being prepared.
    bool isTransforming(const core::DocumentID& document) const;
    /// For tests: the clock the requests are stamped with.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

    // ------------------------------------------------------------ last transforms
    void noteTransform(const LastTransform& transform, const core::DocumentID& document);
    std::optional<LastTransform> lastTransform(const core::DocumentID& document) const;

    // ------------------------------------------------------------ rasterizing
    /// False: nothing to rasterize; true: the user agreed to rasterize;
    /// nothing: the user declined and the transform is abandoned.
    core::Task<std::optional<bool>> rasterizeDecision(TransformTarget target, core::AffineTransform matrix,
                                                      core::DocumentState state,
                                                      const core::FeatureRegistry& registry);
    ConfirmRasterize confirmRasterize;
    /// The warning alert, as a sheet of the active window (application-modal
    /// without one), opened without blocking; true for "Rasterize".
    static core::Task<bool> askRasterize(std::vector<std::string> names);
    /// The alert's informative text: the names inside one pair of quotation marks.
    static std::string rasterizeMessage(const std::vector<std::string>& names);

private:
    void prune();

    struct PendingRequest {
        FreeTransformMode mode;
        Clock::time_point at;
    };
    std::unordered_map<core::DocumentID, std::weak_ptr<MoveToolHandle>> tools_;
    std::unordered_map<core::DocumentID, PendingRequest> pending_;
    std::unordered_map<core::DocumentID, LastTransform> last_;
    std::vector<core::DocumentID> lastOrder_;
};

/// Speaks a text through the accessibility system on the main (else active) window.
namespace TransformAnnouncer {
void announce(const std::string& text);
}

} // namespace tavrin::transform
