// The shape options bar: its groups per kind, the colour-source pop-ups, the
// stroke width that follows the stroke, clamped number fields and the reset.
#include "Features/Text/Tools/PacedGroup.h"
#include "Features/Text/Tools/ShapeOptionsBar.h"

#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"
#include "UI/Widgets/NumberField.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <any>
#include <functional>

using namespace tavrin;
using namespace tavrin::text;
using Source = ShapeToolOptions::ColorSource;
using GroupKind = ShapeOptionsGroupView::Kind;

namespace {

/// A group view built from its request and shown until its controls exist.
std::unique_ptr<ShapeOptionsGroupView> shapeBarShownGroup(GroupKind kind, std::shared_ptr<ShapeToolOptions> options)
{
    auto view = std::make_unique<ShapeOptionsGroupView>(kind, std::move(options));
    view->show();
    QElapsedTimer t;
    t.start();
    while (!view->pacedGroup()->isShowingContent() && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    return view;
}

QStringList shapeBarItems(const QComboBox& box)
{
    QStringList out;
    for (int i = 0; i < box.count(); ++i) out << box.itemText(i);
    return out;
}

void shapeBarType(ui::NumberField& field, const QString& text)
{
    field.lineEdit()->selectAll();
    QTest::keyClicks(field.lineEdit(), text);
}

} // namespace

TEST(ShapeOptionsBar, GroupsPerKind)
{
    auto options = std::make_shared<ShapeToolOptions>();
    struct Case {
        ShapeLayerModel::Kind kind;
        std::vector<std::pair<std::string, std::int64_t>> groups;
    };
    const Case cases[] = {
        {ShapeLayerModel::Kind::rectangle,
         {{"text.shape.fill", 30}, {"text.shape.stroke", 20}, {"text.shape.corner", 10}, {"text.shape.misc", 0}}},
        {ShapeLayerModel::Kind::ellipse, {{"text.shape.fill", 30}, {"text.shape.stroke", 20}, {"text.shape.misc", 0}}},
        {ShapeLayerModel::Kind::line,
         {{"text.shape.lineColor", 30}, {"text.shape.lineWeight", 20}, {"text.shape.misc", 0}}},
    };
    for (const Case& c : cases) {
        const auto groups = ShapeOptionsBar::groups(c.kind, options);
        ASSERT_EQ(groups.size(), c.groups.size());
        for (std::size_t i = 0; i < groups.size(); ++i) {
            EXPECT_EQ(groups[i].id, c.groups[i].first);
            EXPECT_EQ(groups[i].priority, c.groups[i].second);
            // The program builds the view by calling the request's function.
            const auto* make = std::any_cast<std::function<QWidget*()>>(&groups[i].view.state);
            ASSERT_TRUE(make && *make);
            std::unique_ptr<QWidget> view((*make)());
            ASSERT_TRUE(dynamic_cast<ShapeOptionsGroupView*>(view.get()));
        }
    }
}

TEST(ShapeOptionsBar, PopUpsOfferTheirSourcesAndWriteTheChoice)
{
    auto options = std::make_shared<ShapeToolOptions>();
    auto fill = shapeBarShownGroup(GroupKind::fill, options);
    auto line = shapeBarShownGroup(GroupKind::lineColor, options);
    ASSERT_TRUE(fill->popUp() && line->popUp());
    EXPECT_EQ(shapeBarItems(*fill->popUp()->button()),
              (QStringList{"Foreground Color", "Background Color", "None"}));
    EXPECT_EQ(shapeBarItems(*line->popUp()->button()), (QStringList{"Foreground Color", "Background Color"}));
    EXPECT_EQ(line->popUp()->button()->accessibleName(), "Color");

    ColorSourcePopUpButton& button = *fill->popUp()->button();
    button.selected(1);
    EXPECT_EQ(options->fill.peek(), Source::background);
    int changes = 0;
    auto watch = options->fill.observe([&] { ++changes; });
    button.selected(1);
    EXPECT_EQ(changes, 0);
    // An item that carries no colour source changes nothing.
    button.addItem("Stray", QStringLiteral("purple"));
    button.addItem("Bare");
    button.selected(3);
    button.selected(4);
    button.selected(17);
    EXPECT_EQ(options->fill.peek(), Source::background);
    EXPECT_EQ(changes, 0);
    // A change from elsewhere shows at once.
    options->fill.set(Source::none);
    EXPECT_EQ(button.currentText(), "None");
}

TEST(ShapeOptionsBar, StrokeWidthFollowsTheStrokeAndFieldsClamp)
{
    auto options = std::make_shared<ShapeToolOptions>();
    options->stroke.set(Source::foreground);
    auto stroke = shapeBarShownGroup(GroupKind::stroke, options);
    auto corner = shapeBarShownGroup(GroupKind::corner, options);
    ASSERT_TRUE(stroke->numberField() && corner->numberField());
    EXPECT_TRUE(stroke->numberField()->isVisible());

    shapeBarType(*stroke->numberField(), "0");
    EXPECT_EQ(options->strokeWidth.peek(), 0.1);
    shapeBarType(*corner->numberField(), "20000");
    EXPECT_EQ(options->cornerRadius.peek(), 10000);
    shapeBarType(*corner->numberField(), "abc");
    corner->numberField()->commit();
    EXPECT_EQ(options->cornerRadius.peek(), 10000);
    shapeBarType(*stroke->numberField(), "7");
    EXPECT_EQ(options->strokeWidth.peek(), 7);

    stroke->popUp()->button()->selected(2); // None
    EXPECT_EQ(options->stroke.peek(), Source::none);
    EXPECT_FALSE(stroke->numberField()->isVisible());
    stroke->popUp()->button()->selected(1);
    EXPECT_TRUE(stroke->numberField()->isVisible());
    EXPECT_EQ(stroke->numberField()->text(), "7");
}

TEST(ShapeOptionsBar, ResetShowsTheDefaultsAtOnceAndLeavesTheStoredSetting)
{
    std::unique_ptr<core::UserDefaults> defaults = core::UserDefaults::temporary();
    core::SettingsStore settings(*defaults);
    auto options = std::make_shared<ShapeToolOptions>();
    options->fill.set(Source::background);
    options->stroke.set(Source::background);
    options->cornerRadius.set(12);
    options->lineWidth.set(9);
    options->lineColor.set(Source::background);
    options->antiAlias.set(false);
    options->store(settings);

    // The rectangle's bar and a line's bar over the same options.
    auto fill = shapeBarShownGroup(GroupKind::fill, options);
    auto stroke = shapeBarShownGroup(GroupKind::stroke, options);
    auto corner = shapeBarShownGroup(GroupKind::corner, options);
    auto misc = shapeBarShownGroup(GroupKind::misc, options);
    auto lineColor = shapeBarShownGroup(GroupKind::lineColor, options);
    auto weight = shapeBarShownGroup(GroupKind::lineWeight, options);
    ASSERT_TRUE(misc->resetButton() && misc->antiAliasBox());
    EXPECT_FALSE(misc->antiAliasBox()->isChecked());
    EXPECT_EQ(misc->resetButton()->accessibleName(), "Reset Tool");
    EXPECT_EQ(misc->resetButton()->toolTip(), "Reset the tool options to their defaults");

    misc->resetButton()->click();
    EXPECT_EQ(fill->popUp()->button()->currentText(), "Foreground Color");
    EXPECT_EQ(stroke->popUp()->button()->currentText(), "None");
    EXPECT_FALSE(stroke->numberField()->isVisible());
    EXPECT_EQ(corner->numberField()->text(), "0");
    EXPECT_EQ(lineColor->popUp()->button()->currentText(), "Foreground Color");
    EXPECT_EQ(weight->numberField()->text(), "4");
    EXPECT_TRUE(misc->antiAliasBox()->isChecked());
    const auto stored = settings.get(ShapeToolOptions::storageKey()).record;
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->cornerRadius, 12);
    EXPECT_EQ(stored->lineColor, Source::background);

    misc->antiAliasBox()->click();
    EXPECT_FALSE(options->antiAlias.peek());
}
