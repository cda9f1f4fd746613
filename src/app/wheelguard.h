#pragma once

#include <QObject>

class QCoreApplication;

// Keeps the mouse wheel from changing a spin box or a combo box that the
// pointer only passes over: such a field takes the wheel only while it has
// the keyboard focus, and no longer takes the focus from the wheel. Unfocused,
// the wheel goes on to what lies under the field, so a form still scrolls.
// One guard serves the whole program as an application event filter.
class WheelGuard : public QObject
{
    Q_OBJECT

public:
    // Installs the guard on the application once; later calls do nothing.
    static void install(QCoreApplication* app);
    // A spin box (amounts, quantities, dates) or a combo box.
    static bool guards(const QObject* object);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
