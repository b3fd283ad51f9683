#pragma once
// A command context that shows the selection sheets the way a document
// window does (inside a window-modal dialog opened with `open()`), and the
// helpers the sheet tests share.
#include "Core/Editing/SessionTestSupport.h"
#include "Features/Selection/UI/SelectionSheet.h"

#include "SelectionRig.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

#include <any>
#include <functional>
#include <memory>

namespace tavrin::selection::testing {

using core::tests::spinFor;
using core::tests::spinUntil;

/// Shows each sheet in a dialog of its own and keeps the last one.
class ShowingSheetContext : public SelectionCommandContext {
public:
    using SelectionCommandContext::SelectionCommandContext;
    ~ShowingSheetContext() override
    {
        if (dialog) delete dialog.data();
    }

    void presentSheet(const core::ViewRequest& view) override
    {
        ++presented;
        const auto* build = std::any_cast<std::function<QWidget*()>>(&view.state);
        if (!build || !*build) return;
        auto* sheet = new QDialog();
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(sheet);
        content = (*build)();
        layout->addWidget(content);
        dialog = sheet;
        sheet->open();
    }

    template <class Sheet>
    Sheet* sheet() const
    {
        return dialog ? qobject_cast<QDialog*>(dialog.data()) ? dynamic_cast<Sheet*>(content.data()) : nullptr : nullptr;
    }

    int presented = 0;
    QPointer<QDialog> dialog;
    QPointer<QWidget> content;
};

/// The rig with a context that shows its sheets.
struct ShowingRig : SelectionRig {
    ShowingSheetContext showing{registry, settings};
    explicit ShowingRig(core::PixelSize size = {200, 100}) : SelectionRig(size) { showing.session = session.get(); }

    /// Starts the command in the showing context; it runs while the test spins.
    core::TaskHandle start(const std::string& id)
    {
        return core::startOnMain(registry.perform(id, showing));
    }
};

/// Sets a locale for one test and restores the previous one.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) : previous_(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

/// A key press of `key` delivered to `target`, as the keyboard would.
inline void pressSheetKey(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

} // namespace tavrin::selection::testing
