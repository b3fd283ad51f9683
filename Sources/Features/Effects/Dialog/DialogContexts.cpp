#include "Features/Effects/Dialog/DialogContexts.h"

#include "Core/Compositing/CompositeSource.h"
#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Storage/PixelExport.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>

#include <algorithm>

namespace tavrin::effects {

// ------------------------------------------------------------ dialog context

core::Task<std::optional<core::Histogram>> DialogEditorContext::histogram(const core::CompositeSource& source)
{
    return base_->histogram(source);
}

namespace {

core::Task<std::optional<core::RGBAColor>> basePick(std::shared_ptr<core::EditorContext> base,
                                                    std::optional<core::CompositeSource> source)
{
    if (source) co_return co_await base->pickColorFromCanvas(*source);
    co_return co_await base->pickColorFromCanvas();
}

core::Task<std::optional<core::RGBAColor>> pickInDialog(std::shared_ptr<core::EditorContext> base,
                                                        std::weak_ptr<EffectDialogModelBase> model,
                                                        std::optional<core::CompositeSource> source)
{
    if (model.expired()) co_return co_await basePick(base, source);
    std::function<core::Task<std::optional<core::RGBAColor>>()> body = [base, source] {
        return basePick(base, source);
    };
    co_return co_await EffectDialogModelBase::withPreviewSuspended(model, std::move(body));
}

} // namespace

core::Task<std::optional<core::RGBAColor>> DialogEditorContext::pickColorFromCanvas()
{
    return pickInDialog(base_, model_, std::nullopt);
}

core::Task<std::optional<core::RGBAColor>> DialogEditorContext::pickColorFromCanvas(const core::CompositeSource& source)
{
    return pickInDialog(base_, model_, source);
}

// ------------------------------------------------------------ document context

double DocumentEditorContext::histogramScale(core::PixelSize canvas)
{
    const double longer = std::max<double>(1.0, double(std::max(canvas.width, canvas.height)));
    return std::min(1024.0 / longer, 1.0);
}

namespace {

core::Task<std::optional<core::Histogram>> measureDocument(std::weak_ptr<core::DocumentSession> weak,
                                                           core::CompositeSource source)
{
    const auto document = weak.lock();
    if (!document) co_return std::nullopt;
    core::DocumentState state = document->state();
    const double scale = DocumentEditorContext::histogramScale(state.canvas.size);
    const auto renderer = document->renderer();
    if (!renderer) co_return std::nullopt;
    try {
        co_return co_await renderer->histogram(std::move(state), std::move(source), std::nullopt, scale);
    } catch (const core::CancellationError&) {
        throw;
    } catch (...) {
        co_return std::nullopt;
    }
}

core::Task<std::optional<core::RGBAColor>> noColor() { co_return std::nullopt; }

} // namespace

core::Task<std::optional<core::Histogram>> DocumentEditorContext::histogram(const core::CompositeSource& source)
{
    return measureDocument(document_, source);
}

core::Task<std::optional<core::RGBAColor>> DocumentEditorContext::pickColorFromCanvas() { return noColor(); }

// ------------------------------------------------------------ Alt key

OptionKeyMonitor::OptionKeyMonitor() = default;

OptionKeyMonitor::~OptionKeyMonitor() { stop(); }

void OptionKeyMonitor::start()
{
    if (running_) return;
    running_ = true;
    isOptionDown_.set(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
    qApp->installEventFilter(this);
}

void OptionKeyMonitor::stop()
{
    if (running_) qApp->removeEventFilter(this);
    running_ = false;
    isOptionDown_.set(false);
}

bool OptionKeyMonitor::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The Alt key's own press or release is not yet in the flags it carries.
        if (key->key() == Qt::Key_Alt) isOptionDown_.set(event->type() == QEvent::KeyPress);
        else isOptionDown_.set(key->modifiers().testFlag(Qt::AltModifier));
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        isOptionDown_.set(static_cast<QInputEvent*>(event)->modifiers().testFlag(Qt::AltModifier));
        break;
    default: break;
    }
    return false;
}

// ------------------------------------------------------------ window close

WindowCloseObserver::WindowCloseObserver(QWidget* view, std::function<void()> onClose)
    : QObject(view), view_(view), onClose_(std::move(onClose))
{
    view->installEventFilter(this);
    watchWindows();
}

void WindowCloseObserver::watchWindows()
{
    if (!view_) return;
    QWidget* window = view_->window();
    QWidget* parent = window && window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (window == view_) window = nullptr;  // not in a window yet
    if (window_ != window) {
        if (window_) window_->removeEventFilter(this);
        window_ = window;
        if (window_) window_->installEventFilter(this);
    }
    if (parentWindow_ != parent) {
        if (parentWindow_) parentWindow_->removeEventFilter(this);
        parentWindow_ = parent;
        if (parentWindow_) parentWindow_->installEventFilter(this);
    }
}

bool WindowCloseObserver::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        watchWindows();
    else if (event->type() == QEvent::Close && (watched == window_ || watched == parentWindow_) && onClose_)
        onClose_();
    return false;
}

} // namespace tavrin::effects
