#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

// Answers every message box that becomes the active modal window with one
// button, and keeps the titles and texts it saw, so widget tests never block
// on a box.
class MessageBoxWatcher : public QObject
{
public:
    explicit MessageBoxWatcher(QMessageBox::StandardButton answer = QMessageBox::Ok)
        : m_answer(answer)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->property("answeredByWatcher").toBool())
                return;
            box->setProperty("answeredByWatcher", true);
            titles << box->windowTitle();
            texts << box->text();
            formats << box->textFormat();
            if (QAbstractButton* button = box->button(m_answer))
                button->click();
            else
                box->reject();
        });
        m_timer.start();
    }

    void setAnswer(QMessageBox::StandardButton answer) { m_answer = answer; }

    QStringList titles;
    QStringList texts;
    QList<Qt::TextFormat> formats;

private:
    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
};
