#include "UI/Canvas/ReducedMotion.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>

namespace tavrin::ui::ReducedMotion {

namespace {

std::function<bool()>& override()
{
    static std::function<bool()> answer;
    return answer;
}

/// The value of "gtk-enable-animations" in one GTK settings file; none when it is not there.
std::optional<bool> animationsEnabled(const QString& file)
{
    QSettings ini(file, QSettings::IniFormat);
    const QVariant v = ini.value(QStringLiteral("Settings/gtk-enable-animations"));
    if (!v.isValid()) return std::nullopt;
    const QString text = v.toString().trimmed().toLower();
    return !(text == QLatin1String("false") || text == QLatin1String("0"));
}

} // namespace

bool isOn()
{
    if (override()) return override()();
    // Asked on every scroll and zoom: the files are read once per run.
    static const bool reduced = [] {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        for (const char* folder : {"/gtk-3.0/settings.ini", "/gtk-4.0/settings.ini"})
            if (const auto enabled = animationsEnabled(config + QLatin1String(folder))) return !*enabled;
        return false;
    }();
    return reduced;
}

void setOverride(std::function<bool()> answer) { override() = std::move(answer); }

} // namespace tavrin::ui::ReducedMotion
