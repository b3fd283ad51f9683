#pragma once
// The options bar of the rectangle, ellipse and line tools: where fill, stroke
// and line colours come from, the stroke width, the corner radius, the line
// weight, anti-aliasing and a reset. It comes as one row (the tool's options
// view) and cut into option groups that the window's options bar lays out and
// thins out by priority. Every group's controls sit in a paced group.
//
// The bar edits the shared options object only; the options reach the
// settings store when a shape is created.
//
// Thread safety: main thread only.
#include "Features/Text/Model/ShapeLayerModel.h"
#include "Features/Text/Tools/ShapeToolOptions.h"

#include "Core/Extensibility/ToolProtocols.h"

#include <QComboBox>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QToolButton;

namespace tavrin::ui {
class NumberField;
}

namespace tavrin::text {

class PacedGroup;

/// The view request whose state is the function that makes the widget; the
/// program builds such requests by calling that function.
core::ViewRequest widgetRequest(std::function<QWidget*()> make);

/// A two-way binding of a colour source.
struct ColorSourceBinding {
    std::function<ShapeToolOptions::ColorSource()> get;
    std::function<void(ShapeToolOptions::ColorSource)> set;
};

/// A pop-up of colour sources; each item carries its source's raw value.
class ColorSourcePopUpButton : public QComboBox {
    Q_OBJECT
public:
    ColorSourcePopUpButton(ColorSourceBinding selection, bool includeNone, QString accessibilityTitle,
                           QWidget* parent = nullptr);

    /// "Foreground Color", "Background Color", "None".
    static QString title(ShapeToolOptions::ColorSource source);
    /// Shows the bound source (nothing changes when no item carries it).
    void refresh();
    /// The pop-up's action for the item at `index`: an item whose raw value is
    /// not a colour source changes nothing.
    void selected(int index);

    std::function<void(ShapeToolOptions::ColorSource)> onSelect;

private:
    ColorSourceBinding selection_;
    QString accessibilityTitle_;
};

/// The title and the pop-up, spacing 4.
class ColorSourcePopUp : public QWidget {
    Q_OBJECT
public:
    ColorSourcePopUp(const QString& title, ColorSourceBinding selection, bool includeNone, QWidget* parent = nullptr);
    ColorSourcePopUpButton* button() const { return button_; }

private:
    ColorSourcePopUpButton* button_ = nullptr;
};

/// One group view: its controls in a paced group, following the options.
class ShapeOptionsGroupView : public QWidget {
    Q_OBJECT
public:
    enum class Kind : std::uint8_t { fill, stroke, corner, lineColor, lineWeight, misc };

    ShapeOptionsGroupView(Kind kind, std::shared_ptr<ShapeToolOptions> options, QWidget* parent = nullptr);
    ~ShapeOptionsGroupView() override;

    Kind kind() const { return kind_; }
    PacedGroup* pacedGroup() const { return paced_; }
    /// The controls, once built (null before and when the group has none of that kind).
    ColorSourcePopUp* popUp() const { return popUp_; }
    ui::NumberField* numberField() const { return field_; }
    QCheckBox* antiAliasBox() const { return antiAlias_; }
    QToolButton* resetButton() const { return reset_; }

private:
    std::vector<QWidget*> build();
    void follow();

    Kind kind_;
    std::shared_ptr<ShapeToolOptions> options_;
    PacedGroup* paced_ = nullptr;
    ColorSourcePopUp* popUp_ = nullptr;
    ui::NumberField* field_ = nullptr;
    QCheckBox* antiAlias_ = nullptr;
    QToolButton* reset_ = nullptr;
    std::vector<core::Subscription> subscriptions_;
};

namespace ShapeOptionsBar {
/// The group views of a kind, in bar order.
std::vector<ShapeOptionsGroupView::Kind> groupKinds(ShapeLayerModel::Kind kind);
/// The groups with their identifiers and priorities, each view a widget request.
std::vector<core::ToolOptionsGroup> groups(ShapeLayerModel::Kind kind, std::shared_ptr<ShapeToolOptions> options);
/// The whole bar as one row (spacing 10).
QWidget* make(ShapeLayerModel::Kind kind, std::shared_ptr<ShapeToolOptions> options);
core::ViewRequest request(ShapeLayerModel::Kind kind, std::shared_ptr<ShapeToolOptions> options);
} // namespace ShapeOptionsBar

} // namespace tavrin::text
