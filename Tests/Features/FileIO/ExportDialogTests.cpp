// The Export As dialog, the format options and the Export settings pane as
// widgets on the offscreen platform.
#include "Features/FileIO/Export/FileIOSettings.h"
#include "Features/FileIO/UI/ExportDialog.h"
#include "Features/FileIO/UI/ExportSettingsView.h"
#include "Features/FileIO/UI/FormatOptionsView.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Support/UserDefaults.h"
#include "UI/Widgets/NumberField.h"
#include "UI/Widgets/SliderField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::fileio;
using namespace tavrin::core::tests;

namespace {

struct DialogFixture {
    std::unique_ptr<core::UserDefaults> defaults = core::UserDefaults::temporary();
    core::SettingsStore settings{*defaults};
    std::shared_ptr<core::JobCenter> jobs = std::make_shared<core::JobCenter>();
    std::shared_ptr<core::DocumentSession> session;
    std::shared_ptr<ExportController> controller;

    DialogFixture(core::PixelSize size, double dpi = 72, bool painted = false)
    {
        core::DocumentState state = painted ? document(size, {pixelLayer("base")}, {colorGrid(core::PixelRect(size), {1, 0, 0, 1})})
                                            : document(size);
        state.canvas.dpi = dpi;
        session = core::DocumentSession::make(std::move(state), nullptr, jobs, nullptr, "Poster", &roomyPool());
        controller = ExportController::make(*session, settings, *jobs);
    }
};

struct OptionsHolder {
    ImageExportOptions options;
    ExportOptionsBinding binding()
    {
        return {[this] { return options; }, [this](ImageExportOptions o) { options = std::move(o); }};
    }
};

QCheckBox* checkBoxTitled(QWidget* in, const QString& title)
{
    for (auto* box : in->findChildren<QCheckBox*>())
        if (box->text() == title) return box;
    return nullptr;
}

} // namespace

TEST(ExportDialog, PageSizeTexts)
{
    const struct {
        core::PixelSize size;
        double dpi;
        const char* text;
    } cases[] = {{{2480, 3508}, 300, "209.97 × 297.01 mm at 300 ppi"}, {{1920, 1080}, 0, "677.33 × 381 mm at 72 ppi"}};
    for (const auto& c : cases)
        EXPECT_EQ(ExportDialog::pageSizeText(core::CanvasInfo(c.size, core::ColorProfile::sRGB(), c.dpi)).toStdString(),
                  c.text);
}

TEST(ExportDialog, SizeRowsResultAndInvalidSize)
{
    DialogFixture f({1920, 1080});
    ExportDialog dialog(f.controller, {});
    f.controller->setFormat(ExportFormat::pdf);
    EXPECT_FALSE(dialog.pageSizeLabel()->isHidden());
    f.controller->setFormat(ExportFormat::png);
    EXPECT_TRUE(dialog.pageSizeLabel()->parentWidget()->isHidden());
    EXPECT_FALSE(dialog.interpolationPicker()->isEnabled());
    dialog.widthField()->lineEdit()->setText("800");
    dialog.widthField()->commit();
    EXPECT_EQ(dialog.resultLabel()->text().toStdString(), "800 × 450 px");
    EXPECT_EQ(dialog.heightField()->lineEdit()->text(), "450");
    EXPECT_TRUE(dialog.interpolationPicker()->isEnabled());

    DialogFixture big({2000, 1000});
    ExportDialog large(big.controller, {});
    big.controller->setPercent(3500);
    EXPECT_EQ(large.resultLabel()->text().toStdString(), "70000 × 35000 px");
    EXPECT_EQ(large.resultLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_FALSE(large.exportButton()->isEnabled());
}

TEST(ExportDialog, EscapeCancelsARunningExportAndClosingTheWindowToo)
{
    DialogFixture f({3000, 3000}, 72, true);
    bool closed = false;
    QTemporaryDir dir;
    const std::filesystem::path target = dir.filePath("big.tif").toStdString();
    auto chooser = [target](ExportFormat, std::string) -> core::Task<std::optional<std::filesystem::path>> {
        co_return target;
    };
    QDialog panel;
    auto* dialog = new ExportDialog(f.controller, [&] { closed = true; }, chooser);
    (new QVBoxLayout(&panel))->addWidget(dialog);
    panel.show();
    f.controller->setFormat(ExportFormat::tiff);
    dialog->exportToChosenDestination();
    ASSERT_TRUE(spinUntil([&] { return f.controller->phase().kind == ExportController::Phase::Kind::exporting; }));
    EXPECT_FALSE(dialog->form()->isEnabled());
    EXPECT_TRUE(dialog->cancelExportButton()->isVisibleTo(&panel));
    QTest::keyClick(dialog->cancelExportButton(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return f.controller->phase().kind == ExportController::Phase::Kind::editing; }));
    EXPECT_FALSE(closed);
    EXPECT_TRUE(panel.isVisible());

    // Closing the window cancels a running export, and nothing otherwise.
    dialog->exportToChosenDestination();
    ASSERT_TRUE(spinUntil([&] { return f.controller->phase().kind == ExportController::Phase::Kind::exporting; }));
    panel.close();
    ASSERT_TRUE(spinUntil([&] { return f.controller->phase().kind == ExportController::Phase::Kind::editing; }));
    EXPECT_FALSE(std::filesystem::exists(target));
    panel.show();
    panel.close();
    EXPECT_EQ(f.controller->phase(), ExportController::Phase::editing());
}

TEST(FormatOptionsView, RowsOfEachFormat)
{
    const struct {
        ExportFormat format;
        QStringList rows;
    } cases[] = {
        {ExportFormat::bmp, {}},
        {ExportFormat::png, {"Bit Depth"}},
        {ExportFormat::jpeg, {"Quality", "Transparency Background"}},
        {ExportFormat::tiff, {"Bit Depth", "Compression"}},
        {ExportFormat::jp2, {"Lossless"}},
        {ExportFormat::pdf, {"Margin for Crop Marks (mm)", "Draw Crop Marks"}},
    };
    for (const auto& c : cases) {
        OptionsHolder holder;
        FormatOptionsView view(c.format, holder.binding());
        QStringList rows = view.rowTitles();
        // Notes are the long texts; the PDF note ends the PDF rows.
        rows.erase(std::remove_if(rows.begin(), rows.end(), [](const QString& t) { return t.size() > 60; }), rows.end());
        EXPECT_EQ(rows, c.rows) << c.format.title();
    }
    OptionsHolder gif;
    const QStringList gifRows = FormatOptionsView(ExportFormat::gif, gif.binding()).rowTitles();
    ASSERT_EQ(gifRows.size(), 1);
    EXPECT_TRUE(gifRows[0].startsWith("GIF uses a palette"));
}

TEST(FormatOptionsView, IconSizesAndCropMarks)
{
    OptionsHolder holder;
    holder.options.iconSizes = {1024, 32};
    FormatOptionsView icons(ExportFormat::icns, holder.binding());
    std::vector<QString> checked;
    for (auto* box : icons.findChildren<QCheckBox*>())
        if (box->isChecked()) checked.push_back(box->text());
    EXPECT_EQ(checked, std::vector<QString>{"32"});
    checkBoxTitled(&icons, "16")->click();
    EXPECT_EQ(holder.options.iconSizes, (std::vector<std::int64_t>{16, 32}));

    const struct {
        double margin;
        bool enabled;
    } margins[] = {{2, false}, {std::nan(""), false}, {3, true}, {80, true}};
    for (const auto& m : margins) {
        OptionsHolder pdf;
        pdf.options.pdfMarksMarginMM = m.margin;
        FormatOptionsView view(ExportFormat::pdf, pdf.binding());
        EXPECT_EQ(checkBoxTitled(&view, "Draw Crop Marks")->isEnabled(), m.enabled) << m.margin;
    }
    OptionsHolder jp2;
    FormatOptionsView lossless(ExportFormat::jp2, jp2.binding());
    checkBoxTitled(&lossless, "Lossless")->click();
    EXPECT_TRUE(lossless.rowTitles().contains("Quality"));
}

TEST(ExportSettingsView, DefaultsQualityAndOneFieldAtATime)
{
    auto defaults = core::UserDefaults::temporary();
    core::SettingsStore settings(*defaults);
    ImageExportOptions stored;
    stored.tiffCompression = TIFFCompression::none;
    stored.percent = 40;
    ExportSettingsView fresh(settings);
    EXPECT_EQ(fresh.formatPicker()->currentText(), "Last Used");
    EXPECT_EQ(fresh.quality()->numberField()->text(), "90");
    EXPECT_TRUE(fresh.metadata()->isChecked());
    EXPECT_TRUE(fresh.removeLocation()->isChecked());
    EXPECT_TRUE(fresh.quickSRGB()->isChecked());

    settings.set(FileIOSettings::exportOptions, stored);
    for (const auto& [typed, quality] : {std::pair{"150", 1.0}, std::pair{"-5", 0.0}}) {
        fresh.quality()->numberField()->lineEdit()->setText(typed);
        fresh.quality()->numberField()->commit();
        EXPECT_EQ(settings.get(FileIOSettings::exportOptions).quality, quality) << typed;
    }
    fresh.removeLocation()->click();
    ImageExportOptions expected = stored;
    expected.quality = 0;
    expected.removeLocation = false;
    EXPECT_EQ(settings.get(FileIOSettings::exportOptions), expected);
}
