#include "App/Commands/OpenRecentMenu.h"

#include "App/Commands/FileActions.h"
#include "Core/Support/Localized.h"

#include <QAction>
#include <QMenu>

namespace tavrin::app::OpenRecentMenu {

namespace {

QString openRecentText(const char* key, const char* english)
{
    return QString::fromStdString(tavrin::core::localized("App", key, english));
}

} // namespace

QMenu* addTo(QMenu* fileMenu)
{
    auto* submenu = new QMenu(openRecentText("menu.openRecent", "Open Recent"), fileMenu);
    submenu->setObjectName(QString::fromLatin1(menuName));
    QObject::connect(submenu, &QMenu::aboutToShow, submenu, [submenu] { fill(submenu, FileActions::recentFiles()); });
    fill(submenu, {});
    QAction* before = nullptr;
    const QList<QAction*> items = fileMenu->actions();
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i]->objectName() == QLatin1String("core.open")) before = i + 1 < items.size() ? items[i + 1] : nullptr;
    fileMenu->insertMenu(before, submenu);
    return submenu;
}

void fill(QMenu* submenu, const std::vector<std::filesystem::path>& files)
{
    submenu->clear();
    for (const std::filesystem::path& file : files) {
        QAction* item = submenu->addAction(QString::fromStdString(file.filename().string()));
        item->setToolTip(QString::fromStdString(file.string()));
        item->setData(QString::fromStdString(file.string()));
        QObject::connect(item, &QAction::triggered, item, [file] { FileActions::openRecent(file); });
    }
    if (!files.empty()) submenu->addSeparator();
    QAction* clear = submenu->addAction(openRecentText("menu.clearRecent", "Clear Menu"));
    clear->setObjectName(QString::fromLatin1(clearName));
    clear->setEnabled(!files.empty());
    QObject::connect(clear, &QAction::triggered, clear, [] { FileActions::clearRecent(); });
}

} // namespace tavrin::app::OpenRecentMenu
