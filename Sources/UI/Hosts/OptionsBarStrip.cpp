#include "UI/Hosts/OptionsBarStrip.h"

#include "UI/Hosts/CanvasOptionsSource.h"
#include "UI/Widgets/OptionsBar.h"

namespace tavrin::ui {

OptionsBarStrip::OptionsBarStrip(CanvasController& canvas, const core::FeatureRegistry& registry, ViewMaker makeView,
                                 QWidget* parent)
    : QToolBar(parent), source_(std::make_shared<CanvasOptionsSource>(canvas))
{
    setObjectName(QStringLiteral("qv.options"));
    setMovable(false);
    setFloatable(false);
    bar_ = new OptionsBarView(source_, registry, std::move(makeView), true, this);
    bar_->stagesFirstBuild = true;
    bar_->resize(800, OptionsBarView::barHeight);
    bar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    addWidget(bar_);
}

OptionsBarStrip::~OptionsBarStrip()
{
    // The canvas controller may be gone by now: the bar must not reach it.
    source_.reset();
}

void OptionsBarStrip::tearDown()
{
    if (bar_) bar_->tearDown();
    source_.reset();
}

} // namespace tavrin::ui
