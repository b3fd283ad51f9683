// The reply boxes every selection sheet answers through, and the modify
// sheets: locale-aware entry, limits, the range hint and what the modify
// commands open them with and do with their answer.
#include "Features/Selection/UI/SelectionModifyDialog.h"

#include "Core/Support/CoreErrors.h"
#include "Features/Selection/Editing/SelectionServices.h"

#include "SheetTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <limits>

namespace tavrin::selection {
namespace {

using core::PixelRect;
using testing::LocaleScope;
using testing::ShowingRig;
using testing::spinUntil;

struct ModifyOutcome {
    int resumed = 0;
    std::optional<double> answer;
};

core::Task<void> awaitModifyAnswer(DialogReply::Awaiter awaiter, ModifyOutcome* out)
{
    out->answer = co_await awaiter;
    ++out->resumed;
}

core::Task<void> askModifyInto(ModifyDialogSpec spec, double initial, core::CommandContext* context,
                               ModifyOutcome* out)
{
    out->answer = co_await SelectionModifyDialogs::askValue(spec, initial, *context);
    ++out->resumed;
}

TEST(SelectionReplyBoxes, TheFirstAnswerWinsAndResumesOnALaterTurn)
{
    ModifyOutcome outcome;
    auto reply = std::make_shared<DialogReply>();
    core::startOnMain(awaitModifyAnswer(reply->answer(), &outcome));
    testing::spinFor(5);
    reply->send(3.0);
    // Never inside the send: the sheet that sent is still running its handler.
    EXPECT_EQ(outcome.resumed, 0);
    reply->send(7.0);
    reply.reset();
    ASSERT_TRUE(spinUntil([&] { return outcome.resumed > 0; }));
    testing::spinFor(10);
    EXPECT_EQ(outcome.resumed, 1);
    EXPECT_EQ(outcome.answer, 3.0);
}

TEST(SelectionReplyBoxes, ABoxReleasedUnansweredAnswersNone)
{
    ModifyOutcome outcome;
    outcome.answer = 1.0;
    auto reply = std::make_shared<DialogReply>();
    core::startOnMain(awaitModifyAnswer(reply->answer(), &outcome));
    testing::spinFor(5);
    reply.reset();
    ASSERT_TRUE(spinUntil([&] { return outcome.resumed > 0; }));
    EXPECT_EQ(outcome.resumed, 1);
    EXPECT_FALSE(outcome.answer);
}

TEST(SelectionReplyBoxes, OKThenTheSheetsDisappearanceGivesTheOKResult)
{
    ShowingRig rig;
    ModifyOutcome outcome;
    core::startOnMain(askModifyInto(ModifyDialogSpec{ModifyDialogSpec::Kind::expand}, 5, &rig.showing, &outcome));
    ASSERT_TRUE(spinUntil([&] { return rig.showing.sheet<SelectionModifyDialog>() != nullptr; }));
    SelectionModifyDialog* sheet = rig.showing.sheet<SelectionModifyDialog>();
    EXPECT_TRUE(spinUntil([&] { return sheet->host().window != nullptr; })) << "the finder found no window";
    sheet->field()->setText(QStringLiteral("7"));
    sheet->okButton()->click();
    ASSERT_TRUE(spinUntil([&] { return outcome.resumed > 0 && !rig.showing.dialog; }));
    EXPECT_EQ(outcome.resumed, 1);
    EXPECT_EQ(outcome.answer, 7.0);
}

TEST(SelectionReplyBoxes, AContextThatShowsNothingAnswersNoneAtOnce)
{
    ShowingRig rig;
    ModifyOutcome outcome;
    outcome.answer = 1.0;
    // The plain rig context drops every sheet, as a window already gone does.
    core::startOnMain(askModifyInto(ModifyDialogSpec{ModifyDialogSpec::Kind::feather}, 5, &rig.context, &outcome));
    ASSERT_TRUE(spinUntil([&] { return outcome.resumed > 0; }, 500));
    EXPECT_FALSE(outcome.answer);
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_EQ(top->findChild<SelectionModifyDialog*>(), nullptr);
}

TEST(SelectionReplyBoxes, EscapeAndClosingTheWindowAnswerNone)
{
    for (const bool escape : {true, false}) {
        ShowingRig rig;
        ModifyOutcome outcome;
        outcome.answer = 1.0;
        core::startOnMain(askModifyInto(ModifyDialogSpec{ModifyDialogSpec::Kind::border}, 4, &rig.showing, &outcome));
        ASSERT_TRUE(spinUntil([&] { return rig.showing.sheet<SelectionModifyDialog>() != nullptr; }));
        SelectionModifyDialog* sheet = rig.showing.sheet<SelectionModifyDialog>();
        if (escape)
            testing::pressSheetKey(sheet->field(), Qt::Key_Escape);
        else
            rig.showing.dialog->close();
        ASSERT_TRUE(spinUntil([&] { return outcome.resumed > 0; })) << escape;
        EXPECT_FALSE(outcome.answer) << escape;
    }
}

// ---------------------------------------------------------------------- entry and limits

TEST(SelectionModifySheet, AcceptsExactlyTheValuesWithinTheKindsLimits)
{
    const LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    using K = ModifyDialogSpec::Kind;
    struct Case {
        K kind;
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {K::expand, " 12 ", true},   {K::expand, "\t12\t", true},  {K::expand, "", false},
        {K::expand, "abc", false},   {K::expand, "1", true},       {K::expand, "500", true},
        {K::expand, "0.99", false},  {K::expand, "500.01", false}, {K::contract, "1", true},
        {K::contract, "500", true},  {K::contract, "0.99", false}, {K::smooth, "500.01", false},
        {K::smooth, "1", true},      {K::border, "200", true},     {K::border, "201", false},
        {K::feather, "0.1", true},   {K::feather, "1000", true},   {K::feather, "1,000", true},
        {K::feather, "0.09", false}, {K::feather, "1000.5", false}, {K::expand, "-5", false},
        {K::feather, "-0.5", false}, {K::border, "-1", false},     {K::expand, "2.5", true},
        {K::expand, "12 a", false},
    };
    for (const Case& c : cases) {
        SelectionModifyDialog sheet(ModifyDialogSpec{c.kind}, std::make_shared<DialogReply>(), 5);
        sheet.field()->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(sheet.isValid(), c.valid) << c.text;
        EXPECT_EQ(sheet.okButton()->isEnabled(), c.valid) << c.text;
        // The red hint shows exactly while OK is disabled.
        EXPECT_EQ(!sheet.hintLabel()->isHidden(), !c.valid) << c.text;
    }
}

TEST(SelectionModifySheet, TheRangeHintAndTheEntryFollowTheLocale)
{
    {
        const LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(SelectionModifyDialog::rangeHint(ModifyDialogSpec{ModifyDialogSpec::Kind::feather}),
                  QStringLiteral("Enter a value between 0.1 and 1,000 pixels."));
        EXPECT_EQ(SelectionModifyDialog::rangeHint(ModifyDialogSpec{ModifyDialogSpec::Kind::expand}),
                  QStringLiteral("Enter a value between 1 and 500 pixels."));
        EXPECT_EQ(SelectionModifyDialog::rangeHint(ModifyDialogSpec{ModifyDialogSpec::Kind::border}),
                  QStringLiteral("Enter a value between 1 and 200 pixels."));
        EXPECT_EQ(SelectionModifyDialog::parsedValue(QStringLiteral("1,000")), 1000.0);
        EXPECT_EQ(SelectionModifyDialog::parsedValue(QStringLiteral("0.5")), 0.5);
    }
    {
        const LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(SelectionModifyDialog::parsedValue(QStringLiteral("0,5")), 0.5);
        EXPECT_EQ(SelectionModifyDialog::formattedValue(ModifyDialogSpec{ModifyDialogSpec::Kind::feather}, 2.26),
                  QStringLiteral("2,3"));
        EXPECT_EQ(SelectionModifyDialog::rangeHint(ModifyDialogSpec{ModifyDialogSpec::Kind::feather}),
                  QStringLiteral("Enter a value between 0,1 and 1.000 pixels."));
    }
}

TEST(SelectionModifySheet, TheAnswerBecomesWholePixelsExceptForFeather)
{
    using K = ModifyDialogSpec::Kind;
    struct Case {
        K kind;
        double value;
        double amount;
    };
    const Case cases[] = {{K::expand, 2.5, 3},  {K::expand, 2.4, 2},      {K::contract, -2.5, -3},
                          {K::border, 4.5, 5},  {K::feather, 2.25, 2.25}, {K::smooth, 1e15, 1e15}};
    for (const Case& c : cases)
        EXPECT_EQ(ModifyDialogSpec{c.kind}.modification(c.value).amount, c.amount) << c.value;
}

TEST(SelectionModifySheet, AnAmountWithNoWholeNumberIsRefusedWithAMessage)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using K = ModifyDialogSpec::Kind;
    const std::pair<K, double> cases[] = {{K::expand, nan}, {K::contract, inf}, {K::border, -inf},
                                          {K::smooth, 1e19}, {K::expand, -1e19}, {K::feather, nan},
                                          {K::feather, inf}};
    for (const auto& [kind, value] : cases) {
        try {
            (void)ModifyDialogSpec{kind}.modification(value);
            ADD_FAILURE() << value << " was accepted";
        } catch (const core::EditError& error) {
            EXPECT_FALSE(std::string(error.what()).empty());
        }
    }
}

// ---------------------------------------------------------------------- through the commands

TEST(SelectionModifySheet, FieldsOpenAtTheDefaultsOrTheRememberedValueWithinTheLimits)
{
    const LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        const char* command;
        std::optional<double> remembered;
        const char* shown;
    };
    const Case cases[] = {
        {"selection.modify.expand", std::nullopt, "5"},   {"selection.modify.contract", std::nullopt, "5"},
        {"selection.modify.feather", std::nullopt, "10"}, {"selection.modify.border", std::nullopt, "4"},
        {"selection.modify.smooth", std::nullopt, "5"},   {"selection.modify.feather", 0.05, "0.1"},
        {"selection.modify.feather", 2.26, "2.3"},        {"selection.modify.border", 900, "200"},
    };
    for (const Case& c : cases) {
        ShowingRig rig;
        rig.select(PixelRect(50, 30, 40, 20));
        if (c.remembered) {
            const std::string kind = std::string(c.command).substr(std::string("selection.modify.").size());
            rig.settings.set(SelectionSettings::lastModifyValues, std::map<std::string, double>{{kind, *c.remembered}});
        }
        core::TaskHandle run = rig.start(c.command);
        ASSERT_TRUE(spinUntil([&] { return rig.showing.sheet<SelectionModifyDialog>() != nullptr; })) << c.command;
        EXPECT_EQ(rig.showing.sheet<SelectionModifyDialog>()->field()->text(), QString::fromUtf8(c.shown))
            << c.command;
        rig.showing.sheet<SelectionModifyDialog>()->cancel();
        ASSERT_TRUE(spinUntil([&] { return run.isFinished(); }));
    }
}

TEST(SelectionModifySheet, ReturnAppliesTheTypedValueAndEscapeChangesNothing)
{
    const LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const int key : {Qt::Key_Return, Qt::Key_Escape}) {
        ShowingRig rig;
        rig.select(PixelRect(50, 30, 40, 20));
        core::TaskHandle run = rig.start("selection.modify.expand");
        ASSERT_TRUE(spinUntil([&] { return rig.showing.sheet<SelectionModifyDialog>() != nullptr; }));
        SelectionModifyDialog* sheet = rig.showing.sheet<SelectionModifyDialog>();
        sheet->field()->setText(QStringLiteral(" 2.5 "));
        testing::pressSheetKey(sheet->field(), key);
        ASSERT_TRUE(spinUntil([&] { return run.isFinished(); }));
        if (key == Qt::Key_Return) {
            EXPECT_EQ(rig.bounds(), PixelRect(47, 27, 46, 26)); // 2.5 grows by 3
            EXPECT_EQ(rig.settings.get(SelectionSettings::lastModifyValues).at("expand"), 2.5);
        } else {
            EXPECT_EQ(rig.bounds(), PixelRect(50, 30, 40, 20));
            EXPECT_TRUE(rig.settings.get(SelectionSettings::lastModifyValues).empty());
        }
    }
}

TEST(SelectionModifySheet, ReturnDoesNothingWhileTheValueIsInvalid)
{
    ShowingRig rig;
    rig.select(PixelRect(50, 30, 40, 20));
    core::TaskHandle run = rig.start("selection.modify.border");
    ASSERT_TRUE(spinUntil([&] { return rig.showing.sheet<SelectionModifyDialog>() != nullptr; }));
    SelectionModifyDialog* sheet = rig.showing.sheet<SelectionModifyDialog>();
    sheet->field()->setText(QStringLiteral("201"));
    testing::pressSheetKey(sheet->field(), Qt::Key_Return);
    testing::spinFor(30);
    EXPECT_FALSE(run.isFinished());
    ASSERT_TRUE(rig.showing.dialog);
    EXPECT_TRUE(rig.showing.dialog->isVisible());
    sheet->cancel();
    ASSERT_TRUE(spinUntil([&] { return run.isFinished(); }));
}

} // namespace
} // namespace tavrin::selection
