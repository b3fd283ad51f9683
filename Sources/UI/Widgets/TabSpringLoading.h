#pragma once
// Switches document windows while the user drags a layer over them: when the
// drag rests for 0.55 s over a document window that lies behind another one,
// that window comes to the front (without taking the keyboard), so a layer
// can be carried from one open document to another without dropping first.
//
// Windows on this desktop have no tab bar of their own, so there is never a
// tab under the pointer; only the background test applies. Which window lies
// in front is the order in which windows were last activated.
//
// Thread safety: main thread only.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QTimer;

namespace tavrin::ui {

class TabSpringLoading {
public:
    /// The resting time before a switch.
    static constexpr int hoverDelayMs = 550;
    /// Raised by one on every switch.
    static int selectCount;
    /// When set, a switch hands the window to it instead of switching.
    static std::function<void(QWidget*)> selectHook;

    TabSpringLoading();
    ~TabSpringLoading();
    TabSpringLoading(const TabSpringLoading&) = delete;
    TabSpringLoading& operator=(const TabSpringLoading&) = delete;

    /// The drag moved to `screenPoint` over `window`.
    void pointerMoved(QPoint screenPoint, QWidget* window);
    /// Drops the pending switch.
    void cancel();
    /// Performs the pending switch now, if there is one.
    void fire();
    QWidget* pendingWindow() const { return hovered_.data(); }

    /// Records that the window became active (it is now the front one).
    static void noteActivated(QWidget* window);
    /// Whether a visible window lies behind another visible window of its own kind.
    static bool isInBackground(QWidget* window);
    /// Brings the window to the front without activating it.
    static void select(QWidget* window);

private:
    void hover(QWidget* target);

    QPointer<QWidget> hovered_;
    std::unique_ptr<QTimer> timer_;
};

} // namespace tavrin::ui
