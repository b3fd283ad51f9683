// The size sheets as widgets: OK follows the model's validity, OK applies
// before the sheet closes, and focus lands in the Width field.
#include "Features/Transform/Dialogs/SizeDialogs.h"

#include <QApplication>
#include <QColorDialog>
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

TEST(ImageSizeDialog, ResamplePickerListsTheSharedTitlesAndSelectsTheRememberedMethod)
{
    auto model = std::make_shared<ImageSizeModel>(core::PixelSize{100, 100}, 72, core::Interpolation::bilinear,
                                                  std::nullopt, kSheetMemory);
    ImageSizeDialog dialog(model, {});
    auto* resample = dialog.findChild<QComboBox*>(QStringLiteral("resample"));
    ASSERT_NE(resample, nullptr);
    QStringList titles;
    for (int i = 0; i < resample->count(); ++i) titles << resample->itemText(i);
    EXPECT_EQ(titles, (QStringList{"Nearest Neighbor", "Bilinear", "Bicubic", "Lanczos"}));
    EXPECT_EQ(resample->currentIndex(), 1);
    resample->setCurrentIndex(3);
    EXPECT_EQ(model->interpolation, core::Interpolation::lanczos);
}

TEST(CanvasSizeDialog, OtherColourOpensThePickerAndKeepsAlphaOne)
{
    QDialog sheet;
    auto model = std::make_shared<CanvasSizeModel>(core::PixelSize{800, 600}, std::nullopt, kSheetMemory);
    auto* dialog = new CanvasSizeDialog(model, {});
    (new QVBoxLayout(&sheet))->addWidget(dialog);
    sheet.show();
    auto* fill = dialog->findChild<QComboBox*>(QStringLiteral("fill"));
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(dialog->colorPicker(), nullptr);
    fill->setCurrentIndex(fill->count() - 1);
    EXPECT_EQ(fill->currentText().toStdString(), "Other…");
    EXPECT_EQ(model->fill, CanvasSizeModel::FillChoice::custom);
    QColorDialog* picker = dialog->colorPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->windowModality(), Qt::WindowModal);
    picker->setOption(QColorDialog::ShowAlphaChannel);
    picker->setCurrentColor(QColor::fromRgbF(0.25f, 0.5f, 1.0f, 0.3f));
    picker->accept();
    QApplication::processEvents();
    EXPECT_NEAR(model->customColor.r, 0.25f, 3e-3f);
    EXPECT_NEAR(model->customColor.g, 0.5f, 3e-3f);
    EXPECT_NEAR(model->customColor.b, 1.0f, 3e-3f);
    EXPECT_EQ(model->customColor.a, 1.0f);
}

} // namespace
} // namespace tavrin::transform::tests
