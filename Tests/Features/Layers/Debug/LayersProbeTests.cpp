// The layers panel's developer probe: its settings, its statistics, its
// counters and whole runs on a test document made here (the program's own
// benchmark that makes it does not exist yet).
#include "Features/Layers/Debug/LayersProbe.h"

#include "Features/Layers/LayersPackage.h"
#include "Features/Layers/Panel/LayersHeader.h"
#include "Features/Layers/Panel/LayersPanel.h"
#include "Features/Layers/Panel/OpacityControl.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/UserDefaults.h"
#include "Core/Testing/ProbeContexts.h"

#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tavrin;
using namespace tavrin::layers;
using namespace tavrin::core;
using namespace tavrin::core::tests;

namespace {

/// A report file, the probe switched on, and the settings of one run; all undone at the end.
struct ProbeRunRig {
    QTemporaryDir folder;
    QString report;
    std::shared_ptr<FeatureRegistry> registry = std::make_shared<FeatureRegistry>();
    std::unique_ptr<UserDefaults> defaults = UserDefaults::temporary();
    std::vector<LayerNode> layers;
    std::shared_ptr<DocumentSession> session;
    std::unique_ptr<MockCommandContext> context;
    std::unique_ptr<LayersPanel> panel;

    ProbeRunRig(int topLevel, std::optional<QString> only, bool ready = true)
    {
        report = folder.filePath(QStringLiteral("report.txt"));
        QFile file(report);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        if (ready) file.write("w4 fertig\n");
        file.close();
        qputenv("QV_DEMO_REPORT", report.toLocal8Bit());
        UserDefaults& standard = UserDefaults::standard();
        standard.set(QStringLiteral("QVLayersP2Seconds"), 0.2);
        if (only) standard.set(QStringLiteral("QVLayersP2Only"), *only);
        else standard.remove(QStringLiteral("QVLayersP2Only"));
        standard.remove(QStringLiteral("QVLayersP2Layer"));
        LayersPanelProbe::resetForTests();
        LayersPanelProbe::overrideRequested(true);
        if (topLevel == 1) {
            // One group of twenty layers passes the wait but leaves no changing layer.
            std::vector<LayerNode> children;
            for (int i = 0; i < 20; ++i) children.push_back(pixelLayer("C" + std::to_string(i)));
            layers.emplace_back(LayerID::make(), "group", LayerKind::group(std::move(children), true));
        } else {
            for (int i = 0; i < topLevel; ++i) {
                LayerNode layer = pixelLayer("L" + std::to_string(i));
                layer.opacity = 0.9f;
                layers.push_back(layer);
            }
        }
        DocumentState state = document({64, 64}, layers);
        state.setActiveLayer(layers.back().id);
        session = makeSession(state);
        LayersPackage::registerIn(*registry);
        context = std::make_unique<MockCommandContext>(session.get(), registry);
        panel = std::make_unique<LayersPanel>(*context, nullptr, defaults.get());
        panel->resize(320, 800);
        panel->show();
    }
    ~ProbeRunRig()
    {
        panel.reset();
        LayersPanelProbe::overrideRequested(false);
        LayersPanelProbe::resetForTests();
        qunsetenv("QV_DEMO_REPORT");
        UserDefaults& standard = UserDefaults::standard();
        for (const char* key : {"QVLayersP2Seconds", "QVLayersP2Only", "QVLayersP2Layer"})
            standard.remove(QString::fromLatin1(key));
    }
    QStringList lines() const
    {
        QFile file(report);
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList all = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        all.removeAll(QStringLiteral("w4 fertig"));
        return all;
    }
    /// Runs the event loop as the program does (waiting between events, so
    /// the probe sees its busy spans) until the closing line or `seconds` passed.
    bool finished(int seconds) const
    {
        auto done = [&] {
            const QStringList all = lines();
            return !all.isEmpty() && all.last().startsWith(QStringLiteral("layers-p2 fertig"));
        };
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done()) loop.quit();
        });
        poll.start(100);
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        return done();
    }
};

} // namespace

TEST(LayersProbe, TheSettingsFollowTheirRules)
{
    const std::vector<std::pair<std::int64_t, int>> layers{{0, 10}, {1, 1}, {-4, 1}, {50, 18}, {5, 5}};
    for (const auto& [setting, index] : layers) EXPECT_EQ(LayersPanelProbe::layerIndex(setting, 20), index) << setting;
    const std::vector<std::pair<double, int>> seconds{{0, 120}, {0.2, 30}, {90, 3600}, {60, 3600}, {1, 60}, {-1, 30}};
    for (const auto& [s, n] : seconds) EXPECT_EQ(LayersPanelProbe::valueCount(s), n) << s;
    using Phases = std::vector<std::string>;
    EXPECT_EQ(LayersPanelProbe::phases(std::nullopt), (Phases{"gebunden", "unbeteiligt"}));
    EXPECT_EQ(LayersPanelProbe::phases(std::string("gebunden")), Phases{"gebunden"});
    EXPECT_EQ(LayersPanelProbe::phases(std::string("unbeteiligt")), Phases{"unbeteiligt"});
    EXPECT_EQ(LayersPanelProbe::phases(std::string("beide")), Phases{});
}

TEST(LayersProbe, PercentilesTakeAnElementWithoutInterpolation)
{
    EXPECT_EQ(LayersPanelProbe::pct({3, 1, 2}, 0.5), 2);
    EXPECT_EQ(LayersPanelProbe::pct({3, 1, 2}, 0.95), 3);
    EXPECT_EQ(LayersPanelProbe::pct({3, 1, 2}, 1), 3);
    EXPECT_EQ(LayersPanelProbe::pct({}, 0.5), -1);
    EXPECT_EQ(LayersPanelProbe::pct({4}, 0), 4);
}

TEST(LayersProbe, WithoutTheArgumentNothingIsCounted)
{
    LayersPanelProbe::resetForTests();
    LayersPanelProbe::overrideRequested(false);
    int document = 0;
    LayersPanelProbe::noteBody(LayersPanelProbe::Body::opacityControl, &document);
    EXPECT_EQ(LayersPanelProbe::bodies(LayersPanelProbe::Body::opacityControl, &document), 0);
    LayersPanelProbe::overrideRequested(true);
    LayersPanelProbe::noteBody(LayersPanelProbe::Body::opacityValue, &document);
    EXPECT_EQ(LayersPanelProbe::bodies(LayersPanelProbe::Body::opacityValue, &document), 1);
    EXPECT_EQ(LayersPanelProbe::bodies(LayersPanelProbe::Body::opacityControl, &document), 0);
    LayersPanelProbe::overrideRequested(false);
    LayersPanelProbe::resetForTests();
}

TEST(LayersProbe, AWholeRunWritesItsLinesAndLeavesNoTrace)
{
    ProbeRunRig rig(20, std::nullopt);
    ASSERT_TRUE(rig.finished(90));
    const QStringList lines = rig.lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("layers-p2 Start: Build ")));
    EXPECT_TRUE(lines.first().contains(QStringLiteral("Ebenen 20, Zielebene Index 10,"))) << lines.first().toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("Main-Queue p50")).size(), 6);
    EXPECT_EQ(lines.filter(QStringLiteral("Zeilen-Aktualisierungen")).size(), 6);
    EXPECT_EQ(lines.filter(QStringLiteral("(bei 30 Werten)")).size(), 6);
    EXPECT_EQ(lines.filter(QStringLiteral("layers-p2 Anteil Bedienfeld")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("Fehler")).size(), 0);
    EXPECT_EQ(lines.size(), 1 + 12 + 1 + 1);
    // Every value of a bound phase starts inside a busy span of the main thread.
    EXPECT_EQ(lines.filter(QStringLiteral("(n=0) · Main-Thread belegt")).size(), 0);
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("layers-p2 fertig, Last ")));
    EXPECT_EQ(lines.filter(QStringLiteral("gebunden #1: Zielebene aktiv ja")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("unbeteiligt #3: Zielebene aktiv nein")).size(), 1);
    // The header's control is not refreshed per value.
    EXPECT_EQ(lines.filter(QStringLiteral("Kopf OpacityControl.body 0×")).size(), 6);
    for (const LayerNode& layer : rig.layers) EXPECT_FLOAT_EQ(rig.session->state().findNode(layer.id)->opacity, 0.9f);
    EXPECT_EQ(rig.session->history().entries().size(), 1u);
    EXPECT_EQ(rig.session->state().activeLayerID, rig.layers.back().id);
}

TEST(LayersProbe, TheBoundPhaseAloneGivesThreeMeasurementsAndNoSummary)
{
    ProbeRunRig rig(20, QStringLiteral("gebunden"));
    ASSERT_TRUE(rig.finished(60));
    const QStringList lines = rig.lines();
    EXPECT_EQ(lines.filter(QStringLiteral("Main-Queue p50")).size(), 3);
    EXPECT_EQ(lines.filter(QStringLiteral("Anteil Bedienfeld")).size(), 0);
    EXPECT_EQ(rig.session->history().entries().size(), 1u);
    EXPECT_EQ(rig.session->state().activeLayerID, rig.layers.back().id);
}

TEST(LayersProbe, ADocumentWithoutTwoTopLevelLayersEndsWithTheAbortLines)
{
    ProbeRunRig rig(1, std::nullopt);
    ASSERT_TRUE(rig.finished(10));
    const QStringList expected{
        QStringLiteral("layers-p2 abgebrochen: kein Testdokument (erwartet -QVW4Bench mit 20 Ebenen und „w4 fertig“)"),
        QStringLiteral("layers-p2 fertig")};
    EXPECT_EQ(rig.lines(), expected);
}
