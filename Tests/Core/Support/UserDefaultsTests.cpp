#include "Core/Support/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace tavrin::core;

namespace {

// Every test gets its own temporary suite and leaves the process-wide
// argument domain as it found it.
class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedArguments_ = UserDefaults::argumentDomain();
        UserDefaults::setArguments({});
        defaults_ = UserDefaults::temporary();
    }
    void TearDown() override { UserDefaults::setArgumentDomain(savedArguments_); }

    std::unique_ptr<UserDefaults> defaults_;

private:
    QVariantMap savedArguments_;
};

} // namespace

TEST_F(UserDefaultsTest, ArgumentDomainWinsOverStoredValue)
{
    defaults_->set("QVWatchdogThresholdMs", 7);
    UserDefaults::setArguments({"tavrin", "-QVWatchdogThresholdMs", "500"});
    EXPECT_EQ(defaults_->integerValue("QVWatchdogThresholdMs"), 500);
    EXPECT_EQ(defaults_->object("QVWatchdogThresholdMs"), QVariant(QStringLiteral("500")));

    // Writes go to the persistent domain underneath; the argument keeps winning.
    defaults_->set("QVWatchdogThresholdMs", 9);
    EXPECT_EQ(defaults_->integerValue("QVWatchdogThresholdMs"), 500);
    defaults_->remove("QVWatchdogThresholdMs");
    EXPECT_EQ(defaults_->integerValue("QVWatchdogThresholdMs"), 500);

    UserDefaults::setArguments({"tavrin"});
    EXPECT_FALSE(defaults_->object("QVWatchdogThresholdMs").isValid());
}

TEST_F(UserDefaultsTest, ArgumentsPairSwitchesWithTheirValues)
{
    UserDefaults::setArguments({"-QVIgnoredProgramPath", "x", "-QVWatchdog", "-QVBelowCache", "NO", "picture.png",
                                "-QVOffset", "-5", "-QVScale", "-.5", "-QVLast"});
    const QVariantMap domain = UserDefaults::argumentDomain();
    EXPECT_EQ(domain.size(), 3) << domain.keys().join(',').toStdString();
    EXPECT_FALSE(domain.contains("QVWatchdog")); // a switch without a value sets nothing
    EXPECT_FALSE(domain.contains("QVLast"));
    EXPECT_FALSE(defaults_->boolValue("QVBelowCache"));
    EXPECT_TRUE(defaults_->object("QVBelowCache").isValid());
    EXPECT_EQ(defaults_->integerValue("QVOffset"), -5);
    EXPECT_DOUBLE_EQ(defaults_->doubleValue("QVScale"), -0.5);
}

TEST_F(UserDefaultsTest, TextValuesReadAsTypedValues)
{
    struct Case {
        const char* text;
        bool asBool;
        std::int64_t asInteger;
        double asDouble;
    };
    const Case cases[] = {
        {"YES", true, 0, 0},     {"NO", false, 0, 0},     {"true", true, 0, 0},   {"false", false, 0, 0},
        {"1", true, 1, 1},       {"0", false, 0, 0},      {" 500 ", true, 500, 500}, {"2.5", true, 2, 2.5},
        {"-5", true, -5, -5},    {"abc", false, 0, 0},    {"", false, 0, 0},
        {"1e30", true, std::numeric_limits<std::int64_t>::max(), 1e30},
    };
    for (const auto& c : cases) {
        defaults_->set("key", QString::fromUtf8(c.text));
        EXPECT_EQ(defaults_->boolValue("key"), c.asBool) << c.text;
        EXPECT_EQ(defaults_->integerValue("key"), c.asInteger) << c.text;
        EXPECT_DOUBLE_EQ(defaults_->doubleValue("key"), c.asDouble) << c.text;
        EXPECT_EQ(defaults_->stringValue("key"), QString::fromUtf8(c.text)) << c.text;
    }
}

TEST_F(UserDefaultsTest, AbsentAndNonScalarValuesReadAsZero)
{
    EXPECT_FALSE(defaults_->boolValue("absent"));
    EXPECT_EQ(defaults_->integerValue("absent"), 0);
    EXPECT_EQ(defaults_->doubleValue("absent"), 0.0);
    EXPECT_FALSE(defaults_->stringValue("absent"));
    EXPECT_FALSE(defaults_->object("").isValid());

    defaults_->set("list", QStringList{"a", "b"});
    EXPECT_EQ(defaults_->integerValue("list"), 0);
    EXPECT_FALSE(defaults_->stringValue("list"));
    EXPECT_EQ(defaults_->object("list").toStringList(), (QStringList{"a", "b"}));
    defaults_->set("flag", true);
    EXPECT_EQ(defaults_->stringValue("flag"), QStringLiteral("1"));
    EXPECT_EQ(defaults_->integerValue("flag"), 1);
}

TEST_F(UserDefaultsTest, ValuesSurviveTheFileAndKeysStayExact)
{
    defaults_->set("qv.core.historySteps", 50);
    defaults_->set("qv.core.showGrid", false);
    defaults_->set("qv.core.gridSpacing", 12.5);
    defaults_->set("a/b", 1);
    defaults_->set("a\\b", 2);
    defaults_->set("100%", 3);
    defaults_->set("qv.ui.panels.tabs", QVariantMap{{"group", "layers"}});
    defaults_->synchronize();

    // A second object on the same file sees what the first wrote, read back from text.
    UserDefaults reopened(defaults_->fileName());
    EXPECT_EQ(reopened.integerValue("qv.core.historySteps"), 50);
    EXPECT_FALSE(reopened.boolValue("qv.core.showGrid"));
    EXPECT_TRUE(reopened.object("qv.core.showGrid").isValid());
    EXPECT_DOUBLE_EQ(reopened.doubleValue("qv.core.gridSpacing"), 12.5);
    EXPECT_EQ(reopened.integerValue("a/b"), 1);
    EXPECT_EQ(reopened.integerValue("a\\b"), 2);
    EXPECT_EQ(reopened.integerValue("100%"), 3);
    EXPECT_FALSE(reopened.object("a").isValid());
    EXPECT_EQ(reopened.object("qv.ui.panels.tabs").toMap().value("group").toString(), QStringLiteral("layers"));
    QStringList keys = reopened.persistentKeys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"100%", "a/b", "a\\b", "qv.core.gridSpacing", "qv.core.historySteps",
                                 "qv.core.showGrid", "qv.ui.panels.tabs"}));
}

TEST_F(UserDefaultsTest, TemporaryDomainsAreIsolatedAndRemoved)
{
    auto other = UserDefaults::temporary();
    defaults_->set("qv.core.appearance", "light");
    EXPECT_FALSE(other->object("qv.core.appearance").isValid());
    EXPECT_NE(defaults_->fileName(), other->fileName());

    other->set("x", 1);
    other->synchronize();
    const QString folder = QFileInfo(other->fileName()).absolutePath();
    EXPECT_TRUE(QFileInfo::exists(other->fileName()));
    other.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(UserDefaultsTest, StandardDefaultsMoveToAFreshTemporaryDomain)
{
    UserDefaults::useTemporaryDomain();
    UserDefaults& standard = UserDefaults::standard();
    const QString configFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_FALSE(standard.fileName().startsWith(configFolder)) << standard.fileName().toStdString();
    standard.set("qv.core.historySteps", 12);
    EXPECT_EQ(standard.integerValue("qv.core.historySteps"), 12);

    UserDefaults::useTemporaryDomain();
    EXPECT_FALSE(standard.object("qv.core.historySteps").isValid());
    EXPECT_TRUE(standard.persistentKeys().isEmpty());
}

TEST_F(UserDefaultsTest, WritesAndRemovalsAreAnnounced)
{
    QStringList changed;
    QObject::connect(defaults_.get(), &UserDefaults::valueChanged, [&](const QString& key) { changed.append(key); });
    defaults_->set("a", 1);
    defaults_->set("b", QVariant()); // an invalid value removes
    defaults_->remove("a");
    defaults_->set("", 1);           // an empty key is no key
    EXPECT_EQ(changed, (QStringList{"a", "b", "a"}));
    EXPECT_FALSE(defaults_->object("a").isValid());
}
