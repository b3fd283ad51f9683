#pragma once
// The small controls of the selection option bars: the four-segment mode
// control, a pop-up over a list of values, a check box and a labelled pop-up,
// each bound to one option. Sizes of built controls and resolved titles are
// kept for the whole run, so a bar measures and resolves each only once; the
// warm-up fills both ahead of a bar's first showing.
//
// Thread safety: main thread only.
#include "Core/Support/CoreStrings.h"
#include "Features/Selection/Model/SelectionOptions.h"
#include "Features/Selection/UI/SelectionOptionsViews.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QComboBox>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QToolButton;

namespace tavrin::selection {

/// The control size of every selection bar: small.
inline constexpr int selectionControlSize = 1;

namespace SelectionControlSizes {
std::string modeKey(int controlSize);
std::string popUpKey(int controlSize, const QStringList& titles);
std::string checkboxKey(int controlSize, const QString& title);
std::optional<QSize> cached(const std::string& key);
void store(const std::string& key, QSize size);
/// How many controls were measured in this run.
std::int64_t measurements();
} // namespace SelectionControlSizes

namespace SelectionOptionTitles {
/// The text of `resource`, resolved once per localization key.
QString string(const core::LocalizedString& resource);
/// How many texts were resolved in this run.
std::int64_t resolutions();
} // namespace SelectionOptionTitles

class SelectionModeSegments : public QWidget {
public:
    static constexpr std::array<SelectionModeOption, 4> modes = allSelectionModeOptions;

    SelectionModeSegments(OptionBinding<SelectionModeOption> mode, QWidget* parent = nullptr);
    /// Selects the segment of the bound mode (the first when it is none of them).
    void refresh();
    /// The user chose `segment`; outside 0…3 nothing is written.
    void choose(int segment);
    int selectedSegment() const;
    QToolButton* segment(int index) const { return buttons_[std::size_t(index)]; }
    QSize sizeHint() const override;
    /// Builds and measures the control once per control size.
    static void prepare(int controlSize);

private:
    OptionBinding<SelectionModeOption> binding_;
    QButtonGroup* group_;
    std::array<QToolButton*, 4> buttons_{};
};

class OptionPopUpControl : public QComboBox {
public:
    /// Items with `titles`; `choose` writes the value of an index.
    OptionPopUpControl(const QStringList& titles, std::function<void(int)> chosen, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QStringList titles() const { return titles_; }
    /// Selects the item of the bound value (the first when it is absent).
    std::function<void()> refresh;

private:
    QStringList titles_;
};

/// A pop-up over `values`, each shown with its title.
template <class T>
OptionPopUpControl* makeOptionPopUp(const std::vector<T>& values, std::function<core::LocalizedString(T)> title,
                                    const core::LocalizedString& accessibilityTitle, OptionBinding<T> selection)
{
    QStringList titles;
    for (const T& v : values) titles << SelectionOptionTitles::string(title(v));
    auto* control = new OptionPopUpControl(titles, [values, selection](int index) {
        if (index < 0 || std::size_t(index) >= values.size()) return;
        selection.set(values[std::size_t(index)]);
    });
    control->setAccessibleName(SelectionOptionTitles::string(accessibilityTitle));
    control->refresh = [control, values, selection] {
        const T current = selection.get();
        const auto it = std::find(values.begin(), values.end(), current);
        const int wanted = it == values.end() ? 0 : int(it - values.begin());
        if (control->currentIndex() != wanted) {
            const QSignalBlocker quiet(control);
            control->setCurrentIndex(wanted);
        }
    };
    control->refresh();
    return control;
}

class OptionCheckbox : public QCheckBox {
public:
    OptionCheckbox(const core::LocalizedString& title, OptionBinding<bool> isOn, QWidget* parent = nullptr);
    void refresh();
    QSize sizeHint() const override;

private:
    OptionBinding<bool> binding_;
};

/// A label, 6 points, then the pop-up, which speaks the label as its name.
QWidget* labeledOptionPopUp(const core::LocalizedString& label, QWidget* popUp);

namespace SelectionOptionWarmup {
/// Measures the mode control, each pop-up (by its titles) and each check box
/// at the small size unless a size is kept for it already.
void prepare(const std::vector<std::vector<core::LocalizedString>>& popUps,
             const std::vector<core::LocalizedString>& checkboxes);
} // namespace SelectionOptionWarmup

/// Runs the refresh function a bound control keeps, if any.
void refreshOptionControl(QWidget* control);

} // namespace tavrin::selection
