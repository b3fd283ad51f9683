#pragma once
// User defaults: the program's small key/value store of preferences and
// developer switches.
//
// A read looks in two domains, first one wins:
//  1. the argument domain, process-wide: "-Key value" pairs of the command
//     line, read as the string default "Key" (so "-QVWatchdogThresholdMs 500"
//     reads as the integer 500 under "QVWatchdogThresholdMs");
//  2. the object's own persistent domain, an INI file through QSettings: for
//     the standard defaults "tavrin/tavrin.ini" under the XDG config folder,
//     or a fresh temporary file for automated runs.
// Writes and removals go to the persistent domain only, so a value given on
// the command line keeps winning for the whole run.
//
// Typed reads convert what is stored: texts from the command line or from the
// INI file parse as booleans ("YES"/"NO", "true"/"false", "1"/"0"), integers
// and reals; an absent or unreadable value reads as false / 0 / 0.0.
//
// Keys are used exactly: "/" and "\" in a key are not read as INI groups.
//
// Thread safety: reads and writes may come from any thread; the persistent
// domain and the argument domain each sit behind their own lock. The
// `valueChanged` signal is emitted on the writing thread.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class QSettings;
class QTemporaryDir;

namespace tavrin::core {

class UserDefaults : public QObject {
    Q_OBJECT
public:
    /// Defaults kept in the INI file at `iniFilePath` (a separate suite).
    explicit UserDefaults(const QString& iniFilePath);
    ~UserDefaults() override;
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    /// The program's defaults. Its persistent domain is the user's settings
    /// file unless `useTemporaryDomain` switched it.
    static UserDefaults& standard();
    /// Moves the standard defaults onto a fresh, empty temporary file that is
    /// deleted at exit, so automated runs neither see nor change the user's
    /// settings. Every later call starts empty again.
    static void useTemporaryDomain();
    /// A separate suite on a fresh temporary file, deleted with the object.
    static std::unique_ptr<UserDefaults> temporary();

    /// Replaces the argument domain with the "-Key value" pairs of
    /// `arguments` (the first entry, the program path, is skipped). A "-Key"
    /// without a value (last, or followed by another "-Name") sets nothing.
    static void setArguments(const QStringList& arguments);
    /// The argument domain as a map; read from the process's own command line
    /// on first use.
    static QVariantMap argumentDomain();
    /// Replaces the argument domain as a whole.
    static void setArgumentDomain(const QVariantMap& domain);

    /// The stored value, argument domain first; invalid when absent.
    QVariant object(const QString& key) const;
    bool boolValue(const QString& key) const;
    std::int64_t integerValue(const QString& key) const;
    double doubleValue(const QString& key) const;
    /// The value as a text when it is a text or a number; absent otherwise.
    std::optional<QString> stringValue(const QString& key) const;

    /// Stores `value` in the persistent domain; an invalid QVariant removes.
    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    /// Every key of the persistent domain (the argument domain not included).
    QStringList persistentKeys() const;
    /// Writes pending changes to the file now (they are written on their own
    /// schedule and at destruction otherwise).
    void synchronize();
    /// The INI file of the persistent domain.
    QString fileName() const;

Q_SIGNALS:
    /// A value of the persistent domain was set or removed through this object.
    void valueChanged(const QString& key);

private:
    UserDefaults(std::unique_ptr<QSettings> settings, std::unique_ptr<QTemporaryDir> folder);
    void replaceStore(std::unique_ptr<QSettings> settings, std::unique_ptr<QTemporaryDir> folder);
    static std::pair<std::unique_ptr<QSettings>, std::unique_ptr<QTemporaryDir>> makeTemporaryStore();

    // Guards settings_ and folder_: QSettings is not safe to share between
    // threads, and the standard object's store may be swapped for a temporary one.
    mutable std::mutex lock_;
    std::unique_ptr<QTemporaryDir> folder_; // set when the store is temporary; outlives settings_
    std::unique_ptr<QSettings> settings_;
};

} // namespace tavrin::core
