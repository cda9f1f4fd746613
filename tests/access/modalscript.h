#pragma once

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>

// Answers the modal boxes that a window under test opens, one scripted step
// per box in the order they appear, and records what each box showed. A
// box that no step expects is recorded and rejected, so a test never hangs.
class ModalScript : public QObject
{
public:
    struct Seen
    {
        QString kind; // "message", "input" or the dialog's class name
        QString title;
        QString text;
        QString informative;
        Qt::TextFormat format = Qt::AutoText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        bool expected = true;
    };

    ModalScript()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &ModalScript::poll);
        m_timer.start();
    }

    // Presses the given button of the next message box.
    void answerMessage(QMessageBox::StandardButton button)
    {
        handleDialog<QMessageBox>([button](QMessageBox* box) { box->button(button)->click(); });
    }

    // Types the text into the next input box and confirms it, or cancels it.
    void answerInput(const QString& text, bool confirm = true)
    {
        handleDialog<QInputDialog>([text, confirm](QInputDialog* input) {
            input->setTextValue(text);
            confirm ? input->accept() : input->reject();
        });
    }

    // Hands the next dialog of class D to the action, which must close it.
    template<class D>
    void handleDialog(std::function<void(D*)> action)
    {
        m_steps.append([action](QWidget* w) -> std::function<void()> {
            QPointer<D> dialog = qobject_cast<D*>(w);
            if (!dialog)
                return {};
            return [dialog, action] {
                if (dialog)
                    action(dialog);
            };
        });
    }

    bool allAnswered() const { return m_steps.isEmpty(); }
    int unexpectedCount() const
    {
        return int(std::count_if(seen.cbegin(), seen.cend(), [](const Seen& s) { return !s.expected; }));
    }

    QList<Seen> seen;

private:
    // A step returns the action to run on the widget, or nothing when the
    // widget is not the one it waits for.
    using Step = std::function<std::function<void()>(QWidget*)>;

    static Seen describe(QWidget* w)
    {
        Seen s;
        s.kind = QString::fromLatin1(w->metaObject()->className());
        s.title = w->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            s.kind = QStringLiteral("message");
            s.text = box->text();
            s.informative = box->informativeText();
            s.format = box->textFormat();
            s.icon = box->icon();
            for (QAbstractButton* b : box->buttons())
                s.buttons << b->text();
        } else if (auto* input = qobject_cast<QInputDialog*>(w)) {
            s.kind = QStringLiteral("input");
            s.text = input->labelText();
            s.echo = input->textEchoMode();
            if (auto* label = input->findChild<QLabel*>())
                s.format = label->textFormat();
        }
        return s;
    }

    void poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || m_handled.contains(w) || !w->isVisible())
            return;
        const bool isBox = qobject_cast<QMessageBox*>(w) || qobject_cast<QInputDialog*>(w);
        Seen s = describe(w);
        std::function<void()> action = m_steps.isEmpty() ? nullptr : m_steps.first()(w);
        if (action) {
            m_steps.removeFirst();
            // Run from the event loop, not from this timer's slot, so that a
            // box the action opens is answered by the next step.
            QTimer::singleShot(0, w, action);
        } else if (isBox) {
            s.expected = false;
            qobject_cast<QDialog*>(w)->reject();
        } else {
            return; // the window under test itself
        }
        m_handled.append(w);
        seen.append(s);
    }

    QTimer m_timer;
    QList<Step> m_steps;
    QList<QPointer<QWidget>> m_handled;
};
