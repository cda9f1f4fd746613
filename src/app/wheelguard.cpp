#include "app/wheelguard.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {

constexpr const char* kGuardName = "quorvaneWheelGuard";

} // namespace

void WheelGuard::install(QCoreApplication* app)
{
    if (!app || app->findChild<WheelGuard*>(QLatin1String(kGuardName), Qt::FindDirectChildrenOnly))
        return;
    auto* guard = new WheelGuard(app);
    guard->setObjectName(QLatin1String(kGuardName));
    app->installEventFilter(guard);
}

bool WheelGuard::guards(const QObject* object)
{
    return qobject_cast<const QAbstractSpinBox*>(object) || qobject_cast<const QComboBox*>(object);
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (!guards(watched))
        return QObject::eventFilter(watched, event);
    auto* field = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Polish) {
        // The wheel would otherwise give the field the focus and then turn it.
        if (field->focusPolicy() == Qt::WheelFocus)
            field->setFocusPolicy(Qt::StrongFocus);
    } else if (event->type() == QEvent::Wheel && !field->hasFocus()) {
        // Not taken here: the application hands it on to the field's parent.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
