// The move tool's options bar and the free transform bar: settings they
// store, the align buttons' order, linked scaling, range limits, the
// reference point after a turn and the interpolation picker.
#include "Features/Transform/UI/MoveOptionsBar.h"

#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"
#include "Features/Transform/Tools/FreeTransformSession.h"
#include "Features/Transform/Tools/MoveTool.h"
#include "Features/Transform/TransformSettings.h"
#include "Features/Transform/TransformTestSupport.h"
#include "UI/Widgets/FakeToolContext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

namespace tavrin::transform::tests {
namespace {

struct MoveBarContext : ui::fakes::FakeToolContext {
    std::unique_ptr<UserDefaults> defaults = UserDefaults::temporary();
    SettingsStore store{*defaults};
    SettingsStore& settings() override { return store; }
};

TEST(MoveOptionsBar, AutoSelectTargetIsStoredAndFollowsTheCheckbox)
{
    MoveBarContext context;
    auto tool = std::make_shared<MoveTool>();
    std::unique_ptr<QWidget> bar(MoveOptionsBar::moveOptions(*tool, context));
    auto* check = bar->findChild<QCheckBox*>();
    auto* picker = bar->findChild<QComboBox*>();
    ASSERT_TRUE(check && picker);
    EXPECT_FALSE(check->isChecked());
    EXPECT_FALSE(picker->isEnabled());
    EXPECT_EQ(picker->currentIndex(), 0);

    Q_EMIT picker->activated(1);
    EXPECT_TRUE(context.store.get(TransformSettings::autoSelectGroups));
    picker->setCurrentIndex(1);
    check->click();
    EXPECT_TRUE(context.store.get(TransformSettings::autoSelect));
    EXPECT_TRUE(picker->isEnabled());
    EXPECT_EQ(picker->currentIndex(), 1);
    check->click();
    EXPECT_FALSE(picker->isEnabled());
    EXPECT_EQ(picker->currentIndex(), 1);
}

TEST(MoveOptionsBar, AlignButtonsStandInTheirOrder)
{
    MoveBarContext context;
    auto tool = std::make_shared<MoveTool>();
    std::unique_ptr<QWidget> bar(MoveOptionsBar::moveOptions(*tool, context));
    auto* row = bar->findChild<QWidget*>(QStringLiteral("transform.align"));
    ASSERT_NE(row, nullptr);
    const auto buttons = row->findChildren<QToolButton*>();
    const std::vector<std::string> expected{"Align Left Edges", "Align Horizontal Centers", "Align Right Edges",
                                            "Align Top Edges",  "Align Vertical Centers",   "Align Bottom Edges"};
    ASSERT_EQ(buttons.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(buttons[qsizetype(i)]->toolTip().toStdString(), expected[i]);
}

struct FreeBarFixture {
    std::unique_ptr<UserDefaults> defaults = UserDefaults::temporary();
    SettingsStore store{*defaults};
    LayerNode layer = pixelLayer();
    DocumentState state = document({2000, 1000}, {layer}, {colorGrid(PixelRect(10, 20, 100, 50), kRed)});
    std::shared_ptr<FreeTransformSession> session;
    std::unique_ptr<QWidget> bar;

    explicit FreeBarFixture(FreeTransformMode mode = FreeTransformMode::free)
        : session(std::make_shared<FreeTransformSession>(mode, TransformTarget::layer(layer.id),
                                                         RectF{10, 20, 100, 50}, Interpolation::bicubic,
                                                         DocumentID::make(), state, std::nullopt,
                                                         PixelSize{2000, 1000})),
          bar(FreeTransformOptionsBar::make(session, store, [] {}, [] {}))
    {
    }
    void type(const char* field, const QString& text)
    {
        auto* edit = bar->findChild<QLineEdit*>(QString::fromLatin1(field));
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
        Q_EMIT edit->editingFinished();
    }
};

TEST(FreeTransformOptionsBar, LinkedWidthScalesTheHeightAndFieldsKeepTheirRange)
{
    struct Case {
        bool linked;
        QString typed;
        double width, height;
    };
    const Case cases[] = {
        {true, "50", 50, 50},
        {false, "50", 50, 100},
        {false, "200000", 100000, 100},
        {false, "abc", 100, 100},
    };
    for (const auto& c : cases) {
        FreeBarFixture f;
        if (!c.linked) f.bar->findChild<QToolButton*>(QStringLiteral("transform.field.link"))->click();
        f.type("w", c.typed);
        EXPECT_NEAR(f.session->widthPercent(), c.width, 1e-9) << c.typed.toStdString();
        EXPECT_NEAR(f.session->heightPercent(), c.height, 1e-9) << c.typed.toStdString();
    }
}

TEST(FreeTransformOptionsBar, CenterAfterATurnIsTheTurnedCentre)
{
    FreeBarFixture f;
    FreeTransformOptionsBar::movePivot(*f.session, 0);
    f.session->setAngleDegrees(90);
    FreeTransformOptionsBar::movePivot(*f.session, 4);
    const PointF expected = f.session->box().matrix().apply(PointF{60, 45});
    EXPECT_NEAR(f.session->pivotX(), expected.x, 1e-9);
    EXPECT_NEAR(f.session->pivotY(), expected.y, 1e-9);
    EXPECT_EQ(f.session->box().pivotUnit, (PointF{0.5, 0.5}));
    // The turn about the top-left corner moved the centre away from the bounds' centre.
    EXPECT_GT(std::abs(expected.x - 60) + std::abs(expected.y - 45), 1);
}

TEST(FreeTransformOptionsBar, InterpolationPickerIsRememberedAndAbsentForTheOutline)
{
    FreeBarFixture f;
    auto* picker = f.bar->findChild<QComboBox*>(QStringLiteral("transform.field.interpolation"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentIndex(), int(Interpolation::bicubic));
    Q_EMIT picker->activated(int(Interpolation::nearest));
    EXPECT_EQ(f.session->interpolation(), Interpolation::nearest);
    EXPECT_EQ(TransformSettings::interpolationValue(f.store.get(TransformSettings::transformInterpolation)),
              Interpolation::nearest);

    FreeBarFixture mask(FreeTransformMode::selectionMask);
    EXPECT_EQ(mask.bar->findChild<QComboBox*>(QStringLiteral("transform.field.interpolation")), nullptr);
}

} // namespace
} // namespace tavrin::transform::tests
