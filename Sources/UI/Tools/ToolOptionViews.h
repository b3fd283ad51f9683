#pragma once
// The option bars of the UI library's own tools: Actual Size and Fit buttons
// for the hand and zoom tools, and a size slider for the reference brush.
// A tool names its bar by a view request; `makeOptionsView` builds the
// widget of such a request for whoever hosts option bars.
//
// Thread safety: main thread only.
#include "Core/Extensibility/ViewRequest.h"

#include <QWidget>

class QLabel;
class QSlider;

namespace tavrin::core {
class ViewportModel;
}

namespace tavrin::ui {

class ReferenceBrushTool;

namespace ToolOptionViews {
inline constexpr const char* zoomButtonsID = "core.zoomButtons";
inline constexpr const char* referenceBrushID = "core.referenceBrush.options";

/// The request for the zoom buttons of a canvas's viewport.
core::ViewRequest zoomButtons(core::ViewportModel& viewport);
/// The request for the size row of a reference brush.
core::ViewRequest referenceBrush(ReferenceBrushTool& tool);
/// The widget of one of the two requests above; null for any other request.
QWidget* make(const core::ViewRequest& request);
} // namespace ToolOptionViews

/// Actual Size sets zoom 1 about the view's centre; Fit fits the canvas in the view.
class ZoomButtons : public QWidget {
    Q_OBJECT
public:
    explicit ZoomButtons(core::ViewportModel& viewport, QWidget* parent = nullptr);
};

/// "Brush Size", a slider over 1…500 and the size in pixels; the slider sets
/// the tool's diameter. The row takes the tool's diameter when it is shown.
class ReferenceBrushOptions : public QWidget {
    Q_OBJECT
public:
    explicit ReferenceBrushOptions(ReferenceBrushTool& tool, QWidget* parent = nullptr);

    QSlider* slider() const { return slider_; }
    /// "30 px": the size cut to a whole number.
    QString valueText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setSize(double size);

    ReferenceBrushTool& tool_;
    double size_ = 30;
    QSlider* slider_ = nullptr;
    QLabel* value_ = nullptr;
};

} // namespace tavrin::ui
