#pragma once
// A widget that hosts one content widget (a tool's option group, a panel) as
// its root view. Emptying it takes the content apart.
//
// Thread safety: main thread only.
#include <QPointer>
#include <QWidget>

namespace tavrin::ui {

class HostingView : public QWidget {
    Q_OBJECT
public:
    explicit HostingView(QWidget* rootView = nullptr, QWidget* parent = nullptr);

    QWidget* rootView() const { return root_; }
    /// Replaces the root view; the old one is deleted. Null leaves the view empty.
    void setRootView(QWidget* rootView);

private:
    QPointer<QWidget> root_;
};

} // namespace tavrin::ui
