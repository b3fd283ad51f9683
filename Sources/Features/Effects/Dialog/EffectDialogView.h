#pragma once
// The content of every effect dialog: the effect's editor, the notes on the
// live preview (no preview while a mask is the target, a failed render), and
// a row with the Preview toggle, a busy indicator shown only once a render
// has run for 0.3 s, Cancel (Reset while Alt is held and the button is
// clicked) and OK. While the model reports a problem, the problem's text
// with Cancel and, for a layer that needs rasterizing, Rasterize replace it.
// Escape and Ctrl+. cancel, also with Alt held; Return confirms (or
// rasterizes); closing the dialog's window or its parent window cancels.
//
// The view owns the model; everything it changes goes through the model.
//
// Thread safety: main thread only.
#include "Features/Effects/Dialog/DialogContexts.h"
#include "Features/Effects/Dialog/EffectDialogModel/EffectDialogModel.h"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tavrin::effects {

class EffectDialogView final : public QWidget {
public:
    /// The busy indicator's delay.
    static constexpr std::chrono::milliseconds busyDelay{300};

    EffectDialogView(std::shared_ptr<EffectDialogModelBase> model, QWidget* editor, QWidget* parent = nullptr);
    ~EffectDialogView() override;

    const std::shared_ptr<EffectDialogModelBase>& model() const { return model_; }
    OptionKeyMonitor& option() { return option_; }
    bool showsBusy() const { return showsBusy_; }

    // The controls, for tests and the window.
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* okButton() const { return ok_; }
    QCheckBox* previewToggle() const { return preview_; }
    QPushButton* problemCancelButton() const { return problemCancel_; }
    QPushButton* rasterizeButton() const { return rasterize_; }
    QLabel* problemLabel() const { return problemText_; }
    QWidget* editingLayout() const { return editing_; }
    QWidget* problemLayout() const { return problemPage_; }
    QWidget* busyIndicator() const { return busy_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void renderingChanged();
    void cancelClicked();
    void returnPressed();

    std::shared_ptr<EffectDialogModelBase> model_;
    OptionKeyMonitor option_;
    bool showsBusy_ = false;
    QTimer busyTimer_;
    std::vector<core::Subscription> subscriptions_;

    QWidget* editing_ = nullptr;
    QLabel* maskNote_ = nullptr;
    QLabel* failure_ = nullptr;
    QCheckBox* preview_ = nullptr;
    QWidget* busy_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* ok_ = nullptr;
    QWidget* problemPage_ = nullptr;
    QLabel* problemText_ = nullptr;
    QPushButton* problemCancel_ = nullptr;
    QPushButton* rasterize_ = nullptr;
};

} // namespace tavrin::effects
