#include "UI/Widgets/TabSpringLoading.h"

#include <QTimer>

#include <algorithm>
#include <vector>

namespace tavrin::ui {

int TabSpringLoading::selectCount = 0;
std::function<void(QWidget*)> TabSpringLoading::selectHook;

namespace {

// Front first.
std::vector<QPointer<QWidget>>& activationOrder()
{
    static std::vector<QPointer<QWidget>> order;
    return order;
}

} // namespace

TabSpringLoading::TabSpringLoading() = default;

TabSpringLoading::~TabSpringLoading() = default;

void TabSpringLoading::noteActivated(QWidget* window)
{
    auto& order = activationOrder();
    std::erase_if(order, [window](const QPointer<QWidget>& w) { return w.isNull() || w.data() == window; });
    if (window) order.insert(order.begin(), QPointer<QWidget>(window));
}

bool TabSpringLoading::isInBackground(QWidget* window)
{
    if (!window || !window->isVisible()) return false;
    std::vector<QWidget*> sameKind;
    for (const QPointer<QWidget>& candidate : activationOrder())
        if (candidate && candidate->isVisible() &&
            std::string_view(candidate->metaObject()->className()) == window->metaObject()->className())
            sameKind.push_back(candidate.data());
    const auto at = std::find(sameKind.begin(), sameKind.end(), window);
    return at != sameKind.end() && at != sameKind.begin();
}

void TabSpringLoading::select(QWidget* window)
{
    ++selectCount;
    if (selectHook) {
        selectHook(window);
        return;
    }
    if (window) window->raise();
}

void TabSpringLoading::pointerMoved(QPoint, QWidget* window)
{
    hover(isInBackground(window) ? window : nullptr);
}

void TabSpringLoading::hover(QWidget* target)
{
    if (target && target == hovered_.data()) return;
    if (!target) {
        if (hovered_ || timer_) cancel();
        return;
    }
    cancel();
    hovered_ = target;
    timer_ = std::make_unique<QTimer>();
    timer_->setSingleShot(true);
    // The timer dies with this object, so a released switcher never switches.
    QObject::connect(timer_.get(), &QTimer::timeout, [this] {
        QPointer<QWidget> window = hovered_;
        if (!window) return;
        cancel();
        select(window.data());
    });
    timer_->start(hoverDelayMs);
}

void TabSpringLoading::cancel()
{
    if (timer_) {
        timer_->stop();
        // Deleting a timer from its own timeout is safe only later.
        timer_.release()->deleteLater();
    }
    hovered_ = nullptr;
}

void TabSpringLoading::fire()
{
    QPointer<QWidget> window = hovered_;
    if (!window) return;
    cancel();
    select(window.data());
}

} // namespace tavrin::ui
