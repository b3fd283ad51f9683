#include "UI/Canvas/CanvasAccessibility.h"

#include "UI/Canvas/CanvasView.h"

#include <QAccessibleWidget>

namespace tavrin::ui::CanvasAccessibility {

namespace {

class CanvasAccessible final : public QAccessibleWidget {
public:
    explicit CanvasAccessible(CanvasView* view) : QAccessibleWidget(view, QAccessible::Graphic) {}

    QString text(QAccessible::Text kind) const override
    {
        if (CanvasViewController* c = controller()) {
            if (kind == QAccessible::Name)
                if (QString label = c->accessibilityLabel(); !label.isEmpty()) return label;
            if (kind == QAccessible::Value) return c->accessibilityValue();
        }
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (CanvasViewController* c = controller())
            for (const CanvasAccessibilityAction& action : c->accessibilityActions()) names << action.title;
        return names;
    }

    void doAction(const QString& name) override
    {
        if (CanvasViewController* c = controller())
            for (const CanvasAccessibilityAction& action : c->accessibilityActions())
                if (action.title == name) {
                    if (action.run) action.run();
                    return;
                }
        QAccessibleWidget::doAction(name);
    }

private:
    CanvasViewController* controller() const { return static_cast<CanvasView*>(widget())->controller; }
};

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    if (className != QLatin1String(CanvasView::staticMetaObject.className())) return nullptr;
    auto* view = qobject_cast<CanvasView*>(object);
    return view ? new CanvasAccessible(view) : nullptr;
}

} // namespace

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

} // namespace tavrin::ui::CanvasAccessibility
