#include "UI/Widgets/DesignTokens.h"

#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

#include <set>

using namespace tavrin::ui;

TEST(DesignTokens, EveryTokenIsADistinctCatalogueColour)
{
    const QColor tokens[] = {DesignTokens::surfaceChrome(),   DesignTokens::surfacePanel(),
                             DesignTokens::surfacePanelHeader(), DesignTokens::surfaceRaised(),
                             DesignTokens::surfaceInput(),    DesignTokens::surfaceHover(),
                             DesignTokens::surfaceToolSelected(), DesignTokens::textPrimary(),
                             DesignTokens::textSecondary(),   DesignTokens::textTertiary(),
                             DesignTokens::borderSeparator(), DesignTokens::borderControl(),
                             DesignTokens::canvasPasteboard()};
    std::set<QRgb> values;
    for (const QColor& c : tokens) {
        ASSERT_TRUE(c.isValid());
        values.insert(c.rgb());
    }
    EXPECT_EQ(values.size(), 13u);
    EXPECT_EQ(DesignTokens::color("surface.chrome"), DesignTokens::surfaceChrome());
    EXPECT_EQ(DesignTokens::nsColor("canvas.pasteboard"), DesignTokens::canvasPasteboard());
}

TEST(DesignTokens, UnknownNameGivesWindowBackgroundOrNoColour)
{
    EXPECT_EQ(DesignTokens::nsColor("no.such.colour"), QApplication::palette().color(QPalette::Window));
    EXPECT_FALSE(DesignTokens::color("no.such.colour").isValid());
}
