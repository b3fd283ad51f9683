#pragma once
// The opacity row of the layers panel's header: a label dragged sideways to
// scrub the opacity (200 points span the whole range), the percent field and
// a button that opens a slider. Every change applies to the target layers; a
// drag of the label or of the slider is shown live and becomes one undo step
// "Layer Opacity", a typed value or a single slider step is its own step.
//
// The control never reads the layer's opacity itself: the percent field
// follows it through a readout that publishes whole-percent changes at most
// every 30 ms, so a live change redraws the field alone, not the header.
//
// A drag whose control goes away before it ends (panel closed, document
// closed) keeps what it shows: its live change is committed as one step.
//
// Thread safety: main thread only.
#include "Core/Support/Observation.h"

#include <QFrame>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QSlider;
class QToolButton;

namespace tavrin::core {
class DocumentSession;
class LayerViewModel;
class PanelContext;
} // namespace tavrin::core

namespace tavrin::ui {
class NumberField;
}

namespace tavrin::layers {

class OpacityScrubber;

/// The shown whole percent of a layer, following its opacity with at most
/// one change every 30 ms and one trailing change after a burst.
class OpacityReadout {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr double interval = 0.03;

    OpacityReadout();
    ~OpacityReadout();

    /// Always a whole number 0…100; 100 while unbound.
    double percent() const { return percent_; }
    /// Called whenever `percent` changes.
    std::function<void()> onChange;

    /// Binds to `layer` (none: unbound) and publishes at once.
    void bind(std::shared_ptr<core::LayerViewModel> layer);
    /// The whole percent shown for a layer's opacity (ties to even); 100 without one.
    static double displayValue(const core::LayerViewModel* layer);

private:
    void changed(std::uint64_t token);
    void publishNow();
    static double now();

    double percent_ = 100;
    std::weak_ptr<core::LayerViewModel> layer_;
    std::uint64_t token_ = 0;
    double lastShown_;
    bool dirty_ = false;
    bool trailingScheduled_ = false;
    core::Subscription watch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// The percent field of the opacity row.
class OpacityValueField : public QWidget {
public:
    OpacityValueField(core::PanelContext& context, std::shared_ptr<core::DocumentSession> document,
                      QWidget* parent = nullptr);
    ~OpacityValueField() override;

    /// Binds the readout when the layer's identity changes.
    void setLayer(std::shared_ptr<core::LayerViewModel> layer);
    /// The value shown: the pending commit, else the readout's percent.
    double shownValue() const;
    const OpacityReadout& readout() const { return readout_; }
    ui::NumberField& field() const { return *field_; }
    /// Applies a typed value to the target layers as one step.
    void commit(double value, double model);

private:
    void render();

    core::PanelContext& context_;
    std::shared_ptr<core::DocumentSession> document_;
    std::shared_ptr<core::LayerViewModel> layer_;
    bool bound_ = false;
    std::optional<double> pending_;
    OpacityReadout readout_;
    ui::NumberField* field_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// The slider that the chevron button opens.
class OpacitySliderPopover : public QFrame {
public:
    OpacitySliderPopover(core::PanelContext& context, std::shared_ptr<core::DocumentSession> document,
                         std::shared_ptr<core::LayerViewModel> layer, QWidget* parent = nullptr);
    ~OpacitySliderPopover() override;

    QSlider* slider() const { return slider_; }
    /// The slider's position in percent.
    double position() const;
    bool isDragging() const { return scrubber_ != nullptr; }
    void dragBegan();
    void dragEnded();
    /// A new slider value in percent.
    void changed(double percent);
    std::function<void()> onClosed;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void showPosition();

    core::PanelContext& context_;
    std::shared_ptr<core::DocumentSession> document_;
    std::shared_ptr<core::LayerViewModel> layer_;
    std::unique_ptr<OpacityScrubber> scrubber_;
    std::optional<double> pending_;
    QSlider* slider_ = nullptr;
    core::Subscription watch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class OpacityControl : public QWidget {
public:
    OpacityControl(core::PanelContext& context, std::shared_ptr<core::DocumentSession> document,
                   QWidget* parent = nullptr);
    ~OpacityControl() override;

    void setLayer(std::shared_ptr<core::LayerViewModel> layer);
    QLabel* label() const { return label_; }
    OpacityValueField& valueField() const { return *value_; }
    QToolButton* sliderButton() const { return sliderButton_; }
    /// The open slider, else none.
    OpacitySliderPopover* popover() const { return popover_; }
    bool isScrubbing() const { return scrubber_ != nullptr; }

    /// A change of the label drag, translation from the press in points;
    /// below 2 points of distance it is not yet a drag.
    void scrubChanged(QPointF translation);
    void scrubEnded();
    /// Opens or closes the slider.
    void toggleSlider();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void evaluate();

    core::PanelContext& context_;
    std::shared_ptr<core::DocumentSession> document_;
    std::shared_ptr<core::LayerViewModel> layer_;
    std::unique_ptr<OpacityScrubber> scrubber_;
    std::optional<QPointF> pressAt_;
    QLabel* label_ = nullptr;
    OpacityValueField* value_ = nullptr;
    QToolButton* sliderButton_ = nullptr;
    OpacitySliderPopover* popover_ = nullptr;
};

} // namespace tavrin::layers
