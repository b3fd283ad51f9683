#pragma once
// The Fill… and Stroke… sheets of the Edit menu: what to paint with (a
// colour, a library pattern, black, 50 % grey or white), a blend mode and an
// opacity, and for the stroke its width and where it lies on the selection
// edge. OK remembers the choice, closes the sheet, then fills or strokes;
// Cancel changes nothing.
//
// Thread safety: main thread only.
#include "Core/Support/CoreStrings.h"
#include "Features/Paint/Commands/FillCommands.h"
#include "Features/Paint/Model/FillDialogOptions.h"

#include <QWidget>

#include <optional>

class QButtonGroup;
class QComboBox;
class QPushButton;
class QSlider;

namespace tavrin::core {
class ColorState;
class CommandContext;
} // namespace tavrin::core

namespace tavrin::ui {
class NumberField;
}

namespace tavrin::paint {

class PatternCatalog;
class PatternPicker;

namespace FillSheets {

/// What a content choice paints with, and the pattern reference a recorded
/// step keeps (none for colours).
struct ResolvedPaint {
    FillPaint paint;
    std::optional<RecordedPattern> recorded;
};

/// The paint of a content choice at this moment; none when the choice is a
/// pattern that is not (or no longer) in the library or cannot be read.
std::optional<ResolvedPaint> resolvePaint(FillContent content, const core::RGBAColor& customColor,
                                          const std::optional<PatternSelection>& pattern, double patternScale,
                                          const core::ColorState& colors, const PatternCatalog& patterns);

/// A typed opacity in percent as the stored fraction: whole percent, 0 … 1.
double opacityFromPercent(double percent);
/// A typed pattern scale in percent as the stored factor: 0.01 … 10.
double scaleFromPercent(double percent);

/// The two sheets as the commands present them.
void presentFill(core::CommandContext& context);
void presentStroke(core::CommandContext& context);

} // namespace FillSheets

/// The rows the two sheets share: contents, colour well, pattern, scale, mode, opacity.
class PaintSheetBase : public QWidget {
public:
    QComboBox* contentBox() const { return content_; }
    QWidget* colorRow() const { return colorRow_; }
    PatternPicker* patternRow() const { return patternRow_; }
    QWidget* scaleRow() const { return scaleRow_; }
    QComboBox* modeBox() const { return mode_; }
    ui::NumberField* opacityField() const { return opacityField_; }
    QSlider* opacitySlider() const { return opacitySlider_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    /// OK, as the button and Return do; nothing while OK is dimmed.
    void accept();
    /// Cancel, as the button and Escape do.
    void cancel();

protected:
    PaintSheetBase(core::CommandContext& context, PatternCatalog& patterns, QWidget* parent);
    /// Adds the shared rows to `form` and the buttons under it; call once from the subclass.
    void buildShared(const QString& heading, QWidget* leadingRows, const core::LocalizedString& contentLabel,
                     const core::LocalizedString& opacityA11y);
    void refreshShared();
    void closeSheet();

    /// The edited shared values, held by the subclass's options.
    virtual FillContent& content() = 0;
    virtual core::RGBAColor& customColor() = 0;
    virtual std::optional<PatternSelection>& pattern() = 0;
    virtual double scale() const = 0;
    virtual void setScale(double scale) = 0;
    virtual core::LayerBlendMode& mode() = 0;
    virtual double& opacity() = 0;
    /// Saves the options, closes and starts the work with the resolved paint.
    virtual void apply() = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    core::CommandContext& context_;
    PatternCatalog& patterns_;

private:
    QComboBox* content_ = nullptr;
    QWidget* colorRow_ = nullptr;
    QPushButton* colorWell_ = nullptr;
    PatternPicker* patternRow_ = nullptr;
    QWidget* scaleRow_ = nullptr;
    ui::NumberField* scaleField_ = nullptr;
    QComboBox* mode_ = nullptr;
    ui::NumberField* opacityField_ = nullptr;
    QSlider* opacitySlider_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool closing_ = false;
};

class FillDialog : public PaintSheetBase {
public:
    FillDialog(core::CommandContext& context, FillDialogOptions options, PatternCatalog& patterns,
               QWidget* parent = nullptr);
    const FillDialogOptions& options() const { return options_; }

protected:
    FillContent& content() override { return options_.content; }
    core::RGBAColor& customColor() override { return options_.customColor; }
    std::optional<PatternSelection>& pattern() override { return options_.pattern; }
    double scale() const override { return options_.patternScale; }
    void setScale(double scale) override { options_.patternScale = scale; }
    core::LayerBlendMode& mode() override { return options_.mode; }
    double& opacity() override { return options_.opacity; }
    void apply() override;

private:
    FillDialogOptions options_;
};

class StrokeDialog : public PaintSheetBase {
public:
    StrokeDialog(core::CommandContext& context, StrokeDialogOptions options, PatternCatalog& patterns,
                 QWidget* parent = nullptr);
    const StrokeDialogOptions& options() const { return options_; }
    ui::NumberField* widthField() const { return width_; }
    QButtonGroup* locationGroup() const { return location_; }

protected:
    FillContent& content() override { return options_.content; }
    core::RGBAColor& customColor() override { return options_.customColor; }
    std::optional<PatternSelection>& pattern() override { return options_.pattern; }
    double scale() const override { return options_.patternScale.value_or(1.0); }
    void setScale(double scale) override { options_.patternScale = scale; }
    core::LayerBlendMode& mode() override { return options_.mode; }
    double& opacity() override { return options_.opacity; }
    void apply() override;
    void showEvent(QShowEvent* event) override;

private:
    StrokeDialogOptions options_;
    ui::NumberField* width_ = nullptr;
    QButtonGroup* location_ = nullptr;
};

} // namespace tavrin::paint
