// The text and shape inspectors over a real document session: sizes in
// points at the document's resolution, the text field's draft, the view
// while the layer is edited on the canvas, the placed size of shapes,
// switching a stroke on, and a run of colour picks as one entry.
#include "Features/Text/UI/InspectorColorWell.h"
#include "Features/Text/UI/ShapeInspector.h"
#include "Features/Text/UI/TextInspector.h"

#include "Features/Text/Tools/TextOptionFields.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "Core/Testing/ProbeContexts.h"
#include "UI/Widgets/NumberField.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::text;

namespace {

core::HistoryMemoryPool& inspectorViewsPool()
{
    static core::HistoryMemoryPool pool(std::uint64_t(4) << 30);
    return pool;
}

bool inspectorViewsSpinUntil(const std::function<bool()>& done, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

/// One content layer in a 400 × 300 document at `dpi`, shown to an inspector through a panel context.
struct InspectorViewsRig {
    std::shared_ptr<core::DocumentSession> session;
    std::shared_ptr<core::MockCommandContext> context;
    core::LayerID layer;

    InspectorViewsRig(core::OpaqueContent payload, double dpi = 72)
    {
        core::LayerNode node(core::LayerID::make(), "Layer", core::LayerKind::content(std::move(payload)));
        layer = node.id;
        core::LayerPixelMap pixels;
        pixels[node.id] = core::LayerPixels::emptyColor();
        core::DocumentState state(core::CanvasInfo(core::PixelSize{400, 300}, {}, dpi), {node}, pixels,
                                  std::nullopt, node.id);
        session = core::DocumentSession::make(std::move(state), nullptr, nullptr, nullptr, "Inspector",
                                              &inspectorViewsPool());
        context = std::make_shared<core::MockCommandContext>(session.get(), std::make_shared<core::FeatureRegistry>());
    }
    std::size_t entries() const { return session->history().entries().size(); }
    template <class M>
    M stored() const
    {
        return decode<M>(*session->state().findNode(layer)->kind.payload());
    }
    void flush(const std::shared_ptr<InspectorEditors>& editors) { core::runSync(editors->flush()); }
};

TextLayerModel inspectorViewsText(double size, double scale)
{
    TextLayerModel m;
    m.text = "Points";
    m.size = size;
    m.transform = ContentMatrix(scale, 0, 0, scale, 20, 40);
    return m;
}

double inspectorViewsNumber(const QString& text)
{
    QString digits;
    for (const QChar c : text)
        if (c.isDigit() || c == '.' || c == ',') digits += c == ',' ? QChar('.') : c;
    return digits.toDouble();
}

} // namespace

TEST(TextInspector, SizesShowInPointsOfThePlacedTextAtTheDocumentsResolution)
{
    struct Case {
        double size, scale, dpi, shown, entered, stored;
    };
    for (const Case& c : std::vector<Case>{{300, 1, 300, 72, 36, 150},
                                           {10, 2, 72, 20, 30, 15},
                                           {10, 1, 0, 720, 72, 1},
                                           {10, 1, 0.5, 720, 72, 1},
                                           {10, 1, 1, 720, 72, 1}}) {
        SCOPED_TRACE(c.dpi);
        EXPECT_DOUBLE_EQ(TextInspector::pointsFromStored(c.size, c.scale, c.dpi), c.shown);
        EXPECT_DOUBLE_EQ(TextInspector::storedFromPoints(c.entered, c.scale, c.dpi), c.stored);
    }

    InspectorViewsRig rig(content(inspectorViewsText(300, 1)), 300);
    TextInspector inspector(rig.context, rig.layer);
    inspector.finishStages();
    EXPECT_DOUBLE_EQ(inspectorViewsNumber(inspector.sizeField()->field()->text()), 72);
    inspector.sizeField()->field()->lineEdit()->setText("36");
    inspector.sizeField()->field()->commit();
    rig.flush(inspector.editors());
    EXPECT_DOUBLE_EQ(rig.stored<TextLayerModel>().size, 150);
    EXPECT_EQ(rig.session->history().entries().back().title, "Change Text Style");

    InspectorViewsRig scaled(content(inspectorViewsText(10, 2)), 72);
    TextInspector second(scaled.context, scaled.layer);
    second.finishStages();
    EXPECT_DOUBLE_EQ(inspectorViewsNumber(second.sizeField()->field()->text()), 20);
}

TEST(TextInspector, SubmittingOnlySpacesPutsTheLayersTextBack)
{
    InspectorViewsRig rig(content(inspectorViewsText(20, 1)));
    TextInspector inspector(rig.context, rig.layer);
    inspector.finishStages();
    EXPECT_EQ(inspector.textField()->toPlainText(), "Points");
    inspector.textField()->setPlainText("   \n ");
    inspector.applyDraft();
    EXPECT_EQ(inspector.textField()->toPlainText(), "Points");
    EXPECT_EQ(inspector.editors()->text->edit(), nullptr);

    // A real text goes to the layer at once; the same text in decomposed form commits nothing more.
    inspector.textField()->setPlainText("Caf\u00e9");
    inspector.applyDraft();
    rig.flush(inspector.editors());
    EXPECT_EQ(rig.stored<TextLayerModel>().text, "Caf\u00e9");
    const std::size_t entries = rig.entries();
    inspector.textField()->setPlainText("Cafe\u0301");
    inspector.applyDraft();
    rig.flush(inspector.editors());
    EXPECT_EQ(rig.entries(), entries);

    // An undo elsewhere puts the layer's text back into the field.
    core::runSync(rig.session->undo());
    EXPECT_TRUE(inspectorViewsSpinUntil([&] { return inspector.textField()->toPlainText() == "Points"; }, 2000));
}

TEST(TextInspector, WhileEditedOnTheCanvasOnlyTheHeaderAndTheNoteShow)
{
    InspectorViewsRig rig(content(inspectorViewsText(20, 1)));
    TextInspector inspector(rig.context, rig.layer);
    inspector.finishStages();
    EXPECT_FALSE(inspector.textGroup()->isHidden());
    ActiveContentEditing::shared().begin(rig.layer);
    EXPECT_FALSE(inspector.headerLabel()->isHidden());
    EXPECT_FALSE(inspector.busyLabel()->isHidden());
    EXPECT_EQ(inspector.busyLabel()->text(),
              "The text is being edited on the canvas. Use the options bar to change the style.");
    EXPECT_TRUE(inspector.textGroup()->isHidden());
    EXPECT_TRUE(inspector.styleGroup()->isHidden());
    EXPECT_TRUE(inspector.allGroup()->isHidden());
    ActiveContentEditing::shared().end(rig.layer);
    EXPECT_EQ(inspector.stage(), TextInspector::Stage::header);
    ASSERT_TRUE(inspectorViewsSpinUntil([&] { return inspector.stage() == TextInspector::Stage::all; }, 2000));
    EXPECT_TRUE(inspector.busyLabel()->isHidden());
    EXPECT_FALSE(inspector.allGroup()->isHidden());
}

TEST(ShapeInspector, SizeTextIsThePlacedOutlineInWholePixels)
{
    struct Case {
        ShapeLayerModel::Kind kind;
        double width, height;
        ContentMatrix transform;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{
             {ShapeLayerModel::Kind::rectangle, 100, 50, ContentMatrix(), "100 \u00d7 50 px"},
             {ShapeLayerModel::Kind::rectangle, 100, 50, ContentMatrix(0, 1, -1, 0, 30, 30), "50 \u00d7 100 px"},
             {ShapeLayerModel::Kind::ellipse, 10.5, 3.2, ContentMatrix(), "11 \u00d7 3 px"},
             {ShapeLayerModel::Kind::rectangle, 10, 10, ContentMatrix(2, 0, 0, 3, 0, 0), "20 \u00d7 30 px"},
         }) {
        ShapeLayerModel m;
        m.kind = c.kind;
        m.width = c.width;
        m.height = c.height;
        m.transform = c.transform;
        EXPECT_EQ(ShapeInspector::sizeText(m), c.text) << c.text;
    }
}

TEST(ShapeInspector, SwitchingTheStrokeOnAtWidthZeroTakesTheForegroundAndWidthOne)
{
    ShapeLayerModel m;
    m.width = 100;
    m.height = 50;
    m.fill = core::RGBAColor(0, 0, 1, 1);
    m.transform = ContentMatrix(1, 0, 0, 1, 10, 10);
    InspectorViewsRig rig(content(m));
    rig.context->colors().setForeground(core::RGBAColor(1, 0, 0, 1));
    ShapeInspector inspector(rig.context, rig.layer);
    EXPECT_EQ(inspector.sizeLabel()->text(), "100 \u00d7 50 px");
    EXPECT_FALSE(inspector.strokeBox()->isChecked());
    inspector.strokeBox()->setChecked(true);
    rig.flush(inspector.editors());
    const ShapeLayerModel stored = rig.stored<ShapeLayerModel>();
    ASSERT_TRUE(stored.stroke.has_value());
    EXPECT_EQ(*stored.stroke, core::RGBAColor(1, 0, 0, 1));
    EXPECT_EQ(stored.strokeWidth, 1);
    EXPECT_EQ(rig.session->history().entries().back().title, "Change Shape");
}

TEST(ShapeInspector, TwentyFillColoursWithinASecondAreOneEntry)
{
    ShapeLayerModel m;
    m.width = 60;
    m.height = 40;
    m.fill = core::RGBAColor(0, 0, 0, 1);
    m.transform = ContentMatrix(1, 0, 0, 1, 10, 10);
    InspectorViewsRig rig(content(m));
    ShapeInspector inspector(rig.context, rig.layer);
    for (int i = 1; i <= 20; ++i) {
        inspector.fillWell()->pick(core::RGBAColor(float(i) / 20, 0, 0, 1));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 40) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    ASSERT_TRUE(inspectorViewsSpinUntil([&] { return rig.entries() == 2u; }));
    const auto landed = inspector.editors()->shape->commitTask();
    ASSERT_TRUE(inspectorViewsSpinUntil([&] { return landed && landed->isFinished(); }));
    EXPECT_EQ(rig.entries(), 2u);
    EXPECT_EQ(rig.session->history().entries().back().title, "Change Shape");
    EXPECT_EQ(rig.stored<ShapeLayerModel>().fill, core::RGBAColor(1, 0, 0, 1));
}

TEST(InspectorWindows, BothInspectorsShowTheirLayerInWindows)
{
    TextLayerModel text = inspectorViewsText(36, 1);
    text.text = "Hello inspector";
    text.color = core::RGBAColor(0.1f, 0.3f, 0.8f, 1);
    InspectorViewsRig textRig(content(text), 144);
    ShapeLayerModel shape;
    shape.width = 120;
    shape.height = 80;
    shape.fill = core::RGBAColor(0.9f, 0.5f, 0.1f, 1);
    shape.stroke = core::RGBAColor(0, 0, 0, 1);
    shape.strokeWidth = 3;
    shape.cornerRadius = 8;
    InspectorViewsRig shapeRig(content(shape));

    TextInspector textView(textRig.context, textRig.layer);
    ShapeInspector shapeView(shapeRig.context, shapeRig.layer);
    textView.setWindowTitle("Text inspector");
    shapeView.setWindowTitle("Shape inspector");
    textView.resize(300, 420);
    shapeView.resize(300, 300);
    textView.move(10, 10);
    shapeView.move(330, 10);
    textView.show();
    shapeView.show();
    ASSERT_TRUE(inspectorViewsSpinUntil([&] { return textView.stage() == TextInspector::Stage::all; }, 2000));
    EXPECT_EQ(textView.headerLabel()->text(), "Text Layer");
    EXPECT_EQ(shapeView.headerLabel()->text(), "Rectangle");
    EXPECT_EQ(shapeView.sizeLabel()->text(), "120 \u00d7 80 px");
    EXPECT_DOUBLE_EQ(inspectorViewsNumber(textView.sizeField()->field()->text()), 18);

    // Under a real display the check keeps pictures of both windows, their
    // file names starting with the given prefix.
    if (const QByteArray prefix = qgetenv("TAVRIN_INSPECTOR_SHOTS"); !prefix.isEmpty()) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        textView.grab().save(QString::fromUtf8(prefix) + "text-inspector.png");
        shapeView.grab().save(QString::fromUtf8(prefix) + "shape-inspector.png");
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(QString::fromUtf8(prefix) + "inspectors-screen.png");
    }
}
