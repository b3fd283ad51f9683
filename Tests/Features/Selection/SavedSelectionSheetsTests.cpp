// The Save Selection and Load Selection sheets, alone and through their
// commands on a document with saved selections.
#include "Features/Selection/UI/SavedSelectionSheets.h"

#include "Features/Selection/Editing/SavedSelectionEditing.h"

#include "SheetTestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace tavrin::selection {
namespace {

using core::PixelRect;
using testing::ShowingRig;
using testing::spinUntil;

SaveSelectionDialog* openSaveSheet(ShowingRig& rig, core::TaskHandle& run)
{
    run = rig.start("selection.saveSelection");
    spinUntil([&] { return rig.showing.sheet<SaveSelectionDialog>() != nullptr; });
    return rig.showing.sheet<SaveSelectionDialog>();
}

/// A rig with a selection and saved selections of these names, in order.
void saveChannels(ShowingRig& rig, std::initializer_list<const char*> names)
{
    rig.select(PixelRect(10, 10, 30, 20));
    for (const char* name : names)
        core::runSync(SavedSelectionEditing::save(name, std::nullopt, core::SelectionMode::replace, *rig.session));
    // Another selection now, so loading a channel changes it.
    rig.select(PixelRect(0, 0, 5, 5));
}

TEST(SaveSelectionSheet, WithoutChannelsItOffersOnlyNewAndTheDefaultName)
{
    ShowingRig rig;
    rig.select(PixelRect(10, 10, 30, 20));
    core::TaskHandle run({});
    SaveSelectionDialog* sheet = openSaveSheet(rig, run);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->channelMenu()->count(), 1);
    EXPECT_EQ(sheet->channelMenu()->itemText(0), QStringLiteral("New"));
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Selection 1"));
    EXPECT_TRUE(sheet->okButton()->isEnabled());
    sheet->cancel();
    ASSERT_TRUE(spinUntil([&] { return run.isFinished(); }));
    EXPECT_TRUE(rig.state().savedSelections.empty());
}

TEST(SaveSelectionSheet, ANameWithSpacesAroundItIsSavedAsTyped)
{
    ShowingRig rig;
    rig.select(PixelRect(10, 10, 30, 20));
    core::TaskHandle run({});
    SaveSelectionDialog* sheet = openSaveSheet(rig, run);
    ASSERT_TRUE(sheet);
    sheet->nameField()->setText(QStringLiteral("  Sky  "));
    EXPECT_TRUE(sheet->isValid());
    EXPECT_EQ(sheet->result().name, "  Sky  ");
    testing::pressSheetKey(sheet->nameField(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return run.isFinished(); }));
    ASSERT_EQ(rig.state().savedSelections.size(), 1u);
}

TEST(SaveSelectionSheet, ChoosingAChannelSwapsTheNameForTheOperation)
{
    const std::vector<ChannelEntry> channels{{QUuid::createUuid(), "Sky"}, {QUuid::createUuid(), "Sky"}};
    SaveSelectionDialog sheet(channels, "Selection 3", std::make_shared<DialogContinuation<SaveSelectionResult>>());
    // Two channels of one name are two items, each standing for its own id.
    ASSERT_EQ(sheet.channelMenu()->count(), 3);
    EXPECT_EQ(sheet.channelMenu()->itemData(1).toUuid(), channels[0].id);
    EXPECT_EQ(sheet.channelMenu()->itemData(2).toUuid(), channels[1].id);

    sheet.nameField()->setText(QString());
    EXPECT_FALSE(sheet.okButton()->isEnabled());
    sheet.channelMenu()->setCurrentIndex(2);
    EXPECT_FALSE(sheet.nameField()->isVisibleTo(&sheet));
    EXPECT_TRUE(sheet.operationMenu()->isVisibleTo(&sheet));
    EXPECT_EQ(sheet.operationMenu()->currentText(), QStringLiteral("Replace Channel"));
    EXPECT_TRUE(sheet.okButton()->isEnabled());
    sheet.operationMenu()->setCurrentIndex(2);
    const SaveSelectionResult chosen = sheet.result();
    EXPECT_EQ(chosen.target, channels[1].id);
    EXPECT_EQ(chosen.operation, ChannelOperation::subtract);
    EXPECT_EQ(chosen.name, "");

    sheet.channelMenu()->setCurrentIndex(0);
    EXPECT_TRUE(sheet.nameField()->isVisibleTo(&sheet));
    EXPECT_FALSE(sheet.operationMenu()->isVisibleTo(&sheet));
    EXPECT_FALSE(sheet.okButton()->isEnabled());
    sheet.nameField()->setText(QStringLiteral(" \t "));
    EXPECT_FALSE(sheet.okButton()->isEnabled());
    // The operation chosen before is kept for when a channel is chosen again.
    sheet.channelMenu()->setCurrentIndex(1);
    EXPECT_EQ(sheet.result().operation, ChannelOperation::subtract);
}

// ---------------------------------------------------------------------- Load Selection

LoadSelectionDialog* openLoadSheet(ShowingRig& rig, core::TaskHandle& run)
{
    run = rig.start("selection.loadSelection");
    spinUntil([&] { return rig.showing.sheet<LoadSelectionDialog>() != nullptr; });
    return rig.showing.sheet<LoadSelectionDialog>();
}

std::vector<QString> listedNames(const LoadSelectionDialog& sheet)
{
    std::vector<QString> names;
    for (int i = 0; i < sheet.list()->count(); ++i) names.push_back(sheet.list()->item(i)->text());
    return names;
}

TEST(LoadSelectionSheet, OpensOnTheFirstChannelWithItsNameAndModeNew)
{
    ShowingRig rig;
    saveChannels(rig, {"Sky", "Sea"});
    core::TaskHandle run({});
    LoadSelectionDialog* sheet = openLoadSheet(rig, run);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(listedNames(*sheet), (std::vector<QString>{"Sky", "Sea"}));
    EXPECT_EQ(sheet->selected(), rig.state().savedSelections[0].id);
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Sky"));
    EXPECT_EQ(sheet->modeMenu()->currentText(), QStringLiteral("New Selection"));
    // Choosing another row puts its name in the field.
    sheet->list()->setCurrentRow(1);
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Sea"));
    sheet->list()->clearSelection();
    EXPECT_EQ(sheet->nameField()->text(), QString());
    EXPECT_FALSE(sheet->okButton()->isEnabled());
    EXPECT_FALSE(sheet->renameButton()->isEnabled());
    EXPECT_FALSE(sheet->deleteButton()->isEnabled());
    // Return answers only with a selected row.
    testing::pressSheetKey(sheet->list(), Qt::Key_Return);
    testing::spinFor(20);
    EXPECT_FALSE(run.isFinished());
    sheet->list()->setCurrentRow(1);
    testing::pressSheetKey(sheet->list(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return run.isFinished(); }));
    EXPECT_EQ(rig.lastEntry().title, "Load Selection");
}

TEST(LoadSelectionSheet, DeletingSelectsTheFirstRemainingUntilNoneIsLeft)
{
    ShowingRig rig;
    saveChannels(rig, {"Sky", "Sea", "Sand"});
    core::TaskHandle run({});
    LoadSelectionDialog* sheet = openLoadSheet(rig, run);
    ASSERT_TRUE(sheet);
    sheet->list()->setCurrentRow(1);
    sheet->remove();
    ASSERT_TRUE(spinUntil([&] { return sheet->channels().size() == 2; }));
    EXPECT_EQ(listedNames(*sheet), (std::vector<QString>{"Sky", "Sand"}));
    EXPECT_EQ(sheet->selected(), rig.state().savedSelections[0].id);
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Sky"));
    sheet->remove();
    ASSERT_TRUE(spinUntil([&] { return sheet->channels().size() == 1; }));
    sheet->remove();
    ASSERT_TRUE(spinUntil([&] { return sheet->channels().empty(); }));
    EXPECT_FALSE(sheet->selected());
    EXPECT_EQ(sheet->nameField()->text(), QString());
    EXPECT_FALSE(sheet->okButton()->isEnabled());
    EXPECT_FALSE(sheet->renameButton()->isEnabled());
    EXPECT_FALSE(sheet->deleteButton()->isEnabled());
    EXPECT_TRUE(sheet->cancelButton()->isEnabled());
    EXPECT_TRUE(rig.state().savedSelections.empty());
    sheet->cancel();
    ASSERT_TRUE(spinUntil([&] { return run.isFinished(); }));
}

TEST(LoadSelectionSheet, ARenameListsTheNameTrimmedAndStaysAfterCancel)
{
    ShowingRig rig;
    saveChannels(rig, {"Sky", "Sea"});
    const std::size_t before = rig.entryCount();
    core::TaskHandle run({});
    LoadSelectionDialog* sheet = openLoadSheet(rig, run);
    ASSERT_TRUE(sheet);
    sheet->nameField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(sheet->renameButton()->isEnabled());
    sheet->nameField()->setText(QStringLiteral("  Clouds  "));
    EXPECT_TRUE(sheet->renameButton()->isEnabled());
    sheet->renameButton()->click();
    ASSERT_TRUE(spinUntil([&] { return listedNames(*sheet).front() == QStringLiteral("Clouds"); }));
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("  Clouds  "));
    EXPECT_EQ(sheet->selected(), rig.state().savedSelections[0].id);
    sheet->cancel();
    ASSERT_TRUE(spinUntil([&] { return run.isFinished(); }));
    EXPECT_EQ(rig.entryCount(), before + 1);
    EXPECT_EQ(rig.lastEntry().title, "Rename Channel");
    EXPECT_EQ(rig.state().savedSelections[0].name, "Clouds");
}

} // namespace
} // namespace tavrin::selection
