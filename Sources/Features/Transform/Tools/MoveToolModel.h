#pragma once
// The state the move tool shares with its free transform controller and
// options bars (the running free transform, whether one is being prepared),
// and the slot that holds the most recently started task of the tool.
//
// Frame editing has no move tool yet, so the model keeps no frame session.
//
// Thread safety: main thread only.
#include "Core/Support/Observation.h"
#include "Core/Support/Task.h"
#include "Features/Transform/Tools/FreeTransformSession.h"

#include <memory>
#include <optional>

namespace tavrin::transform {

class MoveToolModel {
public:
    MoveToolModel() = default;
    MoveToolModel(const MoveToolModel&) = delete;
    MoveToolModel& operator=(const MoveToolModel&) = delete;

    /// The running free transform; compared and notified by identity.
    const std::shared_ptr<FreeTransformSession>& session() const { return session_.get(); }
    void setSession(std::shared_ptr<FreeTransformSession> session) { session_.set(std::move(session)); }
    bool isPreparing() const { return isPreparing_.get(); }
    void setPreparing(bool preparing) { isPreparing_.set(preparing); }

    const core::Observable<std::shared_ptr<FreeTransformSession>>& sessionProperty() const { return session_; }
    const core::Observable<bool>& isPreparingProperty() const { return isPreparing_; }

private:
    core::Observable<std::shared_ptr<FreeTransformSession>> session_;
    core::Observable<bool> isPreparing_{false};
};

/// The most recently started task of the move tool and its companions.
/// Storing another releases the earlier handle without cancelling its task.
class WorkSlot {
public:
    std::optional<core::TaskHandle> task;
};

} // namespace tavrin::transform
