// The chrome of a window follows the models it shows without anybody telling
// it: the colour pair the colour state, the status bar and the jobs pop-over
// the job centre. Also what the chrome shows in place of symbols and what
// assistive technology reads of the quick mask button.
#include "Core/IO/FeatureRegistry.h"
#include "Core/Jobs/Jobs.h"
#include "Core/Model/ColorState.h"
#include "UI/Widgets/ColorPairView.h"
#include "UI/Widgets/JobsPopover.h"
#include "UI/Widgets/QuickMaskControl.h"
#include "UI/Widgets/StatusBar.h"
#include "UI/Widgets/SystemSymbols.h"
#include "UI/Widgets/ToolPalette.h"
#include "UI/Widgets/ToolSelection.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace tavrin;
using namespace tavrin::ui;

namespace {

class ChromeModels : public StatusBarModels {
public:
    double zoom() const override { return zoom_; }
    void setZoom(double factor) override { zoom_ = factor; }
    core::CanvasInfo canvas() const override { return {core::PixelSize{100, 100}, core::ColorProfile::sRGB(), 72}; }
    std::optional<core::PointF> documentLocation() const override { return std::nullopt; }
    double zoom_ = 1;
};

core::JobInfo chromeJob(const std::string& title)
{
    return core::JobInfo{QUuid::createUuid(), title, std::nullopt, std::nullopt, std::nullopt};
}

/// Pixels of a widget's rendering that differ clearly from its background colour.
int inkedPixels(QWidget& widget)
{
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb ground = widget.palette().color(QPalette::Window).rgb();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            count += std::abs(qGray(p) - qGray(ground)) > 40;
        }
    return count;
}

} // namespace

TEST(ChromeFollowsModels, TheColourPairShowsEveryChangeOfTheColourState)
{
    core::ColorState colors;
    ColorPairView pair(colors, nullptr);
    const auto shown = [&] {
        return std::pair(pair.foregroundSwatch()->color(), pair.backgroundSwatch()->color());
    };
    const core::RGBAColor blue(0, 0, 1, 1);
    // Each change comes from outside the pair (a canvas key, the colour dialog, another window).
    struct Step {
        const char* what;
        std::function<void()> change;
        core::RGBAColor foreground, background;
    } steps[] = {
        {"swap (x)", [&] { colors.swap(); }, core::RGBAColor::white, core::RGBAColor::black},
        {"default colours (d)", [&] { colors.reset(); }, core::RGBAColor::black, core::RGBAColor::white},
        {"the colour dialog", [&] { colors.setForeground(blue); }, blue, core::RGBAColor::white},
        {"a background change", [&] { colors.setBackground(blue); }, blue, blue},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(shown(), std::pair(step.foreground, step.background)) << step.what;
        EXPECT_EQ(pair.foregroundSwatch()->accessibleDescription(),
                  QString::fromStdString(step.foreground.hexString()))
            << step.what;
    }
}

TEST(ChromeFollowsModels, AJobThatStartsAdvancesAndEndsUpdatesTheStatusBarAndAnOpenPopover)
{
    core::JobCenter jobs;
    ChromeModels models;
    StatusBar bar(models, jobs);
    JobsPopover popover(jobs);
    popover.show();
    const core::JobInfo info = chromeJob("Upscale");
    const auto rowTexts = [&] {
        QCoreApplication::processEvents();
        QStringList texts;
        for (QWidget* row : popover.rows())
            for (QLabel* label : row->findChildren<QLabel*>()) texts << label->text();
        return texts;
    };

    jobs.registerJob(info, std::nullopt);
    EXPECT_TRUE(bar.jobsShown());
    EXPECT_EQ(bar.jobsText(), QStringLiteral("AI: 1 tasks"));
    EXPECT_EQ(rowTexts(), QStringList{"Upscale"});

    jobs.update(info.id, 0.5, std::string("Half way"));
    EXPECT_EQ(rowTexts(), (QStringList{"Upscale", "Half way"}));
    ASSERT_EQ(popover.rows().size(), 1u);
    auto* progress = popover.rows().front()->findChild<QProgressBar*>();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->value(), progress->maximum() / 2);

    jobs.setState(info.id, core::JobState::finished());
    EXPECT_FALSE(bar.jobsShown());
    EXPECT_EQ(rowTexts(), (QStringList{"Upscale", "Half way", "Done"}));
}

TEST(ChromeFollowsModels, ReturnAndEscapeInTheZoomFieldHandTheKeyboardBackAndTheFieldFitsTwoDecimals)
{
    core::JobCenter jobs;
    ChromeModels models;
    StatusBar bar(models, jobs);
    int handedBack = 0;
    bar.onEditingDone = [&] { ++handedBack; };
    bar.zoomField()->setText(QStringLiteral("150"));
    QTest::keyClick(bar.zoomField(), Qt::Key_Return);
    EXPECT_EQ(models.zoom_, 1.5);
    EXPECT_EQ(handedBack, 1);
    bar.zoomField()->setText(QStringLiteral("300"));
    QTest::keyClick(bar.zoomField(), Qt::Key_Escape);
    EXPECT_EQ(handedBack, 2);
    EXPECT_EQ(models.zoom_, 1.5) << "Escape applies nothing";

    const QFontMetrics metrics(bar.zoomField()->font());
    EXPECT_GE(bar.zoomField()->width(), metrics.horizontalAdvance(StatusBar::format(1.4722)) + 8);
}

TEST(SystemSymbols, EveryKnownSymbolHasAPictureAndAnUnknownNameIsNotFound)
{
    for (const SystemSymbols::Entry& entry : SystemSymbols::table()) {
        EXPECT_FALSE(entry.themeName.isEmpty()) << entry.symbol;
        // Our own artwork exists for every symbol, whatever the theme has.
        const QPixmap own = QIcon(entry.fallback).pixmap(16, 16);
        ASSERT_FALSE(own.isNull()) << entry.symbol;
        const QImage image = own.toImage().convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) > 128;
        EXPECT_GT(opaque, 6) << entry.symbol << " draws next to nothing";
        EXPECT_FALSE(SystemSymbols::icon(entry.symbol).isNull()) << entry.symbol;
    }
    EXPECT_EQ(SystemSymbols::lookup("no.such.symbol"), std::nullopt);
    EXPECT_TRUE(SystemSymbols::icon("no.such.symbol").isNull());
    for (const char* used : {"hand.raised", "magnifyingglass", "paintbrush.pointed", "sparkles", "sidebar.right",
                             "gearshape", "circle.dashed", "arrow.triangle.swap"})
        EXPECT_TRUE(SystemSymbols::lookup(used).has_value()) << used;
}

TEST(SystemSymbols, ThePaletteShowsPicturesNeverLetters)
{
    core::FeatureRegistry registry;
    // The symbols of the program's own tools (hand, zoom, reference brush) and one nobody knows.
    std::int64_t order = 100;
    for (const char* symbol : {"paintbrush.pointed", "hand.raised", "magnifyingglass"}) {
        core::ToolGroupDescriptor g;
        g.id = core::ToolGroupID(symbol);
        g.title = core::LocalizedString("UI", symbol, symbol);
        g.order = order++;
        registry.registerToolGroup(g);
        registry.registerTool({symbol, core::LocalizedString("UI", symbol, symbol), symbol, g.id, 0,
                               [] { return std::unique_ptr<core::Tool>(); }});
    }
    core::ToolGroupDescriptor unknown;
    unknown.id = core::ToolGroupID("t.unknown");
    unknown.title = core::LocalizedString("UI", "t.unknown", "Unknown");
    unknown.order = 950;
    registry.registerToolGroup(unknown);
    registry.registerTool({"t.unknown", core::LocalizedString("UI", "t.unknown", "Unknown"), "no.such.symbol",
                           unknown.id, 0, [] { return std::unique_ptr<core::Tool>(); }});
    auto shared = std::shared_ptr<const core::FeatureRegistry>(&registry, [](const core::FeatureRegistry*) {});
    ToolSelection selection(shared);
    core::ColorState colors;
    ToolPalette palette(registry, selection, colors, nullptr, nullptr);
    palette.resize(ToolPalette::columnWidth, 400);
    palette.show();
    ASSERT_EQ(palette.buttons().size(), 4u);
    for (ToolGroupButton* button : palette.buttons()) {
        // Drawn by the table (the theme's picture or our own), not as a letter.
        const std::string symbol = button->shown()->symbol;
        if (symbol != "no.such.symbol") {
            EXPECT_TRUE(SystemSymbols::lookup(symbol).has_value()) << symbol;
        }
        EXPECT_GT(inkedPixels(*button), 12) << symbol << ": an empty button";
    }
    // A symbol nobody knows shows the generic tool picture: the same pixels
    // whatever the tool's title is.
    ToolGroupButton* odd = palette.buttons().back();
    QImage before = odd->grab().toImage();
    core::ToolDescriptor renamed = *odd->shown();
    EXPECT_EQ(renamed.symbol, "no.such.symbol");
    QImage letter(before.size(), QImage::Format_ARGB32_Premultiplied);
    letter.fill(Qt::transparent);
    {
        QPainter p(&letter);
        p.setPen(Qt::white);
        p.drawText(letter.rect(), Qt::AlignCenter, QStringLiteral("U"));
    }
    EXPECT_NE(before.convertToFormat(QImage::Format_ARGB32), letter.convertToFormat(QImage::Format_ARGB32));
}

TEST(QuickMaskAccessibility, TheButtonReadsItsModeAndOffersTheOptions)
{
    QuickMaskControl control;
    int options = 0, toggles = 0;
    control.setOnOpenOptions([&] { ++options; });
    control.setOnToggle([&] { ++toggles; });
    QWidget holder;
    auto* button = new QuickMaskButton(control, &holder);
    holder.show();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Edit in Quick Mask Mode (Q)"));
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("Off"));
    EXPECT_EQ(button->objectName(), QStringLiteral("qv.toolPalette.quickMask"));
    QAccessibleActionInterface* actions = face->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QStringLiteral("Quick Mask Options")));

    actions->doAction(QStringLiteral("Quick Mask Options"));
    EXPECT_EQ(options, 0) << "disabled: nothing happens";
    control.setEnabled(true);
    control.setActive(true);
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("On"));
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Edit in Standard Mode (Q)"));
    actions->doAction(QStringLiteral("Quick Mask Options"));
    EXPECT_EQ(options, 1);
    EXPECT_EQ(toggles, 0) << "the options action does not switch the mode";
}

TEST(ToolGroupKeys, ADoubledKeyBelongsToTheGroupRegisteredFirst)
{
    core::FeatureRegistry registry;
    auto group = [&](const std::string& id, std::int64_t order, std::optional<char32_t> key) {
        core::ToolGroupDescriptor g;
        g.id = core::ToolGroupID(id);
        g.title = core::LocalizedString("UI", id, id);
        g.order = order;
        g.shortcut = key;
        registry.registerToolGroup(g);
    };
    auto tool = [&](const std::string& id, const std::string& inGroup) {
        registry.registerTool({id, core::LocalizedString("UI", id, id), "square", core::ToolGroupID(inGroup), 0,
                               [] { return std::unique_ptr<core::Tool>(); }});
    };
    // Registered first but sorted after: its order is higher.
    group("first", 500, U'm');
    group("second", 100, U'M');
    group("empty", 50, U'e');
    group("later", 60, U'e');
    tool("first.a", "first");
    tool("second.b", "second");
    tool("later.c", "later");
    auto shared = std::shared_ptr<const core::FeatureRegistry>(&registry, [](const core::FeatureRegistry*) {});
    ToolSelection selection(shared);
    EXPECT_TRUE(selection.activateGroup(U'm', false));
    EXPECT_EQ(selection.activeToolID(), "first.a");
    selection.activate("second.b");
    EXPECT_TRUE(selection.activateGroup(U'M', true));
    EXPECT_EQ(selection.activeToolID(), "first.a") << "cycling from another group lands on the key's owner";
    // A keyed group without tools ends the search: the later group never gets the key.
    EXPECT_FALSE(selection.activateGroup(U'e', false));
    EXPECT_EQ(selection.activeToolID(), "first.a");
    EXPECT_TRUE(selection.hasGroup(U'e'));
}
