#pragma once

#include "access/changepassworddialog.h"
#include "access/logindialog.h"
#include "access/modalscript.h"
#include "app/mainwindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>

// Drives a whole start-up from the test: ModalScript answers the sign-in,
// password and message boxes in order, and each till window that shows
// is handed to the next window step. Every box the script shows is kept
// in `seen`.
class TillScript : public ModalScript
{
public:
    TillScript()
    {
        m_windowTimer.setInterval(5);
        QObject::connect(&m_windowTimer, &QTimer::timeout, [this] { pollWindows(); });
        m_windowTimer.start();
    }

    // Types the name and password into a sign-in window and presses Login.
    static void typeSignIn(LoginDialog* dialog, const QString& username, const QString& password)
    {
        QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
        std::sort(edits.begin(), edits.end(), [](QLineEdit* a, QLineEdit* b) { return a->echoMode() < b->echoMode(); });
        edits.at(0)->setText(username);
        edits.at(1)->setText(password);
        dialog->onLoginClicked();
    }

    // Signs in through the next sign-in window.
    void signIn(const QString& username, const QString& password)
    {
        handleDialog<LoginDialog>([username, password](LoginDialog* d) { typeSignIn(d, username, password); });
    }

    void cancelSignIn()
    {
        handleDialog<LoginDialog>([](LoginDialog* d) { d->reject(); });
    }

    // Sets a new password in the next password window, or cancels it.
    void changePassword(const QString& newPassword)
    {
        handleDialog<ChangePasswordDialog>([newPassword](ChangePasswordDialog* d) {
            for (QLineEdit* edit : d->findChildren<QLineEdit*>())
                edit->setText(newPassword);
            d->onAccept();
        });
    }

    void cancelPasswordChange()
    {
        handleDialog<ChangePasswordDialog>([](ChangePasswordDialog* d) { d->reject(); });
    }

    // Hands the next till window that shows to the action.
    void onWindow(std::function<void(MainWindow*)> action) { m_windowSteps.append(std::move(action)); }

    bool allDone() const { return allAnswered() && m_windowSteps.isEmpty(); }
    int windowsShown() const { return int(m_windowsSeen.size()); }
    int strayDialogs() const { return m_strayDialogs; }

private:
    void pollWindows()
    {
        // A sign-in or password window that no step waits for would block
        // the run for ever: close it and count it. A window a step has
        // just taken is known by the growth of `seen`.
        QWidget* modal = QApplication::activeModalWidget();
        if (seen.size() != m_seenCount) {
            m_seenCount = seen.size();
            m_answered.append(modal);
        }
        const bool signInWindow = qobject_cast<LoginDialog*>(modal) || qobject_cast<ChangePasswordDialog*>(modal);
        if (signInWindow && allAnswered() && !m_answered.contains(modal)) {
            ++m_strayDialogs;
            qobject_cast<QDialog*>(modal)->reject();
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<MainWindow*>(w);
            if (!window || !window->isVisible() || m_windowsSeen.contains(window))
                continue;
            m_windowsSeen.append(window);
            if (m_windowSteps.isEmpty()) {
                window->close(); // no step expected it: end the run
                continue;
            }
            auto step = m_windowSteps.takeFirst();
            QPointer<MainWindow> guarded(window);
            QTimer::singleShot(0, window, [guarded, step] {
                if (guarded)
                    step(guarded);
            });
        }
    }

    QTimer m_windowTimer;
    QList<std::function<void(MainWindow*)>> m_windowSteps;
    QList<QPointer<MainWindow>> m_windowsSeen;
    int m_strayDialogs = 0;
    qsizetype m_seenCount = 0;
    QList<QPointer<QWidget>> m_answered;
};
