#pragma once
// The strip under a document window's toolbar that holds the options bar of
// the window's canvas: the active tool's icon, name and option groups. The
// strip keeps what the bar reads of the canvas controller for as long as it
// lives; the bar builds its first tool only when asked (`showCurrentTool`),
// and in stages.
//
// Thread safety: main thread only.
#include "UI/Widgets/ViewMaker.h"

#include <QToolBar>

#include <memory>

namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::ui {

class CanvasController;
class OptionsBarController;
class OptionsBarView;

class OptionsBarStrip : public QToolBar {
    Q_OBJECT
public:
    OptionsBarStrip(CanvasController& canvas, const core::FeatureRegistry& registry, ViewMaker makeView,
                    QWidget* parent = nullptr);
    ~OptionsBarStrip() override;

    OptionsBarView* bar() const { return bar_; }
    /// Ends the bar while the canvas controller still exists (the window's
    /// closing); without it the bar simply stops reading the controller.
    void tearDown();

private:
    std::shared_ptr<OptionsBarController> source_;
    OptionsBarView* bar_ = nullptr;
};

} // namespace tavrin::ui
