#include "Core/Support/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <utility>

namespace tavrin::core {

namespace {

// QSettings reads "/" and "\" in a key as group separators; escape them (and
// the escape character) so every key is stored and listed exactly as given.
QString storedKey(const QString& key)
{
    QString out;
    out.reserve(key.size());
    for (QChar c : key) {
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u'/')
            out += QStringLiteral("%2F");
        else if (c == u'\\')
            out += QStringLiteral("%5C");
        else
            out += c;
    }
    return out;
}

QString keyFromStored(const QString& stored)
{
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QStringView rest = QStringView(stored).mid(i);
        if (rest.startsWith(u"%25")) {
            out += u'%';
            i += 2;
        } else if (rest.startsWith(u"%2F")) {
            out += u'/';
            i += 2;
        } else if (rest.startsWith(u"%5C")) {
            out += u'\\';
            i += 2;
        } else {
            out += stored[i];
        }
    }
    return out;
}

bool looksLikeOptionName(const QString& argument)
{
    if (argument.size() < 2 || argument[0] != u'-')
        return false;
    const QChar second = argument[1];
    return !(second.isDigit() || second == u'.'); // "-5" and "-.5" are values
}

QVariantMap parseArguments(const QStringList& arguments)
{
    QVariantMap domain;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!looksLikeOptionName(argument) || i + 1 >= arguments.size() || looksLikeOptionName(arguments[i + 1]))
            continue;
        domain.insert(argument.mid(1), arguments[i + 1]);
        ++i;
    }
    return domain;
}

QStringList processArguments()
{
    if (QCoreApplication::instance())
        return QCoreApplication::arguments();
    // Before the application object exists, read the command line the kernel kept.
    QStringList arguments;
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return arguments;
    const QByteArray all = file.read(1 << 20);
    for (const QByteArray& part : all.split('\0'))
        arguments.append(QString::fromLocal8Bit(part));
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

// The argument domain is one per process, shared by every defaults object.
// Guards `argumentDomainValue` and `argumentDomainLoaded`: flags are read from
// render and worker threads while tests may replace the domain.
std::mutex argumentLock;
QVariantMap argumentDomainValue;
bool argumentDomainLoaded = false;

QVariant argumentValue(const QString& key)
{
    std::lock_guard guard(argumentLock);
    if (!argumentDomainLoaded) {
        argumentDomainValue = parseArguments(processArguments());
        argumentDomainLoaded = true;
    }
    return argumentDomainValue.value(key);
}

bool isText(const QVariant& v)
{
    const int type = v.typeId();
    return type == QMetaType::QString || type == QMetaType::QByteArray || type == QMetaType::QChar;
}

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

std::int64_t clampedInteger(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; anything at or past it saturates.
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::optional<double> parseReal(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

UserDefaults::UserDefaults(std::unique_ptr<QSettings> settings, std::unique_ptr<QTemporaryDir> folder)
    : folder_(std::move(folder)), settings_(std::move(settings))
{
    settings_->setFallbacksEnabled(false);
}

UserDefaults::UserDefaults(const QString& iniFilePath)
    : UserDefaults(std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat), nullptr)
{
}

UserDefaults::~UserDefaults()
{
    // Write and close the file before its temporary folder goes.
    settings_.reset();
    folder_.reset();
}

std::pair<std::unique_ptr<QSettings>, std::unique_ptr<QTemporaryDir>> UserDefaults::makeTemporaryStore()
{
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tavrin-defaults-XXXXXX"));
    // When no folder can be made the values still live in memory for the run;
    // they are only not written anywhere.
    const QString path = folder->isValid() ? folder->filePath(QStringLiteral("defaults.ini"))
                                           : QDir::tempPath() + QStringLiteral("/tavrin-defaults-unwritable/defaults.ini");
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    settings->clear();
    return {std::move(settings), std::move(folder)};
}

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults(
        std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("tavrin"), QStringLiteral("tavrin")),
        nullptr);
    return defaults;
}

std::unique_ptr<UserDefaults> UserDefaults::temporary()
{
    auto [settings, folder] = makeTemporaryStore();
    return std::unique_ptr<UserDefaults>(new UserDefaults(std::move(settings), std::move(folder)));
}

void UserDefaults::useTemporaryDomain()
{
    auto [settings, folder] = makeTemporaryStore();
    standard().replaceStore(std::move(settings), std::move(folder));
}

void UserDefaults::replaceStore(std::unique_ptr<QSettings> settings, std::unique_ptr<QTemporaryDir> folder)
{
    settings->setFallbacksEnabled(false);
    std::unique_ptr<QSettings> oldSettings;
    std::unique_ptr<QTemporaryDir> oldFolder;
    {
        std::lock_guard guard(lock_);
        oldSettings = std::exchange(settings_, std::move(settings));
        oldFolder = std::exchange(folder_, std::move(folder));
    }
    oldSettings.reset(); // writes the old file before its folder is removed
}

void UserDefaults::setArguments(const QStringList& arguments) { setArgumentDomain(parseArguments(arguments)); }

QVariantMap UserDefaults::argumentDomain()
{
    std::lock_guard guard(argumentLock);
    if (!argumentDomainLoaded) {
        argumentDomainValue = parseArguments(processArguments());
        argumentDomainLoaded = true;
    }
    return argumentDomainValue;
}

void UserDefaults::setArgumentDomain(const QVariantMap& domain)
{
    std::lock_guard guard(argumentLock);
    argumentDomainValue = domain;
    argumentDomainLoaded = true;
}

QVariant UserDefaults::object(const QString& key) const
{
    if (key.isEmpty())
        return {};
    if (QVariant fromArguments = argumentValue(key); fromArguments.isValid())
        return fromArguments;
    std::lock_guard guard(lock_);
    return settings_->value(storedKey(key));
}

bool UserDefaults::boolValue(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumber(v))
        return v.toDouble() != 0.0;
    if (!isText(v))
        return false;
    const QString text = v.toString().trimmed().toLower();
    if (text == u"yes" || text == u"true" || text == u"y" || text == u"t")
        return true;
    const auto number = parseReal(text);
    return number && *number != 0.0 && !std::isnan(*number);
}

std::int64_t UserDefaults::integerValue(const QString& key) const
{
    const QVariant v = object(key);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong n = v.toULongLong();
        return n > qulonglong(std::numeric_limits<std::int64_t>::max()) ? std::numeric_limits<std::int64_t>::max()
                                                                         : std::int64_t(n);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return clampedInteger(v.toDouble());
    default:
        break;
    }
    if (isNumber(v))
        return v.toLongLong();
    if (!isText(v))
        return 0;
    const QString text = v.toString().trimmed();
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    if (ok)
        return n;
    const auto number = parseReal(text);
    return number ? clampedInteger(*number) : 0;
}

double UserDefaults::doubleValue(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1.0 : 0.0;
    if (isNumber(v))
        return v.toDouble();
    if (!isText(v))
        return 0.0;
    return parseReal(v.toString()).value_or(0.0);
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar)
        return v.toString();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (isNumber(v))
        return v.toString();
    return std::nullopt;
}

void UserDefaults::set(const QString& key, const QVariant& value)
{
    if (key.isEmpty())
        return;
    if (!value.isValid()) {
        remove(key);
        return;
    }
    {
        std::lock_guard guard(lock_);
        settings_->setValue(storedKey(key), value);
    }
    Q_EMIT valueChanged(key);
}

void UserDefaults::remove(const QString& key)
{
    if (key.isEmpty())
        return;
    {
        std::lock_guard guard(lock_);
        settings_->remove(storedKey(key));
    }
    Q_EMIT valueChanged(key);
}

QStringList UserDefaults::persistentKeys() const
{
    QStringList keys;
    std::lock_guard guard(lock_);
    for (const QString& stored : settings_->allKeys())
        keys.append(keyFromStored(stored));
    return keys;
}

void UserDefaults::synchronize()
{
    std::lock_guard guard(lock_);
    settings_->sync();
}

QString UserDefaults::fileName() const
{
    std::lock_guard guard(lock_);
    return settings_->fileName();
}

} // namespace tavrin::core
