// The sections and titles of blend-mode menus.
#include "Features/Layers/Model/BlendModeMenu.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tavrin;
using namespace tavrin::layers;
using MenuMode = core::LayerBlendMode;
using Sections = std::vector<std::vector<MenuMode>>;

TEST(BlendModeMenu, SixSectionsOfTheFifteenOfferedModesAndPassThroughFirstForGroups)
{
    const Sections layer{{MenuMode::normal},
                         {MenuMode::darken, MenuMode::multiply, MenuMode::colorBurn},
                         {MenuMode::lighten, MenuMode::screen, MenuMode::colorDodge},
                         {MenuMode::overlay, MenuMode::softLight, MenuMode::hardLight},
                         {MenuMode::difference},
                         {MenuMode::hue, MenuMode::saturation, MenuMode::color, MenuMode::luminosity}};
    Sections group = layer;
    group[0] = {MenuMode::passThrough, MenuMode::normal};
    EXPECT_EQ(BlendModeMenu::sections(false), layer);
    EXPECT_EQ(BlendModeMenu::sections(true), group);

    for (bool forGroup : {false, true})
        for (const auto& section : BlendModeMenu::sections(forGroup))
            for (MenuMode hidden : {MenuMode::dissolve, MenuMode::linearBurn, MenuMode::darkerColor, MenuMode::linearDodge,
                                MenuMode::lighterColor, MenuMode::vividLight, MenuMode::linearLight, MenuMode::pinLight,
                                MenuMode::hardMix, MenuMode::exclusion, MenuMode::subtract, MenuMode::divide})
                EXPECT_EQ(std::count(section.begin(), section.end(), hidden), 0);
}

TEST(BlendModeMenu, TitlesAreTheModesTitlesKeptOnceResolved)
{
    EXPECT_EQ(BlendModeMenu::title(MenuMode::colorBurn), "Color Burn");
    EXPECT_EQ(BlendModeMenu::title(MenuMode::passThrough), "Pass Through");
    EXPECT_EQ(&BlendModeMenu::title(MenuMode::colorBurn), &BlendModeMenu::title(MenuMode::colorBurn));
}
