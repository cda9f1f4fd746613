#pragma once

#include "app/dialogkit.h"
#include "messaging/schedulemanager.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTextEdit;
class QTimeEdit;

// The form of one message schedule, for a new one ("Add Schedule") or a
// stored one ("Edit Schedule"). It writes nothing; the list stores what
// getSchedule() gives after acceptance.
class ScheduleEditorDialog : public BaseDialog
{
    Q_OBJECT

public:
    ScheduleEditorDialog(ScheduleManager* manager, int scheduleId, QWidget* parent = nullptr);

    MessageSchedule getSchedule() const;

public slots:
    void onScheduleTypeChanged(int index);
    void validate();

private:
    void setupUi();
    void loadSchedule();
    void updateVisibility();

    ScheduleManager* m_manager;
    int m_scheduleId;
    QLineEdit* m_name = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_report = nullptr;
    QTimeEdit* m_sendTime = nullptr;
    QSpinBox* m_dayOfWeek = nullptr;
    QSpinBox* m_dayOfMonth = nullptr;
    QDoubleSpinBox* m_threshold = nullptr;
    QComboBox* m_provider = nullptr;
    QTextEdit* m_recipients = nullptr;
    QTextEdit* m_notes = nullptr;
    QCheckBox* m_active = nullptr;
    QLabel* m_providerNote = nullptr;
    QList<QPair<QWidget*, QWidget*>> m_timeRows; // label, field
    QPushButton* m_primary = nullptr;
};
