#include "UI/Hosts/DocumentToolbar.h"

#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/Localized.h"
#include "UI/Widgets/Internal/Symbols.h"

#include <QAction>
#include <QApplication>
#include <QPalette>
#include <QSizePolicy>
#include <QToolBar>

#include <algorithm>

namespace tavrin::ui::DocumentToolbar {

namespace {

std::vector<const core::ToolbarItemDescriptor*> registeredItems(const core::FeatureRegistry& registry)
{
    std::vector<const core::ToolbarItemDescriptor*> items;
    for (const core::ToolbarItemDescriptor& item : registry.toolbarItems()) items.push_back(&item);
    std::stable_sort(items.begin(), items.end(), [](const auto* a, const auto* b) { return a->order < b->order; });
    return items;
}

void addButton(QToolBar* bar, const std::string& id, const QString& label, const std::string& symbol,
               std::function<void()> action)
{
    QAction* item = bar->addAction(internal::symbolIcon(symbol, 18, QApplication::palette().color(QPalette::ButtonText)),
                                   label);
    item->setObjectName(QString::fromStdString(id));
    item->setToolTip(label);
    QObject::connect(item, &QAction::triggered, bar, [action = std::move(action)] {
        if (action) action();
    });
}

} // namespace

std::vector<std::string> defaultItemIdentifiers(const core::FeatureRegistry& registry)
{
    std::vector<std::string> ids{flexibleSpaceID, jobsItemID};
    for (const core::ToolbarItemDescriptor* item : registeredItems(registry)) ids.push_back(item->id);
    ids.push_back(sidebarToggleID);
    return ids;
}

QToolBar* make(const core::FeatureRegistry& registry, Actions actions, QWidget* parent)
{
    auto* bar = new QToolBar(parent);
    bar->setObjectName(QString::fromLatin1(identifier));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setMovable(false);
    bar->setFloatable(false);
    for (const std::string& id : defaultItemIdentifiers(registry)) {
        if (id == flexibleSpaceID) {
            auto* space = new QWidget(bar);
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            bar->addWidget(space);
        } else if (id == jobsItemID) {
            addButton(bar, id, QString::fromStdString(core::localized("App", "toolbar.jobs", "AI Tasks")), "sparkles",
                      actions.showJobs);
        } else if (id == sidebarToggleID) {
            addButton(bar, id, QString::fromStdString(core::localized("App", "toolbar.panels", "Panels")),
                      "sidebar.right", actions.toggleSidebar);
        } else {
            for (const core::ToolbarItemDescriptor* item : registeredItems(registry))
                if (item->id == id) {
                    auto run = actions.toolbarCommand;
                    addButton(bar, id, QString::fromStdString(item->title.resolved()), item->symbol,
                              [run, id] { if (run) run(id); });
                    break;
                }
        }
    }
    return bar;
}

} // namespace tavrin::ui::DocumentToolbar
