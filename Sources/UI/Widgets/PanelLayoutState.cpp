#include "UI/Widgets/PanelLayoutState.h"

#include "Core/Support/UserDefaults.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace tavrin::ui {

namespace {

std::set<QString> readCollapsed(const QVariant& stored)
{
    std::set<QString> result;
    switch (stored.typeId()) {
    case QMetaType::QStringList:
        for (const QString& id : stored.toStringList()) result.insert(id);
        return result;
    case QMetaType::QVariantList:
        for (const QVariant& item : stored.toList()) {
            if (item.typeId() != QMetaType::QString) return {};
            result.insert(item.toString());
        }
        return result;
    case QMetaType::QString:
        // The settings file gives a one-element array back as its one text.
        result.insert(stored.toString());
        return result;
    default:
        return {};
    }
}

std::map<QString, QString> readTabs(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QVariantMap) return {};
    std::map<QString, QString> result;
    const QVariantMap map = stored.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        // One value of another type spoils the whole record.
        if (it.value().typeId() != QMetaType::QString) return {};
        result.emplace(it.key(), it.value().toString());
    }
    return result;
}

} // namespace

PanelLayoutState::PanelLayoutState(core::UserDefaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults), collapsed_(readCollapsed(defaults.object(collapsedKey))),
      selectedTab_(readTabs(defaults.object(tabsKey)))
{
}

void PanelLayoutState::setCollapsed(std::set<QString> collapsed)
{
    const bool changed = collapsed != collapsed_;
    collapsed_ = std::move(collapsed);
    save();
    if (changed) Q_EMIT collapsedChanged();
}

void PanelLayoutState::setSelectedTab(std::map<QString, QString> selectedTab)
{
    const bool changed = selectedTab != selectedTab_;
    selectedTab_ = std::move(selectedTab);
    save();
    if (changed) Q_EMIT selectedTabChanged();
}

void PanelLayoutState::setSidebarVisible(bool visible)
{
    if (visible == isSidebarVisible_) return;
    isSidebarVisible_ = visible;
    Q_EMIT sidebarVisibleChanged();
}

void PanelLayoutState::reveal(const QString& group, const QString& panel)
{
    collapsed_.erase(group);
    save();
    Q_EMIT collapsedChanged();
    selectedTab_[group] = panel;
    save();
    Q_EMIT selectedTabChanged();
    setSidebarVisible(true);
}

void PanelLayoutState::resetWorkspace()
{
    setCollapsed({});
    setSelectedTab({});
    setSidebarVisible(true);
}

void PanelLayoutState::save()
{
    QStringList collapsed;
    for (const QString& id : collapsed_) collapsed.append(id);
    QVariantMap tabs;
    for (const auto& [group, panel] : selectedTab_) tabs.insert(group, panel);
    defaults_.set(collapsedKey, collapsed);
    defaults_.set(tabsKey, tabs);
}

} // namespace tavrin::ui
