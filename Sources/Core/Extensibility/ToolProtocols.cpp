#include "Core/Extensibility/ToolProtocols.h"

#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Model/ViewportModel.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QWindow>

namespace tavrin::core {

void Tool::activate(ToolContext&) {}
void Tool::deactivate(ToolContext&) {}
void Tool::pointerMoved(const PointerEvent&, ToolContext&) {}
void Tool::pointerExited(ToolContext&) {}

std::shared_ptr<LayerTransfer> Tool::layerTransferOnLeavingCanvas(const PointerEvent&, ToolContext&)
{
    return nullptr;
}

bool Tool::keyDown(const KeyEvent&, ToolContext&) { return false; }
bool Tool::keyUp(const KeyEvent&, ToolContext&) { return false; }
void Tool::flagsChanged(ModifierFlags, ToolContext&) {}
bool Tool::scrollWheel(const ScrollEvent&, ToolContext&) { return false; }
bool Tool::magnify(const MagnifyEvent&, ToolContext&) { return false; }
void Tool::cancel(ToolContext&) {}
void Tool::commit(ToolContext&) {}
std::vector<OverlayItem> Tool::overlay(ToolContext&) { return {}; }
QCursor Tool::cursor(ToolContext&) { return QCursor(Qt::CrossCursor); }
ViewRequest Tool::optionsView(ToolContext&) { return {}; }

std::vector<ToolOptionsGroup> Tool::optionsGroups(ToolContext& context)
{
    return {ToolOptionsGroup{"main", 0, optionsView(context)}};
}

std::optional<LocalizedString> Tool::accessibilityHint() const { return std::nullopt; }
bool Tool::allowsTemporaryMove() const { return true; }

void ToolContext::announce(const std::string& message)
{
    // Qt has no announcement call of its own: the text becomes the window's
    // accessible description, and screen readers are told it changed.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    QWindow* window = QGuiApplication::focusWindow();
    if (!window) return;
    window->setProperty("accessibleDescription", QString::fromStdString(message));
    QAccessibleEvent event(window, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void ToolContext::focusCanvas() {}
bool ToolContext::isTornDown() const { return false; }

SnapEngine ToolContext::snapEngine(SnapTargets restrictedTo, const SnapEngine::Edges& layerEdges)
{
    return SnapEngine::fromSettings(settings(), document().state(), viewport().pointsPerPixel(), restrictedTo,
                                    layerEdges);
}

} // namespace tavrin::core
