#include "UI/Widgets/HostingView.h"

#include <QVBoxLayout>

namespace tavrin::ui {

HostingView::HostingView(QWidget* rootView, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setRootView(rootView);
}

void HostingView::setRootView(QWidget* rootView)
{
    delete root_;
    root_ = rootView;
    if (root_) {
        root_->setParent(this);
        layout()->addWidget(root_);
        root_->show();
    }
    updateGeometry();
}

} // namespace tavrin::ui
