#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;
class ScheduleManager;

// "Message Schedules": every schedule with add, edit, delete, pause or
// resume and send now; each action is stored at once.
class ScheduleDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ScheduleDialog(ScheduleManager* manager, QWidget* parent = nullptr);

    QTableWidget* table() const { return m_table; }
    QLabel* notice() const { return m_notice; }

public slots:
    void refresh();
    void onSelectionChanged();
    void onAdd();
    void onEdit();
    void onDelete();
    void onToggleActive();
    void onSendNow();

private:
    void setupUi();
    int currentId() const;
    // Shows why a change was not stored.
    void reportFailure();

    ScheduleManager* m_manager;
    QTableWidget* m_table = nullptr;
    QLabel* m_notice = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_editButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_toggleButton = nullptr;
    QPushButton* m_sendButton = nullptr;
};
