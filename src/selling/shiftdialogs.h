#pragma once

#include "app/dialogkit.h"
#include "selling/shiftmanager.h"

#include <QSqlDatabase>
#include <QString>

class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;

// Asks for the cashier's name and the float in the drawer at the open.
class OpenShiftDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit OpenShiftDialog(QWidget* parent = nullptr);

    QString cashierName() const;
    double openingFloat() const;

private:
    QLineEdit* m_name = nullptr;
    QDoubleSpinBox* m_float = nullptr;
};

// Shows the open shift's summary with the cash the drawer should hold (as
// the shift's cash-up works it out from the sales and refunds in `db`), and
// asks for the counted float and optional notes.
class CloseShiftDialog : public BaseDialog
{
    Q_OBJECT

public:
    CloseShiftDialog(QSqlDatabase db, const ShiftRecord& shift, const QString& currencySymbol,
                     QWidget* parent = nullptr);

    double closingFloat() const;
    QString notes() const;

    // The open time as the summary shows it: the time alone for a shift
    // opened today, with its date for one opened on an earlier day.
    static QString openedAtText(const QDateTime& openedAt, const QDate& today);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QDoubleSpinBox* m_counted = nullptr;
    QPlainTextEdit* m_notes = nullptr;
};
