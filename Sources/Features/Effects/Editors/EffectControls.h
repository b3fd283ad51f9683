#pragma once
// The two small controls most effect editors share besides sliders:
// - EffectColorWell edits one colour of the record in the document's colour
//   profile: the colour dialog shows the stored numbers in that profile, and
//   a picked colour is stored as that profile's numbers, always opaque;
// - EffectPicker chooses one value out of a fixed list as a pop-up menu with
//   a title; a stored value that names no item shows the caller's fallback
//   (or no item at all) and stays stored until the user chooses.
//
// Thread safety: main thread only.
#include "Core/Color/Color.h"
#include "Core/Color/ColorSpace.h"
#include "UI/Widgets/DocumentColors.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QColorDialog;
class QComboBox;
class QLabel;
class QToolButton;

namespace tavrin::effects {

class EffectColorWell final : public QWidget {
    Q_OBJECT
public:
    EffectColorWell(const QString& title, ui::DocumentColors::ColorBinding color, core::ColorProfile profile,
                    QWidget* parent = nullptr);

    const core::ColorProfile& profile() const { return profile_; }
    QToolButton* well() const { return well_; }
    /// The colour dialog, once the well has opened it.
    QColorDialog* dialog() const { return dialog_; }

    /// The user picked `color` (of any colour space).
    void pick(const core::SpaceColor& color);
    /// The user picked a screen colour in the colour dialog.
    void pick(const QColor& color);
    /// Opens the colour dialog on the stored colour.
    void openDialog();
    /// Shows the stored colour again.
    void refresh();

private:
    QString title_;
    ui::DocumentColors::ColorBinding color_;
    core::ColorProfile profile_;
    QToolButton* well_ = nullptr;
    QPointer<QColorDialog> dialog_;
    bool showing_ = false;
};

class EffectPicker final : public QWidget {
    Q_OBJECT
public:
    /// `selected` gives the index of the item to show (none for no item);
    /// choosing item i calls `choose(i)`.
    EffectPicker(const QString& title, QStringList items, std::function<std::optional<int>()> selected,
                 std::function<void(int)> choose, QWidget* parent = nullptr);

    QComboBox* menu() const { return menu_; }
    QString title() const { return title_; }
    /// The text of the item shown; empty when none is.
    QString currentText() const;
    /// As if the user chose item `index`.
    void choose(int index);
    void refresh();

private:
    QString title_;
    QComboBox* menu_ = nullptr;
    std::function<std::optional<int>()> selected_;
    std::function<void(int)> choose_;
};

/// A picker over `values`: `read` gives the value to show (none for no item),
/// `write` stores a chosen value.
template <class T>
EffectPicker* makePicker(const QString& title, const std::vector<T>& values, const std::function<QString(T)>& label,
                         std::function<std::optional<T>()> read, std::function<void(T)> write)
{
    QStringList items;
    for (const T& value : values) items << label(value);
    auto selected = [values, read = std::move(read)]() -> std::optional<int> {
        const std::optional<T> shown = read();
        for (std::size_t i = 0; shown && i < values.size(); ++i)
            if (values[i] == *shown) return int(i);
        return std::nullopt;
    };
    auto choose = [values, write = std::move(write)](int index) {
        if (index >= 0 && std::size_t(index) < values.size()) write(values[std::size_t(index)]);
    };
    return new EffectPicker(title, items, std::move(selected), std::move(choose));
}

} // namespace tavrin::effects
