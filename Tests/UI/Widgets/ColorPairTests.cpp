#include "UI/Widgets/ColorPairView.h"
#include "UI/Widgets/DocumentColors.h"

#include "Core/Model/ColorState.h"

#include <QColorDialog>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::ui;

namespace {

QImage grab(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

class CountingListener : public KeyDocumentProfileListener {
public:
    void keyDocumentProfileDidChange() override { ++calls; }
    int calls = 0;
};

} // namespace

TEST(ColorPair, ResetGivesBlackAndWhiteAndSwapTwiceRestores)
{
    core::ColorState colors;
    colors.setForeground({1, 0, 0, 1});
    colors.setBackground({0, 0, 1, 0.5f});
    ColorPairView pair(colors, {});
    EXPECT_EQ(pair.size(), QSize(44, 50));
    EXPECT_EQ(pair.foregroundSwatch()->accessibleDescription(), "#FF0000");

    pair.swapButton()->click();
    EXPECT_EQ(colors.foreground(), (core::RGBAColor{0, 0, 1, 0.5f}));
    pair.swapButton()->click();
    EXPECT_EQ(colors.foreground(), (core::RGBAColor{1, 0, 0, 1}));

    pair.resetButton()->click();
    EXPECT_EQ(colors.foreground(), core::RGBAColor::black);
    EXPECT_EQ(colors.background(), core::RGBAColor::white);
    EXPECT_EQ(pair.swapButton()->toolTip(), "Swap colors (X)");
    EXPECT_EQ(pair.resetButton()->toolTip(), "Default colors (D)");
}

TEST(ColorPair, TranslucentSwatchShowsTheCheckerboard)
{
    ColorSwatch swatch(core::RGBAColor{0, 0, 0, 0}, 20);
    swatch.resize(24, 24);
    const QImage image = grab(swatch);
    // Cells of 4 points from the square's corner at (2, 2): the first is white, the next grey.
    EXPECT_EQ(QColor(image.pixel(4, 4)), QColor(Qt::white));
    EXPECT_EQ(qRed(image.pixel(8, 4)), 204);
}

TEST(ColorPair, WithoutAProfileSwatchesShowSRGBValues)
{
    ColorSwatch swatch(core::RGBAColor{0.2f, 0.4f, 0.6f, 1}, 20);
    const QColor shown = swatch.shownColor();
    EXPECT_NEAR(shown.redF(), 0.2, 1e-3);
    EXPECT_NEAR(shown.blueF(), 0.6, 1e-3);
}

TEST(DocumentColors, ExtendedSRGBOfDisplayP3GreenIsUnclamped)
{
    const core::RGBAColor green{0, 1, 0, 1};
    const core::RGBAColor wide = DocumentColors::extendedSRGB(green, core::ColorProfile::displayP3());
    EXPECT_GT(wide.g, 1.0f);
    EXPECT_LT(wide.r, 0.0f);
    EXPECT_LT(wide.b, 0.0f);
    EXPECT_EQ(DocumentColors::extendedSRGB(green, core::ColorProfile::sRGB()), green);
}

TEST(DocumentColors, ExtendedSRGBColourCountsAsAlreadyInSRGB)
{
    const auto colour = core::SpaceColor::make(core::ColorSpace::named(core::ColorSpace::Name::extendedSRGB),
                                               {1.2, 0.5, -0.1}, 1);
    ASSERT_TRUE(colour);
    EXPECT_EQ(DocumentColors::documentColor(*colour, core::ColorProfile::sRGB()), (core::RGBAColor{1, 0.5f, 0, 1}));
    EXPECT_FALSE(DocumentColors::valuesIfAlreadyIn(core::ColorProfile::displayP3(), *colour));
    EXPECT_FALSE(DocumentColors::documentColor(QColor(), core::ColorProfile::sRGB())); // no components
}

TEST(DocumentColors, PickerBindingCanForceOpaque)
{
    core::RGBAColor stored{0, 0, 0, 1};
    DocumentColors::ColorBinding binding{[&] { return stored; }, [&](core::RGBAColor c) { stored = c; }};
    auto picker = DocumentColors::pickerBinding(binding, core::ColorProfile::sRGB(), true);
    picker.set(core::SpaceColor::sRGB(0.5, 0.25, 1, 0.3));
    EXPECT_EQ(stored, (core::RGBAColor{0.5f, 0.25f, 1, 1}));
    auto translucent = DocumentColors::pickerBinding(binding, core::ColorProfile::sRGB(), false);
    translucent.set(core::SpaceColor::sRGB(0.5, 0.25, 1, 0.5));
    EXPECT_FLOAT_EQ(stored.a, 0.5f);
}

TEST(KeyDocumentProfile, ReportsAnnounceChangesOfOwnerOrProfile)
{
    KeyDocumentProfile profiles;
    auto listener = std::make_shared<CountingListener>();
    profiles.addListener(listener);
    profiles.addListener(listener); // listed once
    auto first = std::make_unique<QObject>();
    QObject second;
    auto p3 = [] { return std::optional(core::ColorProfile::displayP3()); };
    profiles.report(first.get(), p3);
    profiles.report(first.get(), p3);
    EXPECT_EQ(profiles.changes(), 1);
    EXPECT_EQ(listener->calls, 1);
    profiles.report(&second, p3);
    EXPECT_EQ(profiles.changes(), 2);
    EXPECT_EQ(profiles.profile(), core::ColorProfile::displayP3());

    profiles.report(first.get(), p3);
    first.reset(); // the reporting window goes
    EXPECT_EQ(profiles.profile(), core::ColorProfile::sRGB());
    EXPECT_EQ(profiles.changes(), 3);

    listener.reset(); // a released listener is dropped at the next change
    profiles.report(&second, [] { return std::optional<core::ColorProfile>(); });
    EXPECT_EQ(profiles.changes(), 4);
    EXPECT_EQ(profiles.profile(), core::ColorProfile::sRGB());
}

TEST(ColorPanelBridge, EditsOneSideOpaqueAndLeavesForeignColoursAlone)
{
    KeyDocumentProfile profiles;
    QColorDialog dialog;
    ColorPanelBridge bridge(profiles, &dialog);
    core::ColorState colors;
    bridge.edit(colors, false);
    EXPECT_EQ(dialog.currentColor(), QColor(Qt::white));
    EXPECT_EQ(profiles.panelClient(), &bridge);

    dialog.setCurrentColor(QColor::fromRgbF(1, 0, 0, 0.5f));
    EXPECT_EQ(colors.background(), (core::RGBAColor{1, 0, 0, 1}));
    dialog.setCurrentColor(QColor(204, 77, 77));
    const core::RGBAColor chosen = colors.background();
    EXPECT_NEAR(chosen.r, 0.8, 1e-6);
    EXPECT_EQ(chosen.a, 1);
    EXPECT_EQ(colors.foreground(), core::RGBAColor::black);

    // While the dialog still shows the bridge's colour, a new profile renders it anew;
    // the colour state itself does not change.
    dialog.show();
    QObject owner;
    auto listener = std::shared_ptr<KeyDocumentProfileListener>(&bridge, [](KeyDocumentProfileListener*) {});
    profiles.addListener(listener);
    profiles.report(&owner, [] { return std::optional(core::ColorProfile::displayP3()); });
    EXPECT_EQ(bridge.profileChangesWhileClient(), 1);
    EXPECT_EQ(colors.background(), chosen);
    EXPECT_NE(dialog.currentColor(), QColor(204, 77, 77)); // the same values as Display P3, shown in sRGB

    // Another control's colour in the dialog is never overwritten.
    QSignalBlocker quiet(&dialog);
    dialog.setCurrentColor(QColor(Qt::green));
    QObject other;
    profiles.report(&other, [] { return std::optional(core::ColorProfile::sRGB()); });
    EXPECT_EQ(dialog.currentColor(), QColor(Qt::green));
    dialog.hide();

    const core::RGBAColor before = colors.background();
    bridge.changed(QColor()); // a colour without components changes nothing
    EXPECT_EQ(colors.background(), before);
}
