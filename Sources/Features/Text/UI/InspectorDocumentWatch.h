#pragma once
// What both inspectors need of their document: one refresh after each burst
// of its change events (live applications, commits, undo), for as long as the
// document and the inspector live.
//
// Thread safety: main thread only.
#include "Core/Editing/DocumentSession.h"

#include <QObject>

#include <functional>
#include <memory>

namespace tavrin::core {
class PanelContext;
}

namespace tavrin::text {

class InspectorDocumentWatch {
public:
    InspectorDocumentWatch() = default;
    InspectorDocumentWatch(const InspectorDocumentWatch&) = delete;
    InspectorDocumentWatch& operator=(const InspectorDocumentWatch&) = delete;
    ~InspectorDocumentWatch();

    /// Watches the context's document (once; nothing without a document).
    /// `refresh` runs on a later turn of the event loop, through `owner`, so
    /// it stops when the owner goes.
    void watch(const std::shared_ptr<core::PanelContext>& context, QObject* owner, std::function<void()> refresh);

private:
    std::weak_ptr<core::DocumentSession> watched_;
    core::ObserverToken token_;
    bool queued_ = false;
};

} // namespace tavrin::text
