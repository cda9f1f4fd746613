#pragma once

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

// Answers the modal dialogs that open while it is alive, in order, and keeps
// what each one showed. A dialog beyond the prepared answers is cancelled
// (and still recorded), so a stray question never hangs a test.
class ModalAnswers : public QObject
{
public:
    struct Seen
    {
        QString title;
        QString text;
        QStringList choices; // item-choice dialogs only
        Qt::TextFormat format = Qt::AutoText;
    };

    struct Answer
    {
        QMessageBox::StandardButton button = QMessageBox::Ok;
        int choice = 0;      // item-choice dialogs: the entry to take
        bool accept = true;  // item-choice dialogs: OK or Cancel
    };

    ModalAnswers()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswers::poll);
        m_timer.start();
    }

    void push(QMessageBox::StandardButton button) { m_answers.append({button, 0, true}); }
    void pushChoice(int choice, bool accept = true) { m_answers.append({QMessageBox::Ok, choice, accept}); }

    QList<Seen> seen;

private:
    void poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w->property("answered").toBool())
            return;
        w->setProperty("answered", true);
        const Answer answer = m_answers.isEmpty() ? Answer{QMessageBox::Cancel, 0, false} : m_answers.takeFirst();
        Seen s;
        s.title = w->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            s.text = box->text();
            s.format = box->textFormat();
            seen.append(s);
            QAbstractButton* b = box->button(answer.button);
            if (!b)
                b = box->escapeButton() ? box->escapeButton() : box->buttons().value(0);
            b->click();
        } else if (auto* input = qobject_cast<QInputDialog*>(w)) {
            s.text = input->labelText();
            s.choices = input->comboBoxItems();
            seen.append(s);
            if (auto* combo = input->findChild<QComboBox*>())
                combo->setCurrentIndex(answer.choice);
            answer.accept ? input->accept() : input->reject();
        } else {
            seen.append(s);
            if (auto* dialog = qobject_cast<QDialog*>(w))
                dialog->reject();
        }
    }

    QTimer m_timer;
    QList<Answer> m_answers;
};
