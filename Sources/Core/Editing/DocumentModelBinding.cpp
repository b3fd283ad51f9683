#include "Core/Editing/DocumentModelBinding.h"

#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/MainThread.h"

namespace tavrin::core {

std::shared_ptr<DocumentModel> bindDocumentModel(const std::shared_ptr<DocumentSession>& session)
{
    assertMainThread();
    auto model = std::make_shared<DocumentModel>(session->state());
    const std::weak_ptr<const FeatureRegistry> registry = session->registry();
    // Pixel layers and groups are always handled; without a registry there is
    // nothing to report as missing.
    model->handlerLookup = [registry](const LayerKindSummary& kind) {
        const auto r = registry.lock();
        if (!r) return true;
        switch (kind.kind()) {
        case LayerKindSummary::Case::content: return bool(r->contentHandler(kind.typeID()));
        case LayerKindSummary::Case::adjustment: return bool(r->adjustment(kind.typeID()));
        case LayerKindSummary::Case::pixel:
        case LayerKindSummary::Case::group: break;
        }
        return true;
    };
    model->statusLookup = [registry](const OpaqueContent& content) -> std::optional<LayerContentStatus> {
        const auto r = registry.lock();
        if (!r) return std::nullopt;
        const auto handler = r->contentHandler(content.typeID);
        if (!handler) return std::nullopt;
        return handler->status(content);
    };
    model->apply(session->state(), nullptr);
    model->history().sync(session->history());
    model->setBlockedByJob(session->isBlockedByJob());

    const std::weak_ptr<DocumentModel> weakModel = model;
    const std::weak_ptr<DocumentSession> weakSession = session;
    session->addStateObserver([weakModel](const DocumentState& state, const DocumentState* previous) {
        if (const auto m = weakModel.lock()) m->apply(state, previous);
    });
    session->addHistoryObserver([weakModel, weakSession] {
        const auto m = weakModel.lock();
        const auto s = weakSession.lock();
        if (m && s) m->history().sync(s->history());
    });
    auto earlier = std::move(session->onBlockedByJobChanged);
    session->onBlockedByJobChanged = [weakModel, earlier](bool blocked) {
        if (earlier) earlier(blocked);
        if (const auto m = weakModel.lock()) m->setBlockedByJob(blocked);
    };
    return model;
}

} // namespace tavrin::core
