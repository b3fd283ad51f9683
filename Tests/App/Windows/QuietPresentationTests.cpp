// Errors in quiet runs are recorded instead of shown, with or without a window.
#include "Core/Support/CoreErrors.h"
#include "UI/Canvas/QuietPresentation.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tavrin;
namespace quiet = tavrin::ui::QuietPresentation;

TEST(QuietPresentation, ATestHostRunIsQuiet)
{
    EXPECT_TRUE(quiet::isQuiet());
}

TEST(QuietPresentation, EachErrorAddsOneEntryWithOrWithoutAWindow)
{
    QWidget window;
    const qsizetype before = quiet::suppressedErrors().size();
    quiet::presentError(std::make_exception_ptr(std::runtime_error("first")), &window);
    quiet::presentError(std::make_exception_ptr(std::runtime_error("first")), nullptr);
    ASSERT_EQ(quiet::suppressedErrors().size(), before + 2);
    EXPECT_EQ(quiet::suppressedErrors().last(), QStringLiteral("first"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(QuietPresentation, DescriptionsOfTheProgramsErrorsAndOfUnknownThrows)
{
    EXPECT_FALSE(quiet::description(std::make_exception_ptr(core::EditError::busy())).isEmpty());
    EXPECT_EQ(quiet::description(std::make_exception_ptr(42)), QStringLiteral("Unknown error"));
    EXPECT_EQ(quiet::description(nullptr), QStringLiteral("Unknown error"));
}

TEST(QuietPresentation, ANormalRunShowsASheetAndRecordsNothing)
{
    QWidget window;
    window.show();
    const qsizetype before = quiet::suppressedErrors().size();
    quiet::presentError(std::make_exception_ptr(std::runtime_error("shown")), &window, false);
    EXPECT_EQ(quiet::suppressedErrors().size(), before);
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    modal->close();
}
