#pragma once
// The special widgets of the paint option bars, sheets and pickers: the brush
// tip button with its size-and-hardness pop-over, the bucket's fill source
// button, the icons of the gradient shapes, the logarithmic size field, the
// percent field, the blend-mode picker with the one grouping of the painting
// blend modes, and how sizes and percentages are written.
//
// Thread safety: main thread only.
#include "Features/Paint/Model/FillToolOptions.h"
#include "Features/Paint/UI/OptionBarView.h"

#include <QIcon>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPainter;
class QSlider;

namespace tavrin::ui {
class NumberField;
}

namespace tavrin::paint {

namespace PaintFormat {
/// The size rounded half away from zero, in the locale's digits with its
/// grouping, a no-break space and "px".
QString pixels(double size);
/// The fraction as a whole percentage the way the locale writes it.
QString percent(double fraction);
} // namespace PaintFormat

namespace BlendModeGroups {
/// The painting blend modes in runs of equal kind: normal | darken … |
/// lighten … | contrast … | difference | hue, saturation, color, luminosity.
const std::vector<std::vector<core::LayerBlendMode>>& groups();
/// The groups with every mode's title, localized now.
std::vector<std::vector<MenuItem<core::LayerBlendMode>>> titled();
/// The kind of a mode: 0 normal, 1 darken, 2 lighten, 3 contrast, 4 difference, 5 component.
int category(core::LayerBlendMode mode);
} // namespace BlendModeGroups

namespace GradientIcons {
/// The 18 × 14 icon of a shape, made once per shape and kept.
QIcon image(GradientKind kind);
/// Draws the shape's picture in grey into the rectangle (y up, as angles turn).
void draw(GradientKind kind, QPainter& painter, const QRectF& rect);
/// The icon's picture as an image, for tests and the cache.
QImage picture(GradientKind kind, qreal devicePixelRatio);
} // namespace GradientIcons

/// "Size": a slider over the logarithm of the brush size and a pixel field.
class LogSizeField : public QWidget {
public:
    static constexpr double maxSize = 5000;
    static constexpr double sliderMaximum = 8.517193191416238;  // ln 5000

    LogSizeField(std::function<double()> get, std::function<void(double)> set, QWidget* parent = nullptr);

    /// ln of the size, a size of at most 1 reading as 1.
    static double sliderValue(double size);
    /// The size the slider at `v` stores: e^v rounded, within 1 … 5000.
    static double sizeFromSlider(double v);
    /// The size a typed number stores: rounded, within 1 … 5000.
    static double sizeFromField(double v);

    QSlider* slider() const { return slider_; }
    ui::NumberField* field() const { return field_; }
    /// The slider's position as the logarithm.
    double sliderPosition() const;
    /// Moves the slider as a drag would.
    void moveSlider(double v);
    /// Shows the current size.
    void refresh();

private:
    std::function<double()> get_;
    std::function<void(double)> set_;
    QSlider* slider_ = nullptr;
    ui::NumberField* field_ = nullptr;
    bool exactStep_ = false;
};

/// A slider and a percent field over a fraction 0 … 1 edited as whole percent.
class PercentField : public QWidget {
public:
    PercentField(const QString& title, const std::optional<QString>& accessibilityTitle,
                 std::function<double()> get, std::function<void(double)> set, std::optional<int> sliderWidth,
                 int fieldWidth, bool showsTitle, std::optional<int> titleWidth, QWidget* parent = nullptr);

    /// round(value × 100).
    static double percentView(double value);
    /// The fraction a percentage stores: whole percent within 0 … 100.
    static double fromPercent(double percent);
    /// One hundredth up or down, within 0 … 1.
    static double accessibilityStep(double value, bool increment);

    QSlider* slider() const { return slider_; }
    ui::NumberField* field() const { return field_; }
    void refresh();

private:
    std::function<double()> get_;
    std::function<void(double)> set_;
    QSlider* slider_ = nullptr;
    ui::NumberField* field_ = nullptr;
};

/// The tip button's pop-over: the size field and, when asked, Hardness.
class BrushTipPopover : public QWidget {
public:
    BrushTipPopover(ToolOptionsStore<StrokeOptions>& store, bool showsHardness, QWidget* parent = nullptr);
    LogSizeField* sizeField() const { return size_; }
    PercentField* hardnessField() const { return hardness_; }

private:
    LogSizeField* size_ = nullptr;
    PercentField* hardness_ = nullptr;
    core::Subscription subscription_;
};

namespace BrushTipButton {
/// Adds the tip button showing the size; a click opens the tip pop-over.
/// `hardness`: the tool offers hardness; `brushLike`: whether the options
/// are brush-like now; `library` and `onImport` are for the brush picker.
QToolButton* add(OptionBarView<StrokeOptions>& bar, bool hardness, std::function<bool(const StrokeOptions&)> brushLike,
                 bool library, std::function<void()> onImport);
/// The pop-over the button opens for these options now.
BrushTipPopover* popover(OptionBarView<StrokeOptions>& bar, bool hardness,
                         const std::function<bool(const StrokeOptions&)>& brushLike);
} // namespace BrushTipButton

namespace PatternFillButton {
/// Adds the bucket's fill source button; a click opens the bucket's pattern pop-over.
QToolButton* add(OptionBarView<BucketOptions>& bar);
/// "Foreground Color", the pattern's name, or "Pattern missing".
QString title(const BucketOptions& options);
} // namespace PatternFillButton

/// "Mode" and the painting blend modes in their groups.
class BlendModePicker : public QWidget {
public:
    BlendModePicker(std::function<core::LayerBlendMode()> get, std::function<void(core::LayerBlendMode)> set,
                    QWidget* parent = nullptr);
    QComboBox* box() const { return box_; }
    void refresh();
    /// Fills a pop-up with the groups, a separator before every group but the first.
    static void fillItems(QComboBox& box);

private:
    std::function<core::LayerBlendMode()> get_;
    std::function<void(core::LayerBlendMode)> set_;
    QComboBox* box_ = nullptr;
};

} // namespace tavrin::paint
