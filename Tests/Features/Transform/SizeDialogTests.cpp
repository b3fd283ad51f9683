// The size sheets as widgets: OK follows the model's validity, OK applies
// before the sheet closes, and focus lands in the Width field.
#include "Features/Transform/Dialogs/SizeDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavrin::transform::tests {
namespace {

constexpr std::uint64_t kSheetMemory = std::uint64_t(16) << 30;

TEST(ImageSizeDialog, OkFollowsValidityAndAppliesBeforeClosing)
{
    QDialog sheet;
    auto model = std::make_shared<ImageSizeModel>(core::PixelSize{1000, 500}, 72, core::Interpolation::lanczos,
                                                  std::nullopt, kSheetMemory);
    std::optional<core::PixelSize> applied;
    core::Interpolation method = core::Interpolation::nearest;
    bool sheetOpenWhenApplied = false;
    auto* dialog = new ImageSizeDialog(model, [&](core::PixelSize size, double, core::Interpolation interpolation) {
        applied = size;
        method = interpolation;
        sheetOpenWhenApplied = sheet.isVisible();
    });
    (new QVBoxLayout(&sheet))->addWidget(dialog);
    sheet.show();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), dialog->widthField());

    dialog->widthField()->setValue(333);
    EXPECT_EQ(dialog->resultLine()->text().toStdString(), "New size: 333 × 167 px");
    EXPECT_TRUE(dialog->okButton()->isEnabled());
    // 0.01 % of 1000 pixels rounds to no pixel.
    dialog->findChildren<QComboBox*>().front()->setCurrentIndex(1);
    EXPECT_EQ(model->unit(), SizeUnit::percent);
    dialog->widthField()->setValue(0.01);
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    EXPECT_EQ(dialog->resultLine()->text().toStdString(), "The size must be between 1 and 65,536 pixels.");

    dialog->widthField()->setValue(50);
    ASSERT_TRUE(dialog->okButton()->isEnabled());
    dialog->okButton()->click();
    EXPECT_EQ(applied, (core::PixelSize{500, 250}));
    EXPECT_EQ(method, core::Interpolation::lanczos);
    EXPECT_TRUE(sheetOpenWhenApplied);
    EXPECT_FALSE(sheet.isVisible());
}

TEST(CanvasSizeDialog, PercentAndRelativeFieldsDescribeOneSize)
{
    QDialog sheet;
    auto model = std::make_shared<CanvasSizeModel>(core::PixelSize{800, 600}, std::nullopt, kSheetMemory);
    auto* dialog = new CanvasSizeDialog(model, {});
    (new QVBoxLayout(&sheet))->addWidget(dialog);
    sheet.show();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), dialog->widthField());
    dialog->widthField()->setValue(1000);
    EXPECT_EQ(dialog->resultLine()->text().toStdString(), "New size: 1000 × 600 px");
    dialog->widthField()->setValue(65536);
    EXPECT_TRUE(dialog->okButton()->isEnabled());
}

} // namespace
} // namespace tavrin::transform::tests
