#pragma once

#include "app/dialogkit.h"
#include "reports/zreport.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

struct BusinessSettings;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QPushButton;
class QTextEdit;
class SettingsManager;
class ShiftManager;

// The end-of-day window: pick a day and a shift, read the report, type the
// cash-up, sign the till off, save the report as HTML or print it. The
// figures come from ZReport::build; this window only gathers its inputs.
class ZReportDialog : public BaseDialog
{
    Q_OBJECT

public:
    // Starts on today and all shifts.
    ZReportDialog(QSqlDatabase& db, SettingsManager* settings, ShiftManager* shifts, QWidget* parent = nullptr);
    // The cash-up at the end of Close Shift: starts on the shift the
    // signed-in user just closed, with its float and the count typed at the
    // close, and lets that user sign it off. A user who may not view reports
    // sees only that shift.
    ZReportDialog(QSqlDatabase& db, SettingsManager* settings, ShiftManager* shifts, int closedShiftId,
                  QWidget* parent = nullptr);

    // The report of one day (shiftId below 1: all shifts), with the amounts
    // the user typed in the cash-up fields.
    ZReportData buildReport(const QDate& date, int shiftId);
    QString renderHtml(const ZReportData& data) const;
    const ZReportData& currentReport() const { return m_report; }

    // The chat-message summary of one day or shift, without a window.
    // `settings` must not be null; `shifts` may be.
    static QString generateZReportText(QSqlDatabase& db, SettingsManager* settings, ShiftManager* shifts,
                                       const QDate& date, int shiftId);

private slots:
    void generateReport();
    void exportReport();
    void printReport();
    void signOff();

private:
    void setupUi();
    void fillShiftList();
    void fillCashUpFromShift();
    BusinessSettings businessSettings() const;

    QSqlDatabase& m_db;
    SettingsManager* m_settings = nullptr;
    ShiftManager* m_shifts = nullptr;
    QComboBox* m_shiftList = nullptr;
    QDateEdit* m_dateField = nullptr;
    QTextEdit* m_view = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_printButton = nullptr;
    QDoubleSpinBox* m_openingFloat = nullptr;
    QDoubleSpinBox* m_countedCash = nullptr;
    // Set when the user types in a field; choosing a shift refills both
    // fields from it and clears these.
    bool m_openingTyped = false;
    bool m_countedTyped = false;
    int m_closedShiftId = -1;
    ZReportData m_report;
};
