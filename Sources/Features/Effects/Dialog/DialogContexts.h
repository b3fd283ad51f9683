#pragma once
// The small main-thread helpers around an effect dialog:
// - DialogEditorContext: the editor context an effect's editor gets inside a
//   dialog; it forwards to a base context, and takes the live preview off the
//   canvas while a colour is picked, so the pick reads the document without
//   the effect. It holds the dialog's model weakly.
// - DocumentEditorContext: a base context bound to one document (weakly): it
//   measures histograms with the longer side at most 1024 pixels and cannot
//   pick colours.
// - OptionKeyMonitor: follows the Alt key while a dialog is on screen.
// - WindowCloseObserver: calls back when the window holding a widget, or that
//   window's parent window, is about to close.
//
// Thread safety: main thread only.
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Support/Observation.h"
#include "Features/Effects/Dialog/EffectDialogModel/EffectDialogModel.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tavrin::effects {

class DialogEditorContext final : public core::EditorContext {
public:
    DialogEditorContext(std::shared_ptr<core::EditorContext> base, std::weak_ptr<EffectDialogModelBase> model)
        : base_(std::move(base)), model_(std::move(model))
    {
    }

    core::DocumentEditing* document() override { return base_->document(); }
    core::Task<std::optional<core::Histogram>> histogram(const core::CompositeSource& source) override;
    core::Task<std::optional<core::RGBAColor>> pickColorFromCanvas() override;
    core::Task<std::optional<core::RGBAColor>> pickColorFromCanvas(const core::CompositeSource& source) override;

private:
    std::shared_ptr<core::EditorContext> base_;
    std::weak_ptr<EffectDialogModelBase> model_;
};

class DocumentEditorContext final : public core::EditorContext {
public:
    explicit DocumentEditorContext(std::weak_ptr<core::DocumentSession> document) : document_(std::move(document)) {}

    /// The scale a canvas is measured at: its longer side at most 1024 pixels.
    static double histogramScale(core::PixelSize canvas);

    core::DocumentEditing* document() override { return document_.lock().get(); }
    core::Task<std::optional<core::Histogram>> histogram(const core::CompositeSource& source) override;
    core::Task<std::optional<core::RGBAColor>> pickColorFromCanvas() override;

private:
    std::weak_ptr<core::DocumentSession> document_;
};

class OptionKeyMonitor final : public QObject {
public:
    OptionKeyMonitor();
    ~OptionKeyMonitor() override;

    bool isOptionDown() const { return isOptionDown_.get(); }
    const core::Observable<bool>& isOptionDownProperty() const { return isOptionDown_; }
    bool isRunning() const { return running_; }
    /// Reads the keyboard's state now and follows every modifier change.
    void start();
    /// Stops following; the key reads as up.
    void stop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    core::Observable<bool> isOptionDown_{false};
    bool running_ = false;
};

class WindowCloseObserver final : public QObject {
public:
    /// Watches the windows of `view` once it is shown in one.
    WindowCloseObserver(QWidget* view, std::function<void()> onClose);

    void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindows();
    QPointer<QWidget> view_;
    QPointer<QWidget> window_;
    QPointer<QWidget> parentWindow_;
    std::function<void()> onClose_;
};

} // namespace tavrin::effects
