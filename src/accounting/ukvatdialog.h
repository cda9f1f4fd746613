#pragma once

#include "accounting/ukvatreturn.h"
#include "app/dialogkit.h"

#include <QTimer>

class Database;
class QDateEdit;
class QLabel;

// The United Kingdom nine-box VAT return of a period, with its CSV export.
class UkVatDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit UkVatDialog(Database& database, QWidget* parent = nullptr);

    const UkVatReturn& lastReturn() const { return m_return; }
    // Writes the CSV of the current period to `path` (asks Export Reports).
    bool exportTo(const QString& path);

public slots:
    void recompute();
    void exportCsv();

private:
    Database& m_database;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QLabel* m_boxes[9] = {};
    QLabel* m_note = nullptr;
    QTimer m_debounce;
    UkVatReturn m_return;
};
