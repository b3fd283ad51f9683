#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace tavrin::core;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override { defaults_ = UserDefaults::temporary(); }

    std::string stored(const std::string& name) const
    {
        return defaults_->object(QString::fromStdString(name)).toByteArray().toStdString();
    }

    std::unique_ptr<UserDefaults> defaults_;
};

} // namespace

TEST_F(SettingsStoreTest, EmptyDomainGivesTheDefaultsAndStaysEmpty)
{
    SettingsStore store(*defaults_);
    EXPECT_EQ(store.get(CoreSettings::appearance), AppearanceMode::dark);
    EXPECT_EQ(store.get(CoreSettings::historySteps), 50);
    EXPECT_EQ(store.get(CoreSettings::appMemoryBudgetFraction), 0.6);
    EXPECT_EQ(store.get(CoreSettings::guideColor), RGBAColor(0, 0.6f, 1, 1));
    EXPECT_EQ(store.get(CoreSettings::snapTargets), SnapTargets::all());
    EXPECT_EQ(store.get(CoreSettings::rulerUnit), RulerUnit::pixels);
    EXPECT_EQ(store.get(CoreSettings::newsConsent), NewsConsent::unanswered);
    EXPECT_EQ(store.get(CoreSettings::scratchDirectory), "");
    EXPECT_TRUE(store.get(CoreSettings::animateMarchingAnts));
    EXPECT_EQ(CoreSettings::animateMarchingAnts.name, "qv.core.animateAnts");
    EXPECT_TRUE(defaults_->persistentKeys().isEmpty());
    EXPECT_EQ(store.revision(), 0);
}

TEST_F(SettingsStoreTest, WritesStoreTheCodedBareValue)
{
    SettingsStore store(*defaults_);
    store.set(CoreSettings::appearance, AppearanceMode::light);
    store.set(CoreSettings::historySteps, std::int64_t(30));
    store.set(CoreSettings::guideColor, RGBAColor(0.5f, 0.25f, 1, 1));
    store.set(CoreSettings::showGrid, true);
    EXPECT_EQ(stored("qv.core.appearance"), "\"light\"");
    EXPECT_EQ(stored("qv.core.historySteps"), "30");
    EXPECT_EQ(stored("qv.core.guideColor"), R"({"a":1,"b":1,"g":0.25,"r":0.5})");
    EXPECT_EQ(stored("qv.core.showGrid"), "true");
    EXPECT_EQ(store.get(CoreSettings::appearance), AppearanceMode::light);
}

TEST_F(SettingsStoreTest, RevisionCountsEveryWriteAndReset)
{
    SettingsStore store(*defaults_);
    std::vector<std::int64_t> seen;
    const auto token = store.addObserver([&](std::int64_t revision) { seen.push_back(revision); });
    store.get(CoreSettings::showGrid);
    store.set(CoreSettings::gridColor, RGBAColor(1, 1, 1, 1));
    store.set(CoreSettings::gridColor, RGBAColor(1, 1, 1, 1));  // equal: still a write
    store.modify(CoreSettings::showGrid, [](bool& on) { on = !on; });
    store.reset(CoreSettings::showGrid);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3, 4}));
    store.removeObserver(token);
    store.set(CoreSettings::showGrid, true);
    EXPECT_EQ(store.revision(), 5);
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(SettingsStoreTest, ReadersInsideObservationTrackingLearnOfAnyWrite)
{
    SettingsStore store(*defaults_);
    int fired = 0;
    const bool shown = withObservationTracking([&] { return store.get(CoreSettings::showGrid); }, [&] { ++fired; });
    EXPECT_FALSE(shown);
    EXPECT_EQ(fired, 0);
    store.set(CoreSettings::gridColor, RGBAColor(1, 0, 0, 1));
    EXPECT_EQ(fired, 1) << "another key's write reaches the reader";
    store.reset(CoreSettings::gridColor);
    EXPECT_EQ(fired, 1) << "the tracking fires once";
    withObservationTracking([&] { store.get(CoreSettings::gridSpacing); }, [&] { ++fired; });
    store.reset(CoreSettings::showRulers);
    EXPECT_EQ(fired, 2) << "a reset counts as a change";
}

TEST_F(SettingsStoreTest, ResetRestoresTheDefault)
{
    SettingsStore store(*defaults_);
    store.set(CoreSettings::checkerSize, std::int64_t(16));
    EXPECT_EQ(store.get(CoreSettings::checkerSize), 16);
    store.reset(CoreSettings::checkerSize);
    EXPECT_EQ(store.get(CoreSettings::checkerSize), 8);
    EXPECT_FALSE(defaults_->object("qv.core.checkerSize").isValid());
}

TEST_F(SettingsStoreTest, UndecodableDataReadsAsTheDefaultAndStays)
{
    const std::pair<const char*, const char*> entries[] = {
        {"qv.core.appearance", "\"sepia\""}, {"qv.core.historySteps", "2.5"}, {"qv.core.showGrid", "1"},
        {"qv.core.newsSource", "7"},         {"qv.core.gridSpacing", "{"},
    };
    for (const auto& [key, text] : entries) defaults_->set(key, QByteArray(text));
    defaults_->set("qv.core.checkerSize", QString("12"));  // text, not a data blob
    SettingsStore store(*defaults_);
    EXPECT_EQ(store.get(CoreSettings::appearance), AppearanceMode::dark);
    EXPECT_EQ(store.get(CoreSettings::historySteps), 50);
    EXPECT_FALSE(store.get(CoreSettings::showGrid));
    EXPECT_EQ(store.get(CoreSettings::newsSource), "");
    EXPECT_EQ(store.get(CoreSettings::gridSpacing), 100.0);
    EXPECT_EQ(store.get(CoreSettings::checkerSize), 8);
    EXPECT_EQ(stored("qv.core.appearance"), "\"sepia\"");
}

TEST_F(SettingsStoreTest, NonFiniteValuesAreCachedButNotStored)
{
    SettingsStore store(*defaults_);
    store.set(CoreSettings::gridSpacing, 50.0);
    store.set(CoreSettings::gridSpacing, std::numeric_limits<double>::infinity());
    EXPECT_EQ(store.get(CoreSettings::gridSpacing), std::numeric_limits<double>::infinity());
    EXPECT_EQ(stored("qv.core.gridSpacing"), "50");
    EXPECT_EQ(store.revision(), 2);
}

TEST_F(SettingsStoreTest, KeysSharingANameShareTheEntry)
{
    SettingsStore store(*defaults_);
    const SettingKey<std::int64_t> asInteger("qv.test.value", 1);
    const SettingKey<double> asReal("qv.test.value", 0.5);
    store.set(asInteger, std::int64_t(3));
    EXPECT_EQ(store.get(asReal), 3.0);  // decoded from the stored data as its own type
    EXPECT_EQ(store.get(asInteger), 3);
}

TEST(SettingsStore, ValuesSurviveARestart)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("settings.ini");
    {
        UserDefaults defaults(file);
        SettingsStore store(defaults);
        store.set(CoreSettings::appearance, AppearanceMode::system);
        store.set(CoreSettings::quickMaskColor, RGBAColor(0, 1, 0, 0.5f));
        store.set(CoreSettings::pasteboardGray, 0.3);
        defaults.synchronize();
    }
    UserDefaults defaults(file);
    SettingsStore store(defaults);
    EXPECT_EQ(store.get(CoreSettings::appearance), AppearanceMode::system);
    EXPECT_EQ(store.get(CoreSettings::quickMaskColor), RGBAColor(0, 1, 0, 0.5f));
    EXPECT_EQ(store.get(CoreSettings::pasteboardGray), 0.3);
}

TEST(SettingsStore, SmallTypes)
{
    EXPECT_EQ(appearanceMode("light"), AppearanceMode::light);
    EXPECT_FALSE(appearanceMode("Light"));
    EXPECT_EQ(title(AppearanceMode::system).englishDefault(), "Use System Setting");
    EXPECT_EQ(newsConsent("no"), NewsConsent::no);
    EXPECT_FALSE(newsConsent("maybe"));
}
