#pragma once
// The quick mask button of the tool palette and the small model it talks to.
// The button knows neither documents nor commands: the window's controller
// fills the control (mode, enabled, the two actions) and mirrors the
// document's quick mask state into it. A click runs the toggle, a double
// click the options; the button never changes the mode itself.
//
// Thread safety: main thread only.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tavrin::ui {

class QuickMaskControl : public QObject {
    Q_OBJECT
public:
    explicit QuickMaskControl(QObject* parent = nullptr);

    bool isActive() const { return isActive_; }
    /// Announced only when the value differs.
    void setActive(bool active);
    bool isEnabled() const { return isEnabled_; }
    void setEnabled(bool enabled);
    const std::function<void()>& onToggle() const { return onToggle_; }
    /// Always announced.
    void setOnToggle(std::function<void()> action);
    const std::function<void()>& onOpenOptions() const { return onOpenOptions_; }
    void setOnOpenOptions(std::function<void()> action);

Q_SIGNALS:
    void changed();

private:
    bool isActive_ = false;
    bool isEnabled_ = false;
    std::function<void()> onToggle_;
    std::function<void()> onOpenOptions_;
};

class QuickMaskButton : public QWidget {
    Q_OBJECT
public:
    explicit QuickMaskButton(QuickMaskControl& control, QWidget* parent = nullptr);

    /// "Edit in Quick Mask Mode (Q)" or, while active, "Edit in Standard Mode (Q)".
    QString label() const;
    /// The symbol name shown now.
    QString symbolName() const;
    /// The symbol's colour now (dimmed while disabled).
    QColor symbolColor() const;
    /// The accessibility action for the options: what a double click does.
    void openOptions();
    /// The accessibility press: what a single click does, at once.
    void press();
    /// The mode as assistive technology reads it ("ui.quickMask.value.on" / ".off").
    QString accessibilityValue() const;
    /// The name of the accessibility action that opens the options.
    static QString optionsActionName();
    /// How many times the button was drawn again for a change of the control.
    int refreshCount() const { return refreshCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void refresh();

    QPointer<QuickMaskControl> control_;
    QTimer singleClick_;
    int refreshCount_ = 0;
};

} // namespace tavrin::ui
