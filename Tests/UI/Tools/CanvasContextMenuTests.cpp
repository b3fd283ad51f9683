// A right click on the canvas shows the menu its window provides, chosen by
// whether the document has a selection.
#include "UI/Tools/CanvasControllerSupport.h"

#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrin;

TEST(CanvasContextMenu, ShowsTheProvidedMenuForTheSelectionStateAndNothingWithoutOne)
{
    ui::testing::CanvasRig rig;
    rig.controller->showContextMenu({10, 10});  // no provider: nothing happens
    std::vector<bool> asked;
    QPointer<QMenu> shown;
    rig.controller->contextMenuProvider = [&](bool hasSelection) -> QMenu* {
        asked.push_back(hasSelection);
        if (asked.size() == 1) return nullptr;
        shown = new QMenu;
        shown->addAction(QStringLiteral("Item"));
        return shown.data();
    };
    rig.controller->showContextMenu({10, 10});
    rig.controller->showContextMenu({10, 10});
    EXPECT_EQ(asked, (std::vector<bool>{false, false}));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    shown->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.isNull(); })) << "the canvas deletes the menu once closed";
}
