#pragma once

// Answers the modal windows that open while it lives, in order: message
// boxes by button, input boxes by value, and plain forms by the texts for
// their line edits (in layout order). Every window seen is recorded; one
// beyond the script is cancelled so a stray question never hangs a test.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QVariant>

class DialogAnswers : public QObject
{
public:
    struct Step
    {
        QMessageBox::StandardButton button = QMessageBox::Ok;
        bool accept = true;
        QVariant value;       // input boxes: the text or number to enter
        QStringList fields;   // forms: texts for the line edits, in order
    };
    struct Seen
    {
        QString title;
        QString text;
    };

    DialogAnswers()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &DialogAnswers::poll);
        m_timer.start();
    }

    DialogAnswers& button(QMessageBox::StandardButton b)
    {
        Step s;
        s.button = b;
        m_steps << s;
        return *this;
    }
    DialogAnswers& input(const QVariant& value, bool accept = true)
    {
        Step s;
        s.value = value;
        s.accept = accept;
        m_steps << s;
        return *this;
    }
    DialogAnswers& form(const QStringList& fields, bool accept = true)
    {
        Step s;
        s.fields = fields;
        s.accept = accept;
        m_steps << s;
        return *this;
    }

    QList<Seen> seen;
    QStringList titles() const
    {
        QStringList out;
        for (const Seen& s : seen)
            out << s.title;
        return out;
    }

private:
    void poll()
    {
        auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible() || w->property("scripted").toBool())
            return;
        w->setProperty("scripted", true);
        Step step;
        const bool scripted = !m_steps.isEmpty();
        if (scripted)
            step = m_steps.takeFirst();
        Seen s{w->windowTitle(), {}};
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            s.text = box->text();
            seen << s;
            QAbstractButton* b = scripted ? box->button(step.button) : nullptr;
            if (!b)
                b = box->escapeButton() ? box->escapeButton() : box->buttons().value(0);
            b->click();
            return;
        }
        if (auto* in = qobject_cast<QInputDialog*>(w)) {
            s.text = in->labelText();
            seen << s;
            if (!scripted || !step.accept) {
                in->reject();
                return;
            }
            if (step.value.isValid()) {
                if (in->inputMode() == QInputDialog::IntInput)
                    in->setIntValue(step.value.toInt());
                else if (in->inputMode() == QInputDialog::DoubleInput)
                    in->setDoubleValue(step.value.toDouble());
                else
                    in->setTextValue(step.value.toString());
            }
            in->accept();
            return;
        }
        seen << s;
        if (!scripted || !step.accept) {
            w->reject();
            return;
        }
        const QList<QLineEdit*> edits = w->findChildren<QLineEdit*>();
        for (int i = 0; i < edits.size() && i < step.fields.size(); ++i)
            edits.at(i)->setText(step.fields.at(i));
        w->accept();
    }

    QTimer m_timer;
    QList<Step> m_steps;
};
