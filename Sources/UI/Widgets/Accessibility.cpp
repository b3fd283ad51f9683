#include "UI/Widgets/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QWidget>

#include <variant>

namespace tavrin::ui {

namespace {

struct MenuShim {
    QString label;
    std::optional<QString> value;
};

using Shim = std::variant<MenuShim, Adjustable>;

// Widgets that present themselves differently; entries leave with their widget.
QHash<const QObject*, Shim>& shims()
{
    static QHash<const QObject*, Shim> table;
    return table;
}

class ShimAccessible : public QAccessibleWidget {
public:
    ShimAccessible(QWidget* widget, const Shim& shim)
        : QAccessibleWidget(widget, std::holds_alternative<MenuShim>(shim) ? QAccessible::ButtonMenu
                                                                           : QAccessible::Slider),
          shim_(shim)
    {
    }

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text kind) const override
    {
        if (const auto* menu = std::get_if<MenuShim>(&shim_)) {
            if (kind == QAccessible::Name) return menu->label;
            if (kind == QAccessible::Value) return menu->value.value_or(QString());
        } else if (const auto* adjustable = std::get_if<Adjustable>(&shim_)) {
            if (kind == QAccessible::Value) return adjustable->value ? adjustable->value() : QString();
        }
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override
    {
        if (std::holds_alternative<Adjustable>(shim_))
            return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
        return {QAccessibleActionInterface::showMenuAction()};
    }

    void doAction(const QString& name) override
    {
        if (const auto* adjustable = std::get_if<Adjustable>(&shim_)) {
            if (name == QAccessibleActionInterface::increaseAction() && adjustable->increment)
                adjustable->increment();
            else if (name == QAccessibleActionInterface::decreaseAction() && adjustable->decrement)
                adjustable->decrement();
        }
    }

private:
    Shim shim_;
};

QAccessibleInterface* shimFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    const auto found = shims().constFind(object);
    if (found == shims().constEnd()) return nullptr;
    return new ShimAccessible(widget, *found);
}

void install(QWidget* widget, Shim shim)
{
    static const bool installed = [] {
        QAccessible::installFactory(shimFactory);
        return true;
    }();
    (void)installed;
    const bool known = shims().contains(widget);
    shims().insert(widget, std::move(shim));
    if (!known) QObject::connect(widget, &QObject::destroyed, [widget] { shims().remove(widget); });
    // An interface made before is cached; drop it so the new one is asked for.
    if (QAccessible::uniqueId(QAccessible::queryAccessibleInterface(widget)) != 0) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(widget)));
    }
}

} // namespace

void menuAccessibility(QWidget* widget, const QString& label, const std::optional<QString>& value)
{
    if (widget) install(widget, MenuShim{label, value});
}

void makeAdjustable(QWidget* widget, Adjustable adjustable)
{
    if (widget) install(widget, std::move(adjustable));
}

} // namespace tavrin::ui
