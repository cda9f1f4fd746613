#pragma once

#include "app/dialogkit.h"

#include <QPointer>

class EtimsService;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The till's KRA eTIMS filing queue: what waits, what was filed, what needs
// attention and why, with retries of refused invoices. Non-modal; follows
// the service while open.
class EtimsQueueDialog : public BaseDialog
{
    Q_OBJECT

public:
    EtimsQueueDialog(EtimsService* service, QWidget* parent);

    static QString statusText(const QString& status);

    QTableWidget* table() const { return m_table; }
    QLabel* summary() const { return m_summary; }
    QCheckBox* showFiled() const { return m_showFiled; }

public slots:
    void refresh();
    void retrySelected();
    void retryAllRefused();

private:
    QPointer<EtimsService> m_service;
    QTableWidget* m_table = nullptr;
    QCheckBox* m_showFiled = nullptr;
    QLabel* m_summary = nullptr;
};
