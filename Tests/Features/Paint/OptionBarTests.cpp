// The paint tools' option bars: which sections and controls each tool shows,
// the lazily filled mode menus, the number, percent and size fields, the
// buttons whose titles follow the options, and the bars' measuring.
#include "Features/Paint/UI/OptionBarWidgets.h"
#include "Features/Paint/UI/OptionsBars.h"

#include "Features/Paint/Model/PatternSelection.h"
#include "UI/Widgets/NumberField.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::paint {
namespace {

namespace F = StrokeToolFeatures;

// The bar features of the tools, as the tools report them.
constexpr F::Flags brushBar = 0x1407F;
constexpr F::Flags pencilBar = 0x78;
constexpr F::Flags eraserBar = 0x140CF;
constexpr F::Flags cloneBar = 0x1435B;
constexpr F::Flags healingBar = 0x141;
constexpr F::Flags spotBar = 0xC041;
constexpr F::Flags toneBar = 0x1C41;
constexpr F::Flags spongeBar = 0x2441;

/// One bar over a store, built from all sections of a list.
template <class Options>
struct BarRig {
    ToolOptionsStore<Options> store;
    int focusCount = 0;
    std::unique_ptr<OptionBarView<Options>> bar;

    BarRig(core::SettingKey<Options> key, const std::vector<OptionSection<Options>>& sections) : store(std::move(key))
    {
        bar.reset(OptionBars::make<Options>(
            store, [&](OptionBarView<Options>& b) { for (const auto& s : sections) s.build(b); },
            [this] { ++focusCount; }));
    }
    /// The number field whose spoken name is `name`.
    QLineEdit* field(const QString& name) const
    {
        for (QLineEdit* e : bar->template findChildren<QLineEdit*>())
            if (e->accessibleName() == name) return e;
        return nullptr;
    }
    /// The row holding a label with the text.
    QWidget* row(const QString& label) const
    {
        for (QLabel* l : bar->template findChildren<QLabel*>())
            if (l->text() == label) return l->parentWidget();
        return nullptr;
    }
};

/// The first child of a class without its own meta-object.
template <class T>
T* childOfKind(QObject* parent)
{
    for (QObject* o : parent->findChildren<QObject*>())
        if (auto* t = dynamic_cast<T*>(o)) return t;
    return nullptr;
}

std::vector<std::string> ids(const std::vector<OptionSection<StrokeOptions>>& sections)
{
    std::vector<std::string> r;
    for (const auto& s : sections) r.push_back(s.id);
    return r;
}

void typeAndPress(QLineEdit* e, const QString& text, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    e->setText(text);
    e->setModified(true);
    QTest::keyClick(e, Qt::Key(key), modifiers);
}

TEST(StrokeOptionSections, EachToolHasItsSectionsInOrderWithTheirPriorities)
{
    struct Case {
        const char* tool;
        F::Flags features;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"brush", brushBar, {"paint.stroke.tip", "paint.stroke.mode", "paint.stroke.amount", "paint.spot.spacing",
                             "paint.stroke.pressure"}},
        {"pencil", pencilBar, {"paint.stroke.tip", "paint.stroke.mode", "paint.stroke.amount", "paint.stroke.pressure"}},
        {"eraser", eraserBar, {"paint.stroke.tip", "paint.stroke.amount", "paint.spot.spacing", "paint.stroke.pressure"}},
        {"clone", cloneBar, {"paint.stroke.tip", "paint.stroke.mode", "paint.stroke.amount", "paint.spot.spacing",
                             "paint.stroke.source", "paint.stroke.pressure"}},
        {"healing", healingBar, {"paint.stroke.tip", "paint.stroke.source", "paint.stroke.pressure"}},
        {"spot", spotBar, {"paint.stroke.tip", "paint.spot.type", "paint.spot.spacing", "paint.stroke.pressure"}},
        {"dodge", toneBar, {"paint.stroke.tip", "paint.tone.range", "paint.tone.exposure", "paint.stroke.pressure"}},
        {"sponge", spongeBar, {"paint.stroke.tip", "paint.tone.sponge", "paint.tone.exposure", "paint.stroke.pressure"}},
        {"nothing", 0, {"paint.stroke.tip", "paint.stroke.pressure"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(OptionBars::strokeSections(c.features)), c.ids) << c.tool;

    std::vector<std::int64_t> priorities;
    for (const auto& s : OptionBars::strokeSections(brushBar)) priorities.push_back(s.priority);
    EXPECT_EQ(priorities, (std::vector<std::int64_t>{40, 25, 30, 30, 10}));
}

TEST(StrokeOptionSections, ControlsFollowTheFeatures)
{
    struct Case {
        const char* tool;
        F::Flags features;
        std::vector<QString> fields;  // spoken names of the number fields
        int checkboxes;
        int toggles;
    };
    const Case cases[] = {
        {"brush", brushBar, {"Tool Opacity", "Flow", "Smoothing", "Spacing"}, 0, 2},
        {"pencil", pencilBar, {"Tool Opacity"}, 0, 2},
        {"clone", cloneBar, {"Tool Opacity", "Flow", "Spacing"}, 1, 2},
        {"dodge", toneBar, {"Exposure"}, 1, 2},
        {"sponge", spongeBar, {"Flow"}, 0, 2},
        {"no pressure", 0, {}, 0, 0},
    };
    for (const Case& c : cases) {
        BarRig<StrokeOptions> rig(PaintSettings::brush, OptionBars::strokeSections(c.features));
        std::vector<QString> names;
        for (QLineEdit* e : rig.bar->findChildren<QLineEdit*>()) names.push_back(e->accessibleName());
        EXPECT_EQ(names, c.fields) << c.tool;
        EXPECT_EQ(rig.bar->findChildren<QCheckBox*>().size(), c.checkboxes) << c.tool;
        int toggles = 0;
        for (QToolButton* b : rig.bar->findChildren<QToolButton*>()) toggles += dynamic_cast<OptionToggleButton*>(b) != nullptr;
        EXPECT_EQ(toggles, c.toggles) << c.tool;
        // Every stroke tool has Reset.
        bool hasReset = false;
        for (QToolButton* b : rig.bar->findChildren<QToolButton*>()) hasReset |= b->toolTip() == "Reset Tool";
        EXPECT_TRUE(hasReset) << c.tool;
    }
}

TEST(StrokeOptionSections, ThePencilKindOfTheEraserHidesFlowAndSmoothing)
{
    BarRig<StrokeOptions> rig(PaintSettings::eraser, OptionBars::strokeSections(eraserBar));
    QWidget* flow = rig.row("Flow");
    QWidget* smoothing = rig.row("Smoothing");
    ASSERT_TRUE(flow && smoothing);
    const int before = rig.bar->measuredSize().width();
    const int flowWidth = rig.bar->sizeOf(flow).width();
    const int smoothingWidth = rig.bar->sizeOf(smoothing).width();
    rig.store.modify([](StrokeOptions& o) { o.eraserKind = EraserKind::pencil; });
    EXPECT_TRUE(flow->isHidden());
    EXPECT_TRUE(smoothing->isHidden());
    EXPECT_EQ(rig.bar->measuredSize().width(), before - flowWidth - 10 - smoothingWidth - 10);
    // The tip pop-over offers no Hardness meanwhile.
    std::unique_ptr<BrushTipPopover> popover(
        BrushTipButton::popover(*rig.bar, true, [](const StrokeOptions& o) { return OptionBars::brushLike(eraserBar, o); }));
    EXPECT_EQ(popover->hardnessField(), nullptr);
    rig.store.modify([](StrokeOptions& o) { o.eraserKind = EraserKind::brush; });
    EXPECT_FALSE(flow->isHidden());
    EXPECT_EQ(rig.bar->measuredSize().width(), before);
}

QStringList popupTitles(ui::LazyPopup* popup)
{
    popup->fill();
    QStringList titles;
    for (int i = 0; i < popup->count(); ++i) titles << (popup->itemData(i).isValid() ? popup->itemText(i) : "|");
    return titles;
}

TEST(OptionBarMenus, ModeMenusHoldTheirGroups)
{
    const QStringList full = {"Normal", "Behind", "Clear", "|", "Darken", "Multiply", "Color Burn", "|", "Lighten",
                              "Screen", "Color Dodge", "|", "Overlay", "Soft Light", "Hard Light", "|", "Difference",
                              "|", "Hue", "Saturation", "Color", "Luminosity"};
    QStringList withoutBehind = full;
    withoutBehind.removeAll("Behind");
    withoutBehind.removeAll("Clear");

    BarRig<StrokeOptions> brush(PaintSettings::brush, OptionBars::strokeSections(brushBar));
    EXPECT_EQ(popupTitles(brush.bar->findChild<ui::LazyPopup*>()), full);
    BarRig<StrokeOptions> clone(PaintSettings::cloneStamp, OptionBars::strokeSections(cloneBar));
    EXPECT_EQ(popupTitles(clone.bar->findChildren<ui::LazyPopup*>().front()), withoutBehind);
    BarRig<GradientOptions> gradient(PaintSettings::gradient, OptionBars::gradientSections());
    EXPECT_EQ(popupTitles(gradient.bar->findChildren<ui::LazyPopup*>()[1]), withoutBehind);
    BarRig<BucketOptions> bucket(PaintSettings::bucket, OptionBars::bucketSections());
    EXPECT_EQ(popupTitles(bucket.bar->findChild<ui::LazyPopup*>()), withoutBehind);
}

TEST(OptionBarMenus, LongMenusFillOnlyWhenOpenedYetShowTheChoice)
{
    BarRig<StrokeOptions> rig(PaintSettings::brush, OptionBars::strokeSections(brushBar));
    auto* mode = rig.bar->findChild<ui::LazyPopup*>();
    EXPECT_FALSE(mode->isFilled());
    rig.store.modify([](StrokeOptions& o) { o.mode = BrushPaintMode::blend(core::LayerBlendMode::screen); });
    EXPECT_EQ(mode->currentText(), "Screen");
    EXPECT_EQ(mode->count(), 1);
    mode->fill();
    EXPECT_EQ(mode->currentText(), "Screen");
    // Choosing an item stores its value.
    const int index = mode->findText("Multiply");
    mode->setCurrentIndex(index);
    Q_EMIT mode->activated(index);
    EXPECT_EQ(rig.store.value().mode, BrushPaintMode::blend(core::LayerBlendMode::multiply));

    // A menu of 6 items fills at once.
    ui::LazyPopup six({{{0, "a"}, {1, "b"}, {2, "c"}}, {{3, "d"}, {4, "e"}, {5, "f"}}});
    EXPECT_TRUE(six.isFilled());
    EXPECT_EQ(six.count(), 7);  // with one separator
    ui::LazyPopup seven({{{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}, {4, "e"}, {5, "f"}, {6, "g"}}});
    EXPECT_FALSE(seven.isFilled());
    seven.select(42);  // a tag no group holds changes nothing
    EXPECT_EQ(seven.count(), 0);
}

TEST(OptionBarFields, TypedPercentagesAreReadLimitedAndStoredOnlyWhenChanged)
{
    struct Case {
        double start;  // percent
        QString text;
        int key;
        Qt::KeyboardModifiers modifiers;
        double stored;  // percent
        QString shown;
        int writes;
    };
    const Case cases[] = {
        {50, "75%", Qt::Key_Return, Qt::NoModifier, 75, "75", 1},
        {50, "abc", Qt::Key_Return, Qt::NoModifier, 50, "50", 0},
        {50, "120", Qt::Key_Return, Qt::NoModifier, 100, "100", 1},
        {95, "95", Qt::Key_Up, Qt::ShiftModifier, 100, "100", 1},
        {0, "0", Qt::Key_Down, Qt::NoModifier, 0, "0", 0},
        {40, "40", Qt::Key_Up, Qt::NoModifier, 41, "41", 1},
    };
    for (const Case& c : cases) {
        BarRig<StrokeOptions> rig(PaintSettings::brush, OptionBars::strokeSections(pencilBar));
        rig.store.modify([&](StrokeOptions& o) { o.opacity = c.start / 100; });
        int writes = 0;
        const core::Subscription counting = rig.store.property().observe([&] { ++writes; });
        QLineEdit* opacity = rig.field("Tool Opacity");
        ASSERT_NE(opacity, nullptr);
        typeAndPress(opacity, c.text, c.key, c.modifiers);
        EXPECT_DOUBLE_EQ(rig.store.value().opacity, c.stored / 100) << c.text.toStdString();
        EXPECT_EQ(opacity->text(), c.shown) << c.text.toStdString();
        EXPECT_EQ(writes, c.writes) << c.text.toStdString();
        EXPECT_EQ(rig.focusCount, c.key == Qt::Key_Return ? 1 : 0) << c.text.toStdString();
    }
}

TEST(OptionBarFields, ARefreshWhileTypingLeavesTheText)
{
    BarRig<StrokeOptions> rig(PaintSettings::brush, OptionBars::strokeSections(brushBar));
    QLineEdit* opacity = rig.field("Tool Opacity");
    opacity->setText("6");
    opacity->setModified(true);
    rig.store.modify([](StrokeOptions& o) { o.flow = 0.2; });
    EXPECT_EQ(opacity->text(), "6");
    EXPECT_EQ(rig.field("Flow")->text(), "20");
}

TEST(OptionBarFields, PercentFieldShowsWholePercentAndItsSliderStoresWholePercent)
{
    BarRig<StrokeOptions> rig(PaintSettings::brush, OptionBars::strokeSections(brushBar));
    rig.store.modify([](StrokeOptions& o) { o.opacity = 0.35; o.spacing = 0; });
    EXPECT_EQ(rig.field("Tool Opacity")->text(), "35");
    EXPECT_DOUBLE_EQ(OptionBarParts::percentFromSlider(72.6, {0, 100}), 0.73);
    EXPECT_DOUBLE_EQ(OptionBarParts::percentFromSlider(-4, {1, 100}), 0.01);

    // Spacing over 1 … 100 shows 0 as it is but stores at least 1 % once edited.
    QLineEdit* spacing = rig.field("Spacing");
    EXPECT_EQ(spacing->text(), "0");
    typeAndPress(spacing, "0", Qt::Key_Return);
    EXPECT_DOUBLE_EQ(rig.store.value().spacing, 0.01);
}

TEST(OptionBarFields, TheSliderPopoverStoresWhatItIsDraggedTo)
{
    BarRig<StrokeOptions> rig(PaintSettings::brush, OptionBars::strokeSections(pencilBar));
    rig.store.modify([](StrokeOptions& o) { o.opacity = 0.35; });
    QToolButton* sliderButton = nullptr;
    for (QToolButton* b : rig.bar->findChildren<QToolButton*>())
        if (b->accessibleName() == "Tool Opacity Slider") sliderButton = b;
    ASSERT_NE(sliderButton, nullptr);
    sliderButton->click();
    QSlider* slider = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = w->findChild<QSlider*>(); s && w->isVisible()) slider = s;
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(OptionBarParts::sliderPercent(slider), 35);
    slider->setValue(726);
    EXPECT_DOUBLE_EQ(rig.store.value().opacity, 0.73);
    rig.store.modify([](StrokeOptions& o) { o.opacity = 0.1; });
    EXPECT_EQ(OptionBarParts::sliderPercent(slider), 10);
    slider->window()->close();
}

TEST(OptionBarFields, ToleranceStopsAtBothEnds)
{
    BarRig<BucketOptions> rig(PaintSettings::bucket, OptionBars::bucketSections());
    auto* stepper = childOfKind<StepperControl>(rig.bar.get());
    ASSERT_NE(stepper, nullptr);
    rig.store.modify([](BucketOptions& o) { o.tolerance = 254; });
    stepper->stepUp();
    stepper->stepUp();
    EXPECT_EQ(rig.store.value().tolerance, 255);
    rig.store.modify([](BucketOptions& o) { o.tolerance = 0; });
    stepper->stepDown();
    EXPECT_EQ(rig.store.value().tolerance, 0);
    typeAndPress(rig.field("Tolerance"), "300", Qt::Key_Return);
    EXPECT_EQ(rig.store.value().tolerance, 255);
}

TEST(OptionBarWidgets, SizeFieldWorksOnTheLogarithmAndStoresWholePixels)
{
    EXPECT_EQ(LogSizeField::sliderValue(0.5), 0);
    EXPECT_EQ(LogSizeField::sizeFromSlider(LogSizeField::sliderMaximum), 5000);
    const std::pair<double, double> typed[] = {{5001, 5000}, {0, 1}, {12.5, 13}, {-3, 1}};
    for (const auto& [in, out] : typed) EXPECT_EQ(LogSizeField::sizeFromField(in), out) << in;

    double size = 0.5;
    LogSizeField field([&] { return size; }, [&](double v) { size = v; });
    EXPECT_EQ(field.slider()->value(), field.slider()->minimum());
    field.slider()->setValue(field.slider()->maximum());
    EXPECT_EQ(size, 5000);

    // Arrow keys and assistive increments step as the bracket keys do, exactly.
    const std::pair<double, double> steps[] = {{30, 40}, {4975, 5000}, {120, 145}};
    for (const auto& [from, to] : steps) {
        size = from;
        field.refresh();
        field.slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(size, to) << from;
    }
    field.slider()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(size, 120);

    EXPECT_EQ(PaintFormat::pixels(30), QString("30") + QChar(0x00A0) + "px");
    EXPECT_EQ(PercentField::percentView(0.504), 50);
    const std::pair<double, double> percents[] = {{50.5, 0.51}, {-3, 0}, {250, 1}};
    for (const auto& [in, out] : percents) EXPECT_DOUBLE_EQ(PercentField::fromPercent(in), out) << in;
    EXPECT_DOUBLE_EQ(PercentField::accessibilityStep(0.995, true), 1);
    EXPECT_DOUBLE_EQ(PercentField::accessibilityStep(0.004, false), 0);
}

TEST(OptionBarWidgets, ResetRestoresEveryFieldAndTheTipButtonFollowsTheSize)
{
    BarRig<StrokeOptions> rig(PaintSettings::brush, OptionBars::strokeSections(brushBar));
    rig.store.modify([](StrokeOptions& o) {
        o.size = 120;
        o.dynamics.sizeJitter = 0.5;
        o.pressureOpacity = true;
    });
    QToolButton* tip = nullptr;
    QToolButton* reset = nullptr;
    for (QToolButton* b : rig.bar->findChildren<QToolButton*>()) {
        if (b->accessibleName() == "Brush Settings") tip = b;
        if (b->toolTip() == "Reset Tool") reset = b;
    }
    ASSERT_TRUE(tip && reset);
    EXPECT_EQ(tip->text(), PaintFormat::pixels(120));
    const int wide = rig.bar->fixedSizes[tip].width();
    reset->click();
    EXPECT_EQ(rig.store.value(), PaintSettings::brush.defaultValue);
    EXPECT_EQ(tip->text(), PaintFormat::pixels(30));
    EXPECT_LT(rig.bar->fixedSizes[tip].width(), wide);
}

TEST(OptionBarWidgets, TheBucketButtonNamesTheFillSource)
{
    BucketOptions options;
    EXPECT_EQ(PatternFillButton::title(options), "Foreground Color");
    options.pattern = PatternSelection{core::Uuid::random(), core::Uuid::random()};
    EXPECT_EQ(PatternFillButton::title(options), "Pattern missing");
}

TEST(OptionBarWidgets, BlendModeGroupsAndGradientIcons)
{
    const auto& groups = BlendModeGroups::groups();
    ASSERT_EQ(groups.size(), 6u);
    std::size_t count = 0;
    for (const auto& g : groups) count += g.size();
    EXPECT_EQ(count, 15u);
    QComboBox box;
    BlendModePicker::fillItems(box);
    EXPECT_EQ(box.count(), 15 + 5);

    // The linear icon runs from black on the left to white on the right; the
    // angle icon starts dark just above the centre's right and ends light just below it.
    const QImage linear = GradientIcons::picture(GradientKind::linear, 1);
    EXPECT_LT(qGray(linear.pixel(2, 7)), qGray(linear.pixel(15, 7)));
    const QImage angle = GradientIcons::picture(GradientKind::angle, 1);
    EXPECT_LT(qGray(angle.pixel(14, 6)), qGray(angle.pixel(14, 8)));
}

TEST(OptionBarWidgets, GradientSegmentsStoreTheirShape)
{
    BarRig<GradientOptions> rig(PaintSettings::gradient, OptionBars::gradientSections());
    auto* segments = childOfKind<SegmentControl>(rig.bar.get());
    ASSERT_NE(segments, nullptr);
    ASSERT_EQ(segments->segmentCount(), 5);
    EXPECT_EQ(segments->selectedSegment(), 0);
    segments->segment(2)->click();
    EXPECT_EQ(rig.store.value().kind, GradientKind::angle);
    EXPECT_EQ(segments->selectedSegment(), 2);
    EXPECT_EQ(segments->segment(4)->toolTip(), "Diamond");
    // A shape no segment carries selects none.
    rig.store.modify([](GradientOptions& o) { o.kind = GradientKind(9); });
    EXPECT_EQ(segments->selectedSegment(), -1);
}

TEST(OptionBarView, MeasuresOnlyVisibleControls)
{
    ui::OptionRowView row(10);
    EXPECT_EQ(row.measuredSize(), QSize(0, 0));
    auto* a = new QWidget;
    auto* b = new QWidget;
    row.addView(a);
    row.addView(b);
    row.fixedSizes[a] = QSize(30, 20);
    row.fixedSizes[b] = QSize(40, 24);
    EXPECT_EQ(row.measuredSize(), QSize(80, 24));
    b->hide();
    EXPECT_EQ(row.measuredSize(), QSize(30, 20));
    a->hide();
    EXPECT_EQ(row.measuredSize(), QSize(0, 0));
    // A view without a size hint is 0 wide and 22 high, and keeps its first size.
    auto* bare = new QWidget;
    row.addView(bare);
    EXPECT_EQ(row.sizeOf(bare), QSize(0, 22));

    EXPECT_EQ(OptionToggleButton::spokenValue(true), "on");
    EXPECT_EQ(OptionToggleButton::spokenValue(false), "off");
    const int chromeOnly = ui::ControlMetrics::popup({}).width();
    ASSERT_TRUE(ui::ControlMetrics::calibration("popup"));
    EXPECT_EQ(chromeOnly, ui::ControlMetrics::calibration("popup")->chrome);
}

} // namespace
} // namespace tavrin::paint
