#include "Features/Text/UI/InspectorEditors.h"

#include "Features/Text/TextStrings.h"

#include "Core/Editing/DocumentSession.h"

namespace tavrin::text {

namespace {

template <class M>
std::optional<M> inspectorDecode(const core::LayerNode* node)
{
    if (!node || node->kind.kind() != core::LayerKind::Case::content) return std::nullopt;
    const core::OpaqueContent* payload = node->kind.payload();
    if (!payload || payload->typeID != M::typeID) return std::nullopt;
    try {
        return decode<M>(*payload);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

core::Task<void> inspectorFlushOld(std::shared_ptr<InspectorEditors> editors) { co_await editors->flush(); }

} // namespace

InspectorEditors::InspectorEditors(std::shared_ptr<core::DocumentEditing> document, core::LayerID layerID,
                                   Report report)
    : text(std::make_shared<TextStyleEditor>(document, layerID,
                                             TextStrings::r("text.undo.style", "Change Text Style"), "textformat",
                                             std::chrono::milliseconds(600))),
      shape(std::make_shared<ShapeStyleEditor>(document, layerID,
                                               TextStrings::r("text.undo.shapeStyle", "Change Shape"),
                                               "square.on.circle", std::chrono::milliseconds(600)))
{
    text->naming = &InspectorEditors::textNaming;
    text->onError = report;
    shape->onError = report;
}

std::optional<std::string> InspectorEditors::textNaming(const TextLayerModel& model,
                                                        const std::optional<TextLayerModel>& original,
                                                        const std::optional<std::string>& name)
{
    if (!name || !original) return std::nullopt;
    if (*name != TextLayerModel::autoName(original->text)) return std::nullopt;
    return TextLayerModel::autoName(model.text);
}

core::Task<void> InspectorEditors::flush()
{
    text->startCommit();
    co_await core::StartedTask::wait(text->commitTask());
    shape->startCommit();
    co_await core::StartedTask::wait(shape->commitTask());
}

std::shared_ptr<InspectorEditors> InspectorEditorsHolder::editors(
    const std::shared_ptr<core::DocumentEditing>& document, const core::LayerID& layerID,
    const std::shared_ptr<core::PanelContext>& context)
{
    if (editors_ && editors_->text->document() == document && editors_->text->layerID() == layerID)
        return editors_;
    if (editors_) (void)core::StartedTask::start(inspectorFlushOld(editors_));
    const std::weak_ptr<core::PanelContext> weak = context;
    InspectorEditors::Report report = [weak](const std::exception& error) {
        if (const auto c = weak.lock()) c->showHUD(core::LocalizedString({}, {}, error.what()));
    };
    editors_ = std::make_shared<InspectorEditors>(document, layerID, std::move(report));
    return editors_;
}

std::shared_ptr<core::DocumentEditing> InspectorEditorsHolder::sharedDocument(core::DocumentEditing* document)
{
    if (!document) return nullptr;
    if (auto* session = dynamic_cast<core::DocumentSession*>(document)) return session->shared_from_this();
    return std::shared_ptr<core::DocumentEditing>(document, [](core::DocumentEditing*) {});
}

namespace TextLayerStatus {
std::optional<TextLayerModel> model(const core::LayerNode* node) { return inspectorDecode<TextLayerModel>(node); }
} // namespace TextLayerStatus

namespace ShapeLayerStatus {
std::optional<ShapeLayerModel> model(const core::LayerNode* node) { return inspectorDecode<ShapeLayerModel>(node); }
} // namespace ShapeLayerStatus

} // namespace tavrin::text
