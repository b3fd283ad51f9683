// The transform coordinator, its move tool registry and the announcer.
#include "Features/Transform/Tools/TransformCoordinator.h"

#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Features/Transform/Operations/TransformOps.h"
#include "Features/Transform/Tools/MoveToolModel.h"
#include "Features/Transform/TransformStrings.h"

#include <QAccessible>
#include <QApplication>
#include <QCoroSignal>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace tavrin::transform {

using S = TransformStrings;

TransformCoordinator& TransformCoordinator::shared()
{
    static TransformCoordinator coordinator;
    return coordinator;
}

TransformCoordinator::TransformCoordinator() : confirmRasterize(&TransformCoordinator::askRasterize) {}

// ------------------------------------------------------------ registry

void TransformCoordinator::attach(const std::shared_ptr<MoveToolHandle>& tool, const core::DocumentID& document)
{
    tools_[document] = tool;
    const auto request = pending_.find(document);
    if (request == pending_.end()) return;
    const PendingRequest pendingRequest = request->second;
    pending_.erase(request);
    if (now() - pendingRequest.at < requestLifetime) tool->startFreeTransform(pendingRequest.mode);
}

void TransformCoordinator::detach(const MoveToolHandle& tool, const core::DocumentID& document)
{
    const auto found = tools_.find(document);
    if (found == tools_.end()) return;
    const std::shared_ptr<MoveToolHandle> registered = found->second.lock();
    if (!registered || registered.get() == &tool) tools_.erase(found);
}

void TransformCoordinator::requestFreeTransform(FreeTransformMode mode, const core::DocumentID& document,
                                                core::CommandContext& context)
{
    pending_[document] = {mode, now()};
    context.activateTool(std::string(core::WellKnownID::Tool::move));
    // Activating a move tool that was not active attached it and started the transform.
    const auto request = pending_.find(document);
    if (request == pending_.end()) return;
    const auto found = tools_.find(document);
    const std::shared_ptr<MoveToolHandle> tool = found == tools_.end() ? nullptr : found->second.lock();
    if (!tool || !tool->hasLiveContext()) return;
    pending_.erase(request);
    tool->startFreeTransform(mode);
}

std::shared_ptr<FreeTransformSession> TransformCoordinator::activeSession(const core::DocumentID& document) const
{
    const auto found = tools_.find(document);
    const std::shared_ptr<MoveToolHandle> tool = found == tools_.end() ? nullptr : found->second.lock();
    return tool ? tool->moveToolModel().session() : nullptr;
}

bool TransformCoordinator::isTransforming(const core::DocumentID& document) const
{
    const auto found = tools_.find(document);
    const std::shared_ptr<MoveToolHandle> tool = found == tools_.end() ? nullptr : found->second.lock();
    return tool && (tool->moveToolModel().session() || tool->moveToolModel().isPreparing());
}

void TransformCoordinator::prune()
{
    const Clock::time_point current = now();
    std::erase_if(pending_, [&](const auto& entry) { return current - entry.second.at >= requestLifetime; });
    std::erase_if(tools_, [](const auto& entry) { return entry.second.expired(); });
}

// ------------------------------------------------------------ last transforms

void TransformCoordinator::noteTransform(const LastTransform& transform, const core::DocumentID& document)
{
    last_[document] = transform;
    std::erase(lastOrder_, document);
    lastOrder_.push_back(document);
    while (lastOrder_.size() > maxLastTransforms) {
        last_.erase(lastOrder_.front());
        lastOrder_.erase(lastOrder_.begin());
    }
    prune();
}

std::optional<TransformCoordinator::LastTransform>
TransformCoordinator::lastTransform(const core::DocumentID& document) const
{
    const auto found = last_.find(document);
    if (found == last_.end()) return std::nullopt;
    return found->second;
}

// ------------------------------------------------------------ rasterizing

core::Task<std::optional<bool>> TransformCoordinator::rasterizeDecision(TransformTarget target,
                                                                        core::AffineTransform matrix,
                                                                        core::DocumentState state,
                                                                        const core::FeatureRegistry& registry)
{
    const std::vector<core::LayerNode> layers =
        TransformOps::contentLayersNeedingRasterize(target, matrix, state, registry);
    if (layers.empty()) co_return false;
    std::vector<std::string> names;
    for (const core::LayerNode& layer : layers) names.push_back(layer.name);
    const ConfirmRasterize ask = confirmRasterize ? confirmRasterize : ConfirmRasterize(&askRasterize);
    const bool agreed = co_await ask(std::move(names));
    if (agreed) co_return true;
    co_return std::nullopt;
}

std::string TransformCoordinator::rasterizeMessage(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return S::s("transform.rasterize.message",
                "\u201C%@\u201D can\u2019t be transformed this way without losing its editable content. Rasterize "
                "it and continue?",
                {core::FormatArg(joined)});
}

core::Task<bool> TransformCoordinator::askRasterize(std::vector<std::string> names)
{
    QWidget* window = QApplication::activeWindow();
    if (!window)
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->isWindow() && !qobject_cast<QMessageBox*>(top)) {
                window = top;
                break;
            }
    QPointer<QMessageBox> alert = new QMessageBox(window);
    alert->setIcon(QMessageBox::Warning);
    alert->setObjectName(QStringLiteral("transform.rasterize"));
    alert->setText(QString::fromStdString(S::s("transform.rasterize.title", "Rasterize the layer?")));
    alert->setInformativeText(QString::fromStdString(rasterizeMessage(names)));
    QPushButton* rasterize =
        alert->addButton(QString::fromStdString(S::s("transform.rasterize.confirm", "Rasterize")), QMessageBox::AcceptRole);
    alert->addButton(QString::fromStdString(S::s("transform.cancel", "Cancel")), QMessageBox::RejectRole);
    alert->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    alert->open();
    co_await qCoro(alert.data(), &QMessageBox::finished);
    if (!alert) co_return false;
    const bool agreed = alert->clickedButton() == rasterize;
    alert->deleteLater();
    co_return agreed;
}

// ------------------------------------------------------------ announcements

void TransformAnnouncer::announce(const std::string& text)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QWidget* window = QApplication::activeWindow();
    if (!window)
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->isWindow()) {
                window = top;
                break;
            }
    if (!window) return;
    // Qt has no announcement call: the text becomes the window's accessible
    // description, and assistive technology is told it changed.
    window->setAccessibleDescription(QString::fromStdString(text));
    QAccessibleEvent event(window, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace tavrin::transform
