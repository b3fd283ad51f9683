// The services object: registry findings in the log, windows by identifier,
// the settings window and the command route's context.
#include "App/AppServices.h"
#include "App/Documents/DocumentController.h"
#include "App/Windows/SettingsWindowController.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/Diagnostics.h"
#include "Features/Transform/TransformPackage.h"
#include "UI/Widgets/ToolSelection.h"

#include <QApplication>
#include <QTabWidget>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace tavrin;
using namespace tavrin::app;

namespace {

struct LogLine {
    QtMsgType type;
    QString text;
};

std::vector<LogLine>* capturedLines = nullptr;

void capture(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (capturedLines && text.contains(QStringLiteral("Registry: "))) capturedLines->push_back({type, text});
}

struct Services : ::testing::Test {
    void SetUp() override { services.setUp({}); }
    void TearDown() override { QApplication::closeAllWindows(); }

    DocumentController documents;
    AppServices services{documents};
};

} // namespace

TEST(RegistryFindings, OneErrorAndOneWarningGiveTwoLinesAtErrorAndInfoLevel)
{
    std::vector<LogLine> lines;
    capturedLines = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    QLoggingCategory::setFilterRules(QStringLiteral("local.tavrin.core.info=true"));
    AppServices::logFindings({core::RegistryIssue("duplicate command \"x\"", core::RegistryIssue::Severity::error),
                              core::RegistryIssue("unknown section \"y\"", core::RegistryIssue::Severity::warning)});
    qInstallMessageHandler(previous);
    capturedLines = nullptr;
    QLoggingCategory::setFilterRules(QString());

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].type, QtCriticalMsg);
    EXPECT_TRUE(lines[0].text.endsWith(QStringLiteral("Registry: duplicate command \"x\""))) << lines[0].text.toStdString();
    EXPECT_EQ(lines[1].type, QtInfoMsg);
    EXPECT_TRUE(lines[1].text.endsWith(QStringLiteral("Registry: unknown section \"y\""))) << lines[1].text.toStdString();
}

TEST_F(Services, SetUpRunsEveryPackageInOrderAndMakesTheToolSelection)
{
    DocumentController otherDocuments;
    AppServices other(otherDocuments);
    std::vector<int> order;
    other.setUp({[&](core::FeatureRegistry&) { order.push_back(1); }, [&](core::FeatureRegistry&) { order.push_back(2); }});
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    ASSERT_NE(other.toolSelection, nullptr);
    // The core's own tools are there before any package, the brush among the
    // fallbacks because no package takes its key; the selection starts on one.
    for (const char* id : {"core.hand", "core.zoom", "core.referenceBrush"})
        EXPECT_NE(other.registry->tool(id), nullptr) << id;
    ASSERT_TRUE(other.toolSelection->activeToolID().has_value());
    EXPECT_NE(other.registry->tool(*other.toolSelection->activeToolID()), nullptr);
    // The catalogue lists each package once; the transform package is among them.
    using RegisterFunction = void (*)(core::FeatureRegistry&);
    const auto registersTransform = [](const FeatureCatalog::Register& r) {
        const RegisterFunction* f = r.target<RegisterFunction>();
        return f && *f == &transform::TransformPackage::registerIn;
    };
    EXPECT_EQ(std::count_if(FeatureCatalog::packages().begin(), FeatureCatalog::packages().end(), registersTransform), 1);
    // Only the packages handed over register: the catalogue's are not among them.
    EXPECT_EQ(other.registry->adjustment("effects.levels"), nullptr);
}

TEST_F(Services, TheCatalogueRegistersTheEffectsPackage)
{
    DocumentController otherDocuments;
    AppServices other(otherDocuments);
    other.setUp(FeatureCatalog::packages());
    for (const char* id : {"effects.brightnessContrast", "effects.levels", "effects.exposure", "effects.invert"})
        EXPECT_NE(other.registry->adjustment(id), nullptr) << id;
}

TEST_F(Services, PresentingTheSameWindowTwiceGivesOneWindowAndANewOneAfterClosing)
{
    QWidget* first = services.presentWindow("panel.one", QStringLiteral("One"), core::ViewRequest());
    QWidget* second = services.presentWindow("panel.one", QStringLiteral("Ignored"), core::ViewRequest());
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("One"));
    EXPECT_EQ(services.openAppWindowCount(), 1u);
    first->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(services.openAppWindowCount(), 0u);
    QWidget* third = services.presentWindow("panel.one", QStringLiteral("Three"), core::ViewRequest());
    EXPECT_EQ(third->windowTitle(), QStringLiteral("Three"));
    EXPECT_EQ(services.openAppWindowCount(), 1u);
}

TEST_F(Services, TwoSheetsWithoutADocumentOpenTwoUntitledWindows)
{
    services.appContext().presentSheet(core::ViewRequest());
    services.appContext().presentSheet(core::ViewRequest());
    EXPECT_EQ(services.openAppWindowCount(), 2u);
}

TEST_F(Services, APanelClosedByTheUserReportsItsHandleClosed)
{
    auto handle = services.appContext().presentPanel("panel.two", core::LocalizedString("App", "t", "Two"),
                                                     core::ViewRequest());
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->isClosed());
    QApplication::topLevelWidgets();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Two")) w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(handle->isClosed());
    handle->close();  // nothing left to close
}

TEST_F(Services, WithoutPanesTheSettingsWindowShowsOneSettingsTab)
{
    SettingsWindowController& settings = services.settingsWindow();
    EXPECT_EQ(&settings, &services.settingsWindow());
    ASSERT_EQ(settings.tabs()->count(), 1);
    EXPECT_EQ(settings.tabs()->tabText(0), QStringLiteral("Settings"));
    EXPECT_EQ(settings.window()->windowTitle(), QStringLiteral("Settings"));
}

TEST(SettingsWindow, PanesAppearByOrderAndShowSelectsTheNamedPane)
{
    DocumentController documents;
    AppServices services(documents);
    auto pane = [](std::string id, std::string title, std::int64_t order) {
        core::SettingsPaneDescriptor d;
        d.id = std::move(id);
        d.title = core::LocalizedString("App", d.id, title);
        d.order = order;
        return d;
    };
    services.setUp({[&](core::FeatureRegistry& registry) {
        registry.registerSettingsPane(pane("b.pane", "Brushes", 20));
        registry.registerSettingsPane(pane("a.pane", "General", 10));
        registry.registerSettingsPane(pane("c.pane", "Colour", 20));
    }});
    SettingsWindowController& settings = services.settingsWindow();
    ASSERT_EQ(settings.tabs()->count(), 3);
    EXPECT_EQ(settings.tabs()->tabText(0), QStringLiteral("General"));
    EXPECT_EQ(settings.tabs()->tabText(1), QStringLiteral("Brushes"));
    EXPECT_EQ(settings.tabs()->tabText(2), QStringLiteral("Colour"));
    settings.show(std::string("c.pane"));
    EXPECT_EQ(settings.tabs()->currentIndex(), 2);
    settings.show(std::string("missing"));
    EXPECT_EQ(settings.tabs()->currentIndex(), 2);
    settings.window()->close();
}
