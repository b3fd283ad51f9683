#include "Features/Text/UI/InspectorDocumentWatch.h"

#include "Core/Extensibility/Contexts.h"

#include <QTimer>

namespace tavrin::text {

InspectorDocumentWatch::~InspectorDocumentWatch()
{
    if (const auto session = watched_.lock()) session->removeObserver(token_);
}

void InspectorDocumentWatch::watch(const std::shared_ptr<core::PanelContext>& context, QObject* owner,
                                   std::function<void()> refresh)
{
    if (watched_.lock()) return;
    auto* session = context ? dynamic_cast<core::DocumentSession*>(context->document()) : nullptr;
    if (!session) return;
    watched_ = session->shared_from_this();
    token_ = session->addObserver([this, owner, refresh = std::move(refresh)](const core::SessionEvent&) {
        // Many events arrive for one change: one refresh after them.
        if (queued_) return;
        queued_ = true;
        QTimer::singleShot(0, owner, [this, refresh] {
            queued_ = false;
            refresh();
        });
    });
}

} // namespace tavrin::text
