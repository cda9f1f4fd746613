/*
 * Turns a day, a shift and two cash amounts into a ZReportRequest and keeps the built result in
 * m_report, which the view, the export, the print and the sign-off all read. A change of day
 * refills the shift list, and a change of shift refills the cash fields, but neither touches
 * m_report. It is rebuilt when the window opens, on Generate and at the start of a sign-off, so
 * export and print give the report last built, not the current fields.
 */
#include "reports/zreportdialog.h"

#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "app/moneyspinbox.h"
#include "app/plainmessage.h"
#include "reports/reportexport.h"
#include "reports/reportoutput.h"
#include "selling/shiftmanager.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The field is created without a parent; the layout it is added to hands it to the group box,
// which then owns it.
QDoubleSpinBox* amountField(const QString& symbol, const QString& name)
{
    auto* field = new MoneySpinBox;
    field->setObjectName(name);
    // setValue clamps to this range, so a negative float taken from a shift would show as 0.
    field->setRange(0.0, 9999999.0);
    field->setPrefix(symbol + QLatin1Char(' '));
    field->setValue(0.0);
    return field;
}

// A positive id fills request.shift, and any other id fills request.openShift instead: 12 looks up
// shift 12, while -1 asks for the current shift. Without a ShiftManager only the date is set.
ZReportRequest requestFor(ShiftManager* shifts, const QDate& date, int shiftId)
{
    ZReportRequest request;
    request.date = date;
    if (shifts) {
        if (shiftId > 0)
            request.shift = shifts->getShift(shiftId);
        else
            request.openShift = shifts->currentShift();
    }
    return request;
}

} // namespace

// Passes -1 as the closed shift, which skips the preselection below and leaves the list on its
// first entry, all shifts.
ZReportDialog::ZReportDialog(QSqlDatabase& db, SettingsManager* settings, ShiftManager* shifts, QWidget* parent)
    : ZReportDialog(db, settings, shifts, -1, parent)
{
}

ZReportDialog::ZReportDialog(QSqlDatabase& db, SettingsManager* settings, ShiftManager* shifts, int closedShiftId,
                             QWidget* parent)
    : BaseDialog(tr("Z-Report — End of Day"), parent, QSize(700, 650))
    , m_db(db)
    , m_settings(settings)
    , m_shifts(shifts)
    , m_closedShiftId(closedShiftId)
{
    // Must run first: the code below uses the widgets it creates and relies on the signals it
    // connects.
    setupUi();
    if (m_closedShiftId > 0) {
        int index = m_shiftList->findData(m_closedShiftId);
        // The list was filled for today, so a shift missing from that day is appended here. A
        // later change of day clears the list and drops this extra entry.
        if (index < 0 && m_shifts) {
            const ShiftRecord closed = m_shifts->getShift(m_closedShiftId);
            m_shiftList->addItem(ZReport::shiftLabel(closed), closed.shiftId);
            index = m_shiftList->count() - 1;
        }
        // Selecting the entry fires currentIndexChanged, which loads this shift's float and count
        // into the cash fields before the report is built.
        m_shiftList->setCurrentIndex(index);
        // The cash-up of one's own shift needs no reports right; other days
        // and shifts do.
        if (!UserManager::instance()->hasPermission(Permission::ViewReports)) {
            // Both must be locked together, since a new date would rebuild the list and put it
            // back on all shifts.
            m_dateField->setEnabled(false);
            m_shiftList->setEnabled(false);
        }
    }
    generateReport();
}

BusinessSettings ZReportDialog::businessSettings() const
{
    return m_settings ? m_settings->settings() : BusinessSettings{};
}

void ZReportDialog::setupUi()
{
    // Read once while the window is built; a symbol changed later does not reach the prefixes of
    // an open window.
    const QString symbol = m_settings ? m_settings->settings().currencySymbol : currencySymbolStore();
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(15, 15, 15, 15);

    auto* options = new QGroupBox(tr("Report Options"), this);
    auto* optionsRow = new QHBoxLayout(options);
    optionsRow->addWidget(new QLabel(tr("Date:")));
    m_dateField = new QDateEdit(QDate::currentDate());
    m_dateField->setObjectName(QStringLiteral("zreportDate"));
    m_dateField->setCalendarPopup(true);
    m_dateField->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // QDateEdit by itself stops in 1752; this lowers the limit to the earliest date it accepts.
    m_dateField->setMinimumDate(QDate(100, 1, 1));
    optionsRow->addWidget(m_dateField);
    optionsRow->addSpacing(15);
    optionsRow->addWidget(new QLabel(tr("Shift:")));
    m_shiftList = new QComboBox;
    m_shiftList->setObjectName(QStringLiteral("zreportShift"));
    m_shiftList->setMinimumWidth(220);
    optionsRow->addWidget(m_shiftList);
    optionsRow->addStretch();
    auto* generate = new QPushButton(tr("Generate"));
    generate->setObjectName(QStringLiteral("zreportGenerate"));
    generate->setProperty("kind", QStringLiteral("info"));
    connect(generate, &QPushButton::clicked, this, &ZReportDialog::generateReport);
    optionsRow->addWidget(generate);
    layout->addWidget(options);

    auto* cash = new QGroupBox(tr("Till Reconciliation (Cash-Up)"), this);
    auto* cashRow = new QHBoxLayout(cash);
    cashRow->addWidget(new QLabel(tr("Opening Float:")));
    m_openingFloat = amountField(symbol, QStringLiteral("zreportOpeningFloat"));
    cashRow->addWidget(m_openingFloat);
    cashRow->addSpacing(20);
    cashRow->addWidget(new QLabel(tr("Counted Cash in Drawer:")));
    m_countedCash = amountField(symbol, QStringLiteral("zreportCountedCash"));
    cashRow->addWidget(m_countedCash);
    cashRow->addSpacing(20);
    // The doubled ampersand shows as one; a single one would mark a keyboard shortcut.
    auto* signOffButton = new QPushButton(tr("Sign Off && Record"));
    signOffButton->setObjectName(QStringLiteral("zreportSignOff"));
    signOffButton->setProperty("kind", QStringLiteral("primary"));
    connect(signOffButton, &QPushButton::clicked, this, &ZReportDialog::signOff);
    cashRow->addWidget(signOffButton);
    cashRow->addStretch();
    layout->addWidget(cash);

    m_view = new QTextEdit(this);
    m_view->setObjectName(QStringLiteral("zreportView"));
    m_view->setReadOnly(true);
    m_view->setFont(QFont(QStringLiteral("Courier New"), 10));
    layout->addWidget(m_view, 1);

    m_printButton = new QPushButton(tr("Print"));
    m_printButton->setObjectName(QStringLiteral("zreportPrint"));
    m_printButton->setToolTip(tr("Print the end-of-day report"));
    connect(m_printButton, &QPushButton::clicked, this, &ZReportDialog::printReport);
    m_exportButton = addFooter(layout, tr("Export HTML"), BaseDialog::Close, {m_printButton});
    m_exportButton->setObjectName(QStringLiteral("zreportExport"));
    m_exportButton->setToolTip(tr("Save the end-of-day report as an HTML file"));
    connect(m_exportButton, &QPushButton::clicked, this, &ZReportDialog::exportReport);

    // Needs both cash fields to exist already, because filling the list also fills them from the
    // chosen entry.
    fillShiftList();
    // The list follows the chosen day and the fields the chosen shift; the
    // report waits for Generate.
    connect(m_dateField, &QDateEdit::dateChanged, this, &ZReportDialog::fillShiftList);
    connect(m_shiftList, &QComboBox::currentIndexChanged, this, &ZReportDialog::fillCashUpFromShift);
    // The refill blocks this signal, so the flag means that the amount was changed in the field
    // itself. buildReport relies on that to tell a typed amount from one loaded from the shift.
    connect(m_openingFloat, &QDoubleSpinBox::valueChanged, this, [this] { m_openingTyped = true; });
    connect(m_countedCash, &QDoubleSpinBox::valueChanged, this, [this] { m_countedTyped = true; });
}

// Closed shift 12 with a float of 100 and a closing count of 340 gives 100 and 340. All shifts,
// while a shift with a float of 100 is open, gives 100 and 0; with no shift open both are 0.
void ZReportDialog::fillCashUpFromShift()
{
    ShiftRecord shift;
    const int shiftId = m_shiftList->currentData().toInt();
    if (m_shifts)
        shift = shiftId > 0 ? m_shifts->getShift(shiftId) : m_shifts->currentShift();
    // The blockers last until the function returns, so neither setValue call is taken for typing.
    const QSignalBlocker openingQuiet(m_openingFloat);
    const QSignalBlocker countedQuiet(m_countedCash);
    // All shifts take the open shift's float; a closed shift also brings
    // the count typed when it was closed.
    m_openingFloat->setValue(shift.isOpen || shiftId > 0 ? shift.openingFloat : 0.0);
    m_countedCash->setValue(shiftId > 0 && !shift.isOpen ? shift.closingFloat : 0.0);
    // Amounts typed for the previous choice are now overwritten. Until the next edit buildReport
    // sends no typed float, and sends the count only for all shifts.
    m_openingTyped = false;
    m_countedTyped = false;
}

void ZReportDialog::fillShiftList()
{
    // clear() and the first addItem both move the current index, which would refill the cash
    // fields from a half-built list. With the signals off, the refill happens once, at the end.
    const QSignalBlocker quiet(m_shiftList);
    m_shiftList->clear();
    const QDate day = m_dateField->date();
    // The stored -1 stands for all shifts; the code tests for ids above 0, so an entry without
    // data, which reads as 0, counts the same.
    m_shiftList->addItem(tr("All Shifts (%1)").arg(day.toString(QStringLiteral("yyyy-MM-dd"))), -1);
    if (m_shifts) {
        for (const ShiftRecord& shift : m_shifts->getShiftsOn(day))
            m_shiftList->addItem(QStringLiteral("Shift #%1 — %2 (%3)")
                                     .arg(QString::number(shift.shiftId), shift.cashierName,
                                          shift.openedAt.toString(QStringLiteral("HH:mm"))),
                                 shift.shiftId);
    }
    if (m_openingFloat)
        fillCashUpFromShift();
}

// The amounts come from the window's fields whatever date and id are passed, so the arguments
// should be the current choice. For shift 12 with nothing typed, neither typed amount is set and
// the request carries just the shift record; for all shifts an untouched count of 0 is still sent.
ZReportData ZReportDialog::buildReport(const QDate& date, int shiftId)
{
    ZReportRequest request = requestFor(m_shifts, date, shiftId);
    if (m_openingTyped)
        request.typedOpeningFloat = moneyFromMajor(m_openingFloat->value());
    // With all shifts the window's count always stands, 0 included.
    if (m_countedTyped || shiftId < 1)
        request.typedCountedCash = moneyFromMajor(m_countedCash->value());
    return ZReport::build(m_db, request);
}

// Passes the time of the call, so a saved or printed copy is rendered with a later time than the
// view.
QString ZReportDialog::renderHtml(const ZReportData& data) const
{
    return ZReport::renderHtml(data, businessSettings(), QDateTime::currentDateTime());
}

QString ZReportDialog::generateZReportText(QSqlDatabase& db, SettingsManager* settings, ShiftManager* shifts,
                                           const QDate& date, int shiftId)
{
    // Built by hand because requestFor would bring in the open shift for ids below 1.
    ZReportRequest request;
    request.date = date;
    if (shifts && shiftId > 0)
        request.shift = shifts->getShift(shiftId);
    // All shifts: no floats; the open shift is not consulted.
    return ZReport::renderText(ZReport::build(db, request), settings->settings(), QDateTime::currentDateTime());
}

// Leaves the typed flags alone, so pressing Generate again keeps the amounts the user entered.
void ZReportDialog::generateReport()
{
    m_report = buildReport(m_dateField->date(), m_shiftList->currentData().toInt());
    m_view->setHtml(renderHtml(m_report));
}

void ZReportDialog::exportReport()
{
    // Checked before a path is asked for, so a refused user never gets to the file dialog.
    if (!ReportExport::allowed(this))
        return;
    // The suggested name takes its day from m_report, so it matches the saved content even when
    // the date field has moved on.
    const QString path = ReportExport::askSavePath(
        this, tr("Export Z-Report"),
        QStringLiteral("ZReport_%1.html").arg(m_report.date.toString(QStringLiteral("yyyyMMdd"))),
        tr("HTML Files (*.html);;All Files (*)"));
    // An empty path ends the export without a message.
    if (path.isEmpty())
        return;
    QString error;
    if (!ReportOutput::saveText(path, renderHtml(m_report), &error)) {
        plainMessage(this, QMessageBox::Critical, tr("Export Failed"), tr("Could not write file.") + QStringLiteral("\n") + error);
        return;
    }
    plainMessage(this, QMessageBox::Information, tr("Exported"),
                 tr("Report saved to:\n") + QFileInfo(path).absoluteFilePath());
}

// Printing the cash-up is part of it, not an export of figures: whoever
// may open the window may print it.
void ZReportDialog::printReport()
{
    QPrinter printer(QPrinter::HighResolution);
    // The dialog writes the user's choices into the printer object, so it has to be accepted
    // before anything is rendered to it.
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString error;
    if (!ReportOutput::printHtml(renderHtml(m_report), printer, &error))
        plainMessage(this, QMessageBox::Warning, tr("Print Failed"), error);
}

void ZReportDialog::signOff()
{
    // Rebuilds first, so that the question and the recorded figures match the day, shift and
    // amounts now in the fields, even if Generate was not pressed.
    generateReport();
    UserManager* users = UserManager::instance();
    // Has to follow the rebuild, since the decision depends on m_report.shiftId. The shift the
    // window was opened for is passed too, or -1 when there is none.
    if (!ZReport::maySignOff(users->getCurrentUserRole(), m_report.shiftId, m_closedShiftId)) {
        plainMessage(this, QMessageBox::Warning, tr("Access Denied"),
                     tr("You do not have permission to %1.").arg(tr("sign off the till")));
        return;
    }
    // Only an explicit Yes goes on; any other result leaves the till unsigned.
    if (plainMessage(this, QMessageBox::Question, tr("Sign Off Till"), ZReport::signOffQuestion(m_report),
                     QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    QString error;
    // Signs the same m_report that the question was made from. On failure the window stays open
    // with its amounts, so the user can try again.
    if (!ZReport::signOff(m_db, m_report, businessSettings(), m_closedShiftId, &error)) {
        plainMessage(this, QMessageBox::Warning, tr("Sign-Off Failed"), tr("Could not save reconciliation: ") + error);
        return;
    }
    plainMessage(this, QMessageBox::Information, tr("Signed Off"), tr("Till reconciliation recorded successfully."));
}
