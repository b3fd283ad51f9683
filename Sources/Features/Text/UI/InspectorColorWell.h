#pragma once
// A colour swatch of the inspectors: shows a colour (or a dash for none),
// opens the colour dialog when pressed, and hands every colour picked there
// on while the dialog stays open, so the layer follows the dialog live.
//
// Thread safety: main thread only.
#include "Core/Color/Color.h"

#include <QToolButton>

#include <functional>
#include <optional>

namespace tavrin::text {

class InspectorColorWell : public QToolButton {
    Q_OBJECT
public:
    InspectorColorWell(const QString& accessibleTitle, bool withOpacity,
                       std::function<void(const core::RGBAColor&)> onPick, QWidget* parent = nullptr);

    void setColor(const std::optional<core::RGBAColor>& color);
    const std::optional<core::RGBAColor>& color() const { return color_; }
    /// What picking `color` in the dialog does.
    void pick(const core::RGBAColor& color);

private:
    void openDialog();

    bool withOpacity_;
    std::function<void(const core::RGBAColor&)> onPick_;
    std::optional<core::RGBAColor> color_;
};

} // namespace tavrin::text
