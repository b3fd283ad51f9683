#pragma once
// The sheet of the New Guide command: the guide's orientation and its
// position, typed in the user's ruler unit and answered in document pixels.
// The caller waits for the answer; Cancel, Escape or the sheet going away
// in any other way answer none.
//
// Also the pair that lets a sheet's own buttons close the sheet: a finder
// widget behind the content that notes the window showing it.
//
// Thread safety: main thread only.
// The meta-object compiler cannot read the coroutine and concept headers
// behind these; it needs none of them for the widgets below.
#ifndef Q_MOC_RUN
#include "UI/Widgets/SheetReply.h"
#include "Core/Model/CanvasInfo.h"
#include "Core/Model/Guides.h"
#include "Core/Model/RulerUnit.h"
#include "Core/Support/Task.h"
#endif

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QPushButton;
class QRadioButton;

namespace tavrin::core {
class CommandContext;
}

namespace tavrin::ui {
class NumberField;
}

namespace tavrin::app {

/// The answer of the sheet: a horizontal guide's y or a vertical guide's x, in pixels.
struct NewGuideSpec {
    core::GuideAxis axis = core::GuideAxis::horizontal;
    double position = 0;
    bool operator==(const NewGuideSpec&) const = default;
};

using GuideDialogReply = ui::SheetReply<NewGuideSpec>;

/// The window that shows a sheet, held weakly; empty until the finder found it.
struct GuideWindowRef {
    QPointer<QWidget> window;
};

/// An empty widget that stores the window it sits in into its ref, on the
/// turn after it is made and after each time it is shown (the window is
/// known only once the sheet is in one).
class GuideWindowFinder : public QWidget {
    Q_OBJECT
public:
    GuideWindowFinder(std::shared_ptr<GuideWindowRef> ref, QWidget* parent);

    /// Closes the window found, if any. Nothing when none was found.
    static void closeWindow(const GuideWindowRef& ref);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void storeLater();

    std::shared_ptr<GuideWindowRef> ref_;
};

class NewGuideSheet : public QWidget {
    Q_OBJECT
public:
    NewGuideSheet(std::shared_ptr<GuideDialogReply> reply, core::RulerUnit unit, core::CanvasInfo canvas,
                  QWidget* parent = nullptr);
    /// Answers none when nothing was answered yet.
    ~NewGuideSheet() override;

    /// The largest position the field takes, in the unit: 100,000 pixels
    /// converted along the axis's extent, at least 1.
    static double limit(core::RulerUnit unit, const core::CanvasInfo& canvas, core::GuideAxis axis);
    /// A position typed in the unit, in pixels.
    static double pixels(core::RulerUnit unit, const core::CanvasInfo& canvas, core::GuideAxis axis, double value);

    core::GuideAxis axis() const { return axis_; }
    void setAxis(core::GuideAxis axis);
    /// The position in the unit.
    double position() const { return position_; }
    ui::NumberField* positionField() const { return field_; }
    QRadioButton* axisButton(core::GuideAxis axis) const;
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    const GuideWindowRef& host() const { return *host_; }

    /// OK: answers the guide in pixels, then closes the sheet.
    void confirm();
    /// Cancel: answers none, then closes the sheet.
    void cancel();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void makeField();

    std::shared_ptr<GuideDialogReply> reply_;
    core::RulerUnit unit_;
    core::CanvasInfo canvas_;
    core::GuideAxis axis_ = core::GuideAxis::horizontal;
    double position_ = 0;
    std::shared_ptr<GuideWindowRef> host_ = std::make_shared<GuideWindowRef>();
    QHBoxLayout* positionRow_ = nullptr;
    ui::NumberField* field_ = nullptr;
    QRadioButton* horizontal_ = nullptr;
    QRadioButton* vertical_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

namespace NewGuideDialog {

/// Shows the sheet through the context and waits for the answer; none when
/// cancelled or dismissed. Never throws.
core::Task<std::optional<NewGuideSpec>> ask(core::CommandContext& context, core::RulerUnit unit,
                                            core::CanvasInfo canvas);

} // namespace NewGuideDialog

} // namespace tavrin::app
