#include "UI/Widgets/Accessibility.h"
#include "UI/Widgets/LeerlaufFrage.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrin::ui;

TEST(LeerlaufFrage, InputYoungerThanAQuarterSecondIsRunning)
{
    EXPECT_FALSE(LeerlaufFrage::laeuft(true, 0.25));
    EXPECT_TRUE(LeerlaufFrage::laeuft(true, 0.2499));
    EXPECT_FALSE(LeerlaufFrage::laeuft(false, 0.0));
}

TEST(LeerlaufFrage, AnInactiveApplicationIsIdle)
{
    // The offscreen test application is never the active application.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
        EXPECT_FALSE(LeerlaufFrage::nutzerEingabeLaeuft());
    }
}

TEST(LeerlaufFrage, InputEventsAreNoted)
{
    (void)LeerlaufFrage::sekundenSeitEingabe(); // starts watching
    QPushButton target;
    QTest::keyClick(&target, Qt::Key_A);
    EXPECT_LT(LeerlaufFrage::sekundenSeitEingabe(), LeerlaufFrage::grenzeSekunden);
}

TEST(MenuAccessibility, LabelAndOptionalValue)
{
    QPushButton picker;
    menuAccessibility(&picker, "ui.status.zoom");
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&picker);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(element->text(QAccessible::Name), "ui.status.zoom"); // verbatim, not looked up
    EXPECT_TRUE(element->text(QAccessible::Value).isEmpty());

    menuAccessibility(&picker, "Pivot", QString("Centre"));
    element = QAccessible::queryAccessibleInterface(&picker);
    EXPECT_EQ(element->text(QAccessible::Name), "Pivot");
    EXPECT_EQ(element->text(QAccessible::Value), "Centre");
}
