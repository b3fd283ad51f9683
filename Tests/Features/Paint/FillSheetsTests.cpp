// The Fill… and Stroke… sheets: first openings, what OK stores and paints,
// what Cancel leaves alone, and a pattern that has gone from the library.
#include "FillCommandsTests.h"

#include "Core/Support/Task.h"
#include "Features/Paint/Dialogs/FillSheets.h"
#include "Features/Paint/UI/PatternPicker.h"
#include "UI/Widgets/NumberField.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <cmath>

namespace tavrin::paint {
namespace {

using core::RGBAColor;

/// Runs the event loop until the document's history grows by one, or 3 s pass.
void waitForSheetWork(const testing::FillRig& rig, std::size_t entriesBefore)
{
    QElapsedTimer timer;
    timer.start();
    while (rig.entryCount() == entriesBefore && timer.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
}

void chooseContent(PaintSheetBase& sheet, FillContent content)
{
    sheet.contentBox()->setCurrentIndex(sheet.contentBox()->findData(int(content)));
}

void typeInto(ui::NumberField* field, const QString& text)
{
    field->lineEdit()->setText(text);
    field->commit();
}

TEST(FillSheets, FirstOpeningShowsForegroundNormalAndFullOpacityWithoutExtraRows)
{
    testing::FillRig rig;
    FillDialog sheet(rig.context, rig.settings.get(PaintSettings::fillDialog), PatternCatalog::shared());
    sheet.show();
    EXPECT_EQ(sheet.contentBox()->currentText(), "Foreground Color");
    EXPECT_EQ(sheet.modeBox()->currentText(), "Normal");
    EXPECT_EQ(sheet.opacityField()->text(), "100");
    EXPECT_EQ(sheet.opacitySlider()->value(), 100);
    EXPECT_TRUE(sheet.colorRow()->isHidden());
    EXPECT_TRUE(sheet.patternRow()->isHidden());
    EXPECT_TRUE(sheet.scaleRow()->isHidden());
    EXPECT_TRUE(sheet.okButton()->isEnabled());
    // Their titles are hidden with them.
    for (QWidget* row : {sheet.colorRow(), static_cast<QWidget*>(sheet.patternRow()), sheet.scaleRow()}) {
        auto* form = qobject_cast<QFormLayout*>(row->parentWidget()->layout());
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->labelForField(row)->isHidden());
    }

    // Menu order, with the separator before Black, and the sheets' fifteen modes.
    QStringList contents;
    for (int i = 0; i < sheet.contentBox()->count(); ++i) contents << sheet.contentBox()->itemText(i);
    EXPECT_EQ(contents, (QStringList{"Foreground Color", "Background Color", "Color…", "Pattern", "", "Black",
                                     "50% Gray", "White"}));
    int modes = 0;
    for (int i = 0; i < sheet.modeBox()->count(); ++i) modes += sheet.modeBox()->itemData(i).isValid() ? 1 : 0;
    EXPECT_EQ(modes, 15);
    EXPECT_EQ(sheet.modeBox()->count(), 15 + 5);

    chooseContent(sheet, FillContent::color);
    EXPECT_FALSE(sheet.colorRow()->isHidden());
    chooseContent(sheet, FillContent::pattern);
    EXPECT_FALSE(sheet.patternRow()->isHidden());
    EXPECT_FALSE(sheet.okButton()->isEnabled()) << "a pattern fill without a pattern cannot start";
}

TEST(FillSheets, CancelStoresNothingAndOkStoresEveryValue)
{
    testing::FillRig rig;
    {
        FillDialog sheet(rig.context, rig.settings.get(PaintSettings::fillDialog), PatternCatalog::shared());
        chooseContent(sheet, FillContent::white);
        typeInto(sheet.opacityField(), "20");
        sheet.cancel();
    }
    EXPECT_EQ(rig.settings.get(PaintSettings::fillDialog), FillDialogOptions{});
    EXPECT_EQ(rig.entryCount(), 1u);

    FillDialog sheet(rig.context, rig.settings.get(PaintSettings::fillDialog), PatternCatalog::shared());
    chooseContent(sheet, FillContent::gray50);
    sheet.modeBox()->setCurrentIndex(sheet.modeBox()->findData(int(core::LayerBlendMode::multiply)));
    typeInto(sheet.opacityField(), "33.4");
    const std::size_t before = rig.entryCount();
    sheet.accept();
    const FillDialogOptions stored = rig.settings.get(PaintSettings::fillDialog);
    EXPECT_EQ(stored.content, FillContent::gray50);
    EXPECT_EQ(stored.mode, core::LayerBlendMode::multiply);
    EXPECT_DOUBLE_EQ(stored.opacity, 0.33);
    waitForSheetWork(rig, before);
    ASSERT_EQ(rig.entryCount(), before + 1);
    EXPECT_EQ(rig.lastEntry().title, "Fill");
    ASSERT_TRUE(rig.lastEntry().command);
    EXPECT_EQ(rig.lastEntry().command->commandID, "paint.fillDialog");
}

TEST(FillSheets, ReturnIsOkAndEscapeIsCancel)
{
    testing::FillRig rig;
    rig.colors.setForeground(RGBAColor{0, 0, 1, 1});
    FillDialog cancelled(rig.context, rig.settings.get(PaintSettings::fillDialog), PatternCatalog::shared());
    chooseContent(cancelled, FillContent::black);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(cancelled.contentBox(), &escape);
    EXPECT_EQ(rig.settings.get(PaintSettings::fillDialog).content, FillContent::foreground);

    FillDialog sheet(rig.context, rig.settings.get(PaintSettings::fillDialog), PatternCatalog::shared());
    const std::size_t before = rig.entryCount();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(sheet.opacityField()->lineEdit(), &enter);
    waitForSheetWork(rig, before);
    ASSERT_EQ(rig.entryCount(), before + 1);
    const core::Float4 p = rig.pixel(10, 10);
    EXPECT_NEAR(p[2], 1, 1e-3);
    EXPECT_NEAR(p[0], 0, 1e-3);
}

TEST(FillSheets, ContentChoicesResolveToTheirColoursAtTheMomentOfOk)
{
    core::ColorState colors;
    colors.setForeground(RGBAColor{0.1f, 0.2f, 0.3f, 1});
    colors.setBackground(RGBAColor{0.9f, 0.8f, 0.7f, 1});
    const RGBAColor custom{0.25f, 0.5f, 0.75f, 1};
    struct Case {
        FillContent content;
        RGBAColor expected;
    };
    const Case cases[] = {
        {FillContent::foreground, {0.1f, 0.2f, 0.3f, 1}}, {FillContent::background, {0.9f, 0.8f, 0.7f, 1}},
        {FillContent::color, custom},                     {FillContent::black, {0, 0, 0, 1}},
        {FillContent::gray50, {0.5f, 0.5f, 0.5f, 1}},     {FillContent::white, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        const auto resolved = FillSheets::resolvePaint(c.content, custom, std::nullopt, 1, colors, PatternCatalog::shared());
        ASSERT_TRUE(resolved) << int(c.content);
        const auto* color = std::get_if<RGBAColor>(&resolved->paint.value);
        ASSERT_TRUE(color);
        EXPECT_EQ(*color, c.expected) << int(c.content);
        EXPECT_FALSE(resolved->recorded);
    }
}

TEST(FillSheets, TypedPercentagesAreRoundedAndHeldToTheirRanges)
{
    const std::pair<double, double> opacities[] = {{33.4, 0.33}, {-5, 0}, {140, 1}, {99.5, 1}, {NAN, 1}};
    for (const auto& [typed, stored] : opacities) EXPECT_DOUBLE_EQ(FillSheets::opacityFromPercent(typed), stored) << typed;
    const std::pair<double, double> scales[] = {{0.5, 0.01}, {100, 1}, {2000, 10}, {250, 2.5}};
    for (const auto& [typed, stored] : scales) EXPECT_DOUBLE_EQ(FillSheets::scaleFromPercent(typed), stored) << typed;
}

TEST(FillSheets, ADeletedPatternClosesWithAMessageAndAddsNoHistory)
{
    testing::ScratchPatternLibrary library;
    testing::FillRig rig;
    FillDialogOptions options;
    options.content = FillContent::pattern;
    options.pattern = PatternSelection{core::Uuid::random(), core::Uuid::random()};
    FillDialog sheet(rig.context, options, PatternCatalog::shared());
    EXPECT_TRUE(sheet.okButton()->isEnabled());
    const std::size_t before = rig.entryCount();
    sheet.accept();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.entryCount(), before);
    ASSERT_EQ(rig.context.huds.size(), 1u);
    EXPECT_EQ(rig.context.huds[0], "The selected pattern is no longer in the library.");
    EXPECT_EQ(rig.settings.get(PaintSettings::fillDialog).pattern, options.pattern) << "the stale choice is kept";
}

TEST(FillSheets, StrokeFirstOpeningAndWidthLimits)
{
    testing::FillRig rig;
    StrokeDialog sheet(rig.context, rig.settings.get(PaintSettings::strokeDialog), PatternCatalog::shared());
    sheet.show();
    EXPECT_EQ(sheet.widthField()->text(), "1");
    EXPECT_EQ(sheet.locationGroup()->checkedId(), int(StrokeLocation::center));
    EXPECT_EQ(sheet.contentBox()->currentText(), "Foreground Color");
    EXPECT_EQ(sheet.modeBox()->currentText(), "Normal");
    EXPECT_EQ(sheet.opacityField()->text(), "100");
    EXPECT_EQ(sheet.focusProxy(), sheet.widthField()->lineEdit());

    const std::pair<QString, std::int64_t> widths[] = {{"0", 1}, {"400", 250}, {"12", 12}};
    for (const auto& [typed, expected] : widths) {
        typeInto(sheet.widthField(), typed);
        EXPECT_EQ(sheet.options().width, expected) << typed.toStdString();
    }
}

TEST(FillSheets, StrokeOkStrokesTheSelectionWithThePatternReference)
{
    testing::ScratchPatternLibrary library;
    library.add("Set", {{"Bricks", "id-bricks", {1, 0, 0, 1}, {1, 0, 0, 1}}});
    const core::PatternGroup group = PatternCatalog::shared().groups().get().at(0);
    testing::FillRig rig;
    rig.select(core::PixelRect(50, 20, 60, 40));
    StrokeDialogOptions options;
    options.width = 4;
    options.content = FillContent::pattern;
    options.pattern = PatternSelection{group.id, group.patterns.at(0).id};
    StrokeDialog sheet(rig.context, options, PatternCatalog::shared());
    EXPECT_FALSE(sheet.scaleRow()->isHidden());
    const std::size_t before = rig.entryCount();
    sheet.accept();
    waitForSheetWork(rig, before);
    ASSERT_EQ(rig.entryCount(), before + 1);
    EXPECT_EQ(rig.lastEntry().title, "Stroke");
    ASSERT_TRUE(rig.lastEntry().command);
    const core::Json j = core::json::parse(rig.lastEntry().command->parameters->payload);
    EXPECT_EQ(j.at("color").at("r"), 0);
    EXPECT_EQ(j.at("pattern").at("photoshopID"), "id-bricks");
    EXPECT_EQ(j.at("pattern").at("name"), "Bricks");
    EXPECT_EQ(j.at("pattern").at("scale"), 1);
    EXPECT_EQ(rig.settings.get(PaintSettings::strokeDialog), options);
}

TEST(FillSheets, OptionsRecordsRoundTripAndRefuseMissingKeys)
{
    StrokeDialogOptions stroke;
    stroke.width = 7;
    stroke.location = StrokeLocation::outside;
    stroke.content = FillContent::gray50;
    stroke.patternScale = 2.5;
    EXPECT_EQ(core::Json(stroke).get<StrokeDialogOptions>(), stroke);
    FillDialogOptions fill;
    fill.content = FillContent::white;
    fill.opacity = 0.4;
    EXPECT_EQ(core::Json(fill).get<FillDialogOptions>(), fill);

    const char* broken[] = {R"({"content":"white"})", R"({"content":"purple","customColor":{"r":0,"g":0,"b":0,"a":1},
        "patternScale":1,"mode":"normal","opacity":1})"};
    for (const char* text : broken)
        EXPECT_ANY_THROW((void)core::json::parse(text).get<FillDialogOptions>()) << text;
}

} // namespace
} // namespace tavrin::paint
