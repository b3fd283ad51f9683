// Edit ▸ Define Pattern…: the masking by the selection, the suggested name,
// the size limit of the sheet, and a define that adds a pattern without
// touching the document's history.
#include "FillCommandsTests.h"

#include "Features/Paint/Commands/DefinePatternCommand.h"
#include "Features/Paint/Dialogs/DefinePatternDialog.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace tavrin::paint {
namespace {

core::PatternImage onePixelPattern()
{
    return *core::PatternImage::make(1, 1, {10, 20, 30, 255});
}

std::size_t patternCount(const PatternCatalog& catalog)
{
    std::size_t n = 0;
    for (const auto& g : catalog.groups().peek()) n += g.patterns.size();
    return n;
}

TEST(DefinePatternMasking, CoverageScalesAllFourBytes)
{
    // Three pixels in a row under coverages 0.5, 0 and 1.
    core::MaskBuffer buffer{core::PixelRect(10, 5, 3, 1), {0.5f, 0.f, 1.f}};
    const core::TileGrid mask = core::TileGrid::mask(0).writing(buffer);
    const std::vector<std::uint8_t> bytes = {200, 100, 50, 255, 200, 100, 50, 255, 200, 100, 50, 255};
    const auto result = core::runSync(
        DefinePatternCommand::masked(*core::PatternImage::make(3, 1, bytes), mask, core::PixelRect(10, 5, 3, 1)));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rgba, (std::vector<std::uint8_t>{100, 50, 25, 128, 0, 0, 0, 0, 200, 100, 50, 255}));
    // An image of another size than the area gives nothing.
    EXPECT_FALSE(core::runSync(
        DefinePatternCommand::masked(*core::PatternImage::make(3, 1, bytes), mask, core::PixelRect(10, 5, 2, 1))));
}

TEST(DefinePatternNames, TheFirstFreeDefaultNameIsSuggested)
{
    QTemporaryDir dir;
    PatternCatalog catalog(std::filesystem::path(dir.path().toStdString()));
    catalog.reload();
    EXPECT_EQ(DefinePatternCommand::suggestedName(catalog), "Pattern 1");
    catalog.define(onePixelPattern(), "pattern 1");
    EXPECT_EQ(DefinePatternCommand::suggestedName(catalog), "Pattern 1");
    catalog.define(onePixelPattern(), "Pattern 1");
    catalog.define(onePixelPattern(), "Pattern 2");
    EXPECT_EQ(DefinePatternCommand::suggestedName(catalog), "Pattern 3");
}

TEST(DefinePatternSheet, SizeLimitAndEmptyNamesDimOK)
{
    testing::FillRig rig;
    QTemporaryDir dir;
    PatternCatalog catalog(std::filesystem::path(dir.path().toStdString()));
    struct Case {
        core::PixelRect rect;
        QString name;
        bool ok;
        bool tooLarge;
    };
    const Case cases[] = {
        {core::PixelRect(0, 0, 10000, 10000), "A", true, false},
        {core::PixelRect(0, 0, 10001, 10), "A", false, true},
        {core::PixelRect(0, 0, 20000, 5000), "A", false, true},
        {core::PixelRect(0, 0, 10, 10), "   ", false, false},
    };
    for (const Case& c : cases) {
        DefinePatternDialog sheet(rig.context, c.rect, catalog);
        sheet.show();
        sheet.nameField()->setText(c.name);
        EXPECT_EQ(sheet.okButton()->isEnabled(), c.ok) << c.rect.width;
        EXPECT_EQ(sheet.note()->text() == "Too large: a pattern may be at most 10000 × 10000 px.", c.tooLarge)
            << c.rect.width;
    }
    DefinePatternDialog sheet(rig.context, core::PixelRect(0, 0, 512, 256), catalog);
    sheet.show();
    EXPECT_EQ(sheet.nameField()->text(), "Pattern 1");
    EXPECT_EQ(sheet.sizeLabel()->text(), "512 × 256 px");
}

TEST(DefinePatternCommand, OKStoresTheCutNameAndLeavesTheHistoryAlone)
{
    testing::FillRig rig;
    QTemporaryDir dir;
    PatternCatalog catalog(std::filesystem::path(dir.path().toStdString()));
    catalog.reload();
    rig.select(core::PixelRect(10, 10, 20, 8));
    EXPECT_TRUE(rig.enabled(std::string(DefinePatternCommand::commandID)));
    const auto area = DefinePatternCommand::area(rig.context);
    ASSERT_TRUE(area);
    EXPECT_EQ(*area, core::PixelRect(10, 10, 20, 8));
    const std::size_t entries = rig.session->history().entries().size();

    DefinePatternDialog sheet(rig.context, *area, catalog);
    sheet.show();
    sheet.nameField()->setText(QString(250, QChar('n')));
    sheet.accept();
    QElapsedTimer timer;
    timer.start();
    while (rig.context.huds.empty() && timer.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(rig.context.huds, (std::vector<std::string>{"Pattern added to “My Patterns”."}));
    ASSERT_EQ(patternCount(catalog), 1u);
    const core::PatternResource& stored = catalog.groups().peek().front().patterns.front();
    EXPECT_EQ(stored.name, std::string(200, 'n'));
    EXPECT_EQ(stored.width, 20);
    EXPECT_EQ(stored.height, 8);
    EXPECT_EQ(rig.session->history().entries().size(), entries);
}

TEST(DefinePatternSheet, EscapeCancelsAndReturnDefinesOnce)
{
    testing::FillRig rig;
    QTemporaryDir dir;
    PatternCatalog catalog(std::filesystem::path(dir.path().toStdString()));
    catalog.reload();
    {
        DefinePatternDialog sheet(rig.context, core::PixelRect(0, 0, 4, 4), catalog);
        sheet.show();
        QTest::keyClick(sheet.nameField(), Qt::Key_Escape);
        EXPECT_FALSE(sheet.isVisible());
    }
    DefinePatternDialog sheet(rig.context, core::PixelRect(0, 0, 4, 4), catalog);
    sheet.show();
    QTest::keyClick(sheet.nameField(), Qt::Key_Return);
    EXPECT_FALSE(sheet.isVisible());
    QElapsedTimer timer;
    timer.start();
    while (rig.context.huds.empty() && timer.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.context.huds.size(), 1u);
    EXPECT_EQ(patternCount(catalog), 1u);
}

TEST(DefinePatternCommand, NothingToDefineWithoutPixelsOrOffTheCanvas)
{
    testing::FillRig rig;
    rig.select(core::PixelRect(500, 500, 10, 10));
    EXPECT_FALSE(DefinePatternCommand::area(rig.context));
    rig.run(std::string(DefinePatternCommand::commandID));
    EXPECT_EQ(rig.context.sheets, 0);

    testing::FillRig empty;
    core::DocumentEditing::Body body = [layer = empty.layer](core::DocumentState& s, core::EditContext&) -> core::Task<void> {
        s.pixels[layer].color.reset();
        co_return;
    };
    core::runSync(empty.session->perform(core::LocalizedString("Core", "t", "Clear"), std::nullopt,
                                         core::HistoryKind::edit, 0, nullptr, body));
    EXPECT_FALSE(empty.enabled(std::string(DefinePatternCommand::commandID)));
}

} // namespace
} // namespace tavrin::paint
