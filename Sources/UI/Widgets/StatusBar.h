#pragma once
// The one-line strip under a document window's canvas: an editable zoom
// percentage, the document's size and resolution, the pointer position, the
// bit depth and, at the trailing edge, the running tasks of the application
// and the tile memory in use.
//
// The bar reads the window's viewport, document and the application's cursor
// through `StatusBarModels`; whoever owns those models calls `refresh()` when
// one of them changed and `zoomChanged()` when the zoom did. The job centre
// it observes itself.
//
// Thread safety: main thread only.
#include "Core/Model/CanvasInfo.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Observation.h"

#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;

namespace tavrin::core {
class JobCenter;
}

namespace tavrin::ui {

/// What the status bar reads of the models of its window.
class StatusBarModels {
public:
    virtual ~StatusBarModels() = default;
    /// The canvas's zoom factor (device pixels per document pixel).
    virtual double zoom() const = 0;
    /// Sets the zoom about the view's centre; the viewport clamps it to 0.01…32.
    virtual void setZoom(double factor) = 0;
    /// The document's canvas: size and resolution.
    virtual core::CanvasInfo canvas() const = 0;
    /// The pointer in document coordinates; none while it is off the canvas.
    virtual std::optional<core::PointF> documentLocation() const = 0;
};

class StatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 22;

    StatusBar(StatusBarModels& models, core::JobCenter& jobs, QWidget* parent = nullptr);

    /// "150 %": the factor × 100 in the current locale, 0 to 2 fraction digits, grouped.
    static QString format(double zoom);

    /// The models changed: every item but the zoom field is read again.
    void refresh();
    /// The zoom changed, whatever changed it: the field shows it.
    void zoomChanged();

    QLineEdit* zoomField() const { return zoomField_; }
    QString sizeText() const;
    /// Empty while there is no pointer location.
    QString pointerText() const;
    bool pointerShown() const;
    /// Empty while no job is active.
    QString jobsText() const;
    bool jobsShown() const;
    QString memoryText() const;

    /// Run after Return or Escape in the zoom field: the window gives the
    /// keyboard back to its canvas.
    std::function<void()> onEditingDone;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyZoom();

    StatusBarModels& models_;
    core::JobCenter& jobs_;
    core::Subscription jobsObserver_;
    QLineEdit* zoomField_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* pointer_ = nullptr;
    QLabel* bitDepth_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QLabel* jobsLabel_ = nullptr;
    QLabel* memory_ = nullptr;
};

} // namespace tavrin::ui
