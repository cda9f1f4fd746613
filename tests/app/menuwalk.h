#pragma once

#include "selling/cartservice.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>

// Walking every entry of the till window's menus: the entries, the windows
// they leave open, and a closer for the modal ones.
namespace MenuWalk {

// Every entry of the menu bar's menus and their submenus, separators left out.
inline QList<QAction*> menuEntries(QMainWindow& w)
{
    QList<QAction*> entries;
    for (QAction* top : w.menuBar()->actions()) {
        if (!top->menu())
            continue;
        for (QAction* a : top->menu()->actions()) {
            if (a->isSeparator())
                continue;
            if (a->menu()) {
                for (QAction* sub : a->menu()->actions())
                    entries.append(sub);
                continue;
            }
            entries.append(a);
        }
    }
    return entries;
}

// One cart line, so that the entries that need a cart (checkout, discount)
// open their windows.
inline CartItem cartLine()
{
    CartItem line;
    line.productId = 1;
    line.productName = QStringLiteral("Loaf");
    line.price = 6000;
    line.quantity = 1;
    return line;
}

// The visible top-level windows but `except`, menus, tips and pop-ups.
inline QWidgetList openWindows(const QWidget* except)
{
    QWidgetList open;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != except && w->isVisible() && !qobject_cast<QMenu*>(w) && w->isWindow() &&
            w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup)
            open.append(w);
    return open;
}

// Closes every modal window as it appears and remembers what it was; a
// window is first handed to `look` when one is given.
class ModalCloser : public QObject
{
public:
    explicit ModalCloser(std::function<void(QDialog*)> look = {})
        : m_look(std::move(look))
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* w = QApplication::activeModalWidget();
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !dialog->isVisible())
                return;
            if (!m_closing.contains(dialog)) {
                seen.append({QString::fromLatin1(dialog->metaObject()->className()), dialog->windowTitle()});
                if (m_look)
                    m_look(dialog);
            }
            m_closing.append(dialog);
            // A question on closing (unsaved changes) is answered by
            // throwing the changes away; anything else is dismissed.
            QPointer<QDialog> guarded(dialog);
            QTimer::singleShot(0, dialog, [guarded] {
                QDialog* dialog = guarded.data();
                if (!dialog)
                    return;
                if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                    for (QAbstractButton* b : box->buttons()) {
                        const auto role = box->buttonRole(b);
                        if (role == QMessageBox::DestructiveRole || role == QMessageBox::NoRole) {
                            b->click();
                            return;
                        }
                    }
                }
                dialog->reject();
            });
        });
        m_timer.start();
    }
    QList<QPair<QString, QString>> seen; // class, title

private:
    std::function<void(QDialog*)> m_look;
    QTimer m_timer;
    QList<QPointer<QDialog>> m_closing;
};

} // namespace MenuWalk
