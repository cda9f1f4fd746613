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
// While several scripts are alive, a box goes to the newest one whose next
// step takes it, and a box none takes is refused by the newest: so a test
// that keeps an earlier step's script in scope has the same outcome on
// every run, whichever script's timer comes due first.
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
        live().append(this);
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &ModalScript::poll);
        m_timer.start();
    }
    ~ModalScript() override { live().removeOne(this); }
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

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

    // Every live script, oldest first.
    static QList<ModalScript*>& live()
    {
        static QList<ModalScript*> scripts;
        return scripts;
    }

    // Only the newest script hands out the boxes, for all of them.
    void poll()
    {
        if (live().last() != this)
            return;
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        for (const ModalScript* script : live())
            if (script->m_handled.contains(w))
                return;
        for (auto it = live().crbegin(); it != live().crend(); ++it)
            if ((*it)->take(w))
                return;
        if (qobject_cast<QMessageBox*>(w) || qobject_cast<QInputDialog*>(w)) {
            Seen s = describe(w);
            s.expected = false;
            m_handled.append(w);
            seen.append(s);
            qobject_cast<QDialog*>(w)->reject();
        }
        // Any other widget is the window under test itself.
    }

    // Runs the next step on `w` when that step waits for it.
    bool take(QWidget* w)
    {
        std::function<void()> action = m_steps.isEmpty() ? nullptr : m_steps.first()(w);
        if (!action)
            return false;
        m_steps.removeFirst();
        m_handled.append(w);
        seen.append(describe(w));
        // Run from the event loop, not from this timer's slot, so that a
        // box the action opens is answered by the next step.
        QTimer::singleShot(0, w, action);
        return true;
    }

    QTimer m_timer;
    QList<Step> m_steps;
    QList<QPointer<QWidget>> m_handled;
};
