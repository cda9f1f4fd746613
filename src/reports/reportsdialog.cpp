/*
 * Lets the user pick a report and a period, runs it into a table model and exports the result.
 * Generate Report is the one step that replaces the model's table and the banner. The exports work
 * from that table and not from the current choice in the controls, so changing the type or dates
 * without generating again still exports the earlier report. Both exports ask for permission, then
 * for a path, then read the remaining rows before writing.
 */
#include "reports/reportsdialog.h"

#include "app/balancedcolumns.h"
#include "app/colorscheme.h"
#include "app/plainmessage.h"
#include "data/database.h"
#include "reports/detailedreports.h"
#include "reports/reportexport.h"
#include "reports/reportoutput.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

ReportsDialog::ReportsDialog(Database& db, QWidget* parent)
    : BaseDialog(tr("Sales Reports & Analytics"), parent, QSize(-1, -1), QSize(1000, 700))
    , m_db(db)
{
    setupUI();
}

ReportsDialog::~ReportsDialog() = default;

void ReportsDialog::setupUI()
{
    auto* layout = new QVBoxLayout(this);

    auto* settings = new QGroupBox(tr("Report Settings"), this);
    auto* row = new QHBoxLayout(settings);
    // Widgets made here without a parent are given one when their layout takes them, and are
    // deleted with it.
    row->addWidget(new QLabel(tr("Report Type:")));
    m_type = new QComboBox;
    m_type->setObjectName(QStringLiteral("reportType"));
    m_type->addItems(DetailedReports::names());
    m_type->setMinimumWidth(200);
    row->addWidget(m_type);
    row->addWidget(new QLabel(tr("From:")));
    // Both ends count, so the starting period covers 31 local days: today and the 30 before it.
    m_from = new QDateEdit(QDate::currentDate().addDays(-30));
    m_from->setObjectName(QStringLiteral("reportFrom"));
    m_from->setCalendarPopup(true);
    row->addWidget(m_from);
    row->addWidget(new QLabel(tr("To:")));
    m_to = new QDateEdit(QDate::currentDate());
    m_to->setObjectName(QStringLiteral("reportTo"));
    m_to->setCalendarPopup(true);
    row->addWidget(m_to);
    m_generate = new QPushButton(tr("Generate Report"));
    m_generate->setObjectName(QStringLiteral("reportGenerate"));
    m_generate->setToolTip(tr("Run the report for the chosen period"));
    m_generate->setProperty("kind", QStringLiteral("primary"));
    row->addWidget(m_generate);
    row->addStretch();
    layout->addWidget(settings);

    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("reportBanner"));
    // Plain text keeps a name holding characters such as < from being read as markup.
    m_banner->setTextFormat(Qt::PlainText);
    m_banner->setWordWrap(true);
    m_banner->setProperty("role", QStringLiteral("banner"));
    m_banner->setProperty("kind", QStringLiteral("info"));
    m_banner->setProperty("textScale", QStringLiteral("lg"));
    layout->addWidget(m_banner);

    m_model = new ReportTableModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("reportTable"));
    m_table->setModel(m_model);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BalancedColumns::attach(m_table, 60);
    layout->addWidget(m_table, 1);

    m_csv = new QPushButton(tr("Export to CSV"));
    m_csv->setObjectName(QStringLiteral("reportCsv"));
    m_csv->setToolTip(tr("Save the report table as a CSV file"));
    m_csv->setProperty("kind", QStringLiteral("info"));
    m_pdf = new QPushButton(tr("Export to PDF"));
    m_pdf->setObjectName(QStringLiteral("reportPdf"));
    m_pdf->setToolTip(tr("Save the report as a PDF"));
    m_pdf->setProperty("kind", QStringLiteral("danger"));
    addFooter(layout, QString(), BaseDialog::Close, {m_csv, m_pdf});

    connect(m_generate, &QPushButton::clicked, this, &ReportsDialog::onGenerateReport);
    connect(m_pdf, &QPushButton::clicked, this, &ReportsDialog::onExportToPDF);
    connect(m_csv, &QPushButton::clicked, this, &ReportsDialog::onExportToCSV);
    // Connected after the names were added, so the first selection does not call the slot and the
    // date fields start enabled.
    connect(m_type, &QComboBox::currentIndexChanged, this, &ReportsDialog::onReportTypeChanged);
}

void ReportsDialog::onReportTypeChanged(int index)
{
    // The list index is used directly as the report type, which holds as long as the names stay in
    // the order of the enum.
    const bool period = DetailedReports::usesPeriod(index);
    m_from->setEnabled(period);
    m_to->setEnabled(period);
}

void ReportsDialog::onGenerateReport()
{
    // The position of the chosen name in the list is the type number; a text not in the list gives
    // -1 and nothing is run.
    const int type = DetailedReports::names().indexOf(m_type->currentText());
    if (type < 0)
        return;
    BusyScope busy;
    // The dates are passed for every type, including those whose date fields are disabled.
    const ReportTable table = DetailedReports::run(m_db, type, m_from->date(), m_to->date());
    // The model keeps its own copy, with the means to read further rows, so the local table may go
    // away.
    m_model->setTable(table);
    m_banner->setText(table.banner);
}

void ReportsDialog::onExportToCSV()
{
    // Asked before the save dialog, so a refused user never gets to choose a file.
    if (!ReportExport::allowed(this))
        return;
    const QString path = ReportExport::askSavePath(this, tr("Export to CSV"), QString(), tr("CSV Files (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    bool ok = false;
    {
        // The inner block ends the busy scope before a message box waits for the user.
        BusyScope busy;
        // The CSV writer goes through the held rows only; without this a long listing would be cut
        // off at what had been scrolled into view.
        m_model->fetchAll();
        ok = ReportOutput::writeTableCsv(m_model->table(), path, &error);
    }
    if (!ok) {
        plainMessage(this, QMessageBox::Warning, tr("Export Failed"),
                     tr("Could not open file for writing.") + QStringLiteral("\n") + error);
        return;
    }
    plainMessage(this, QMessageBox::Information, tr("Export Successful"), tr("Report exported to CSV successfully!"));
}

void ReportsDialog::onExportToPDF()
{
    if (!ReportExport::allowed(this))
        return;
    // A reference into the model, not a copy: after fetchAll below it shows the full set of rows
    // to tableHtml.
    const ReportTable& table = m_model->table();
    // A paged table may hold 100 rows out of 8000, so the total is used until it is complete and
    // the question names the real size.
    const qint64 rows = table.complete() ? table.rows.size() : table.totalRows;
    // Exactly 5000 rows pass without a question, 5001 ask. Any answer but Yes, including closing
    // the box, ends the export before a path is chosen.
    if (rows > ReportOutput::kLargePrintRows
        && plainMessage(this, QMessageBox::Question, tr("Export to PDF"),
                        tr("The report has %1 rows. Make a PDF of all of them?").arg(rows),
                        QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return;
    const QString path = ReportExport::askSavePath(this, tr("Export to PDF"), QString(), tr("PDF Files (*.pdf)"));
    if (path.isEmpty())
        return;
    QString error;
    bool ok = false;
    {
        BusyScope busy;
        m_model->fetchAll();
        // The heading colour comes from the current scheme at the moment of export.
        ok = ReportOutput::writePdf(ReportOutput::tableHtml(table, ThemeManager::instance()->scheme().accent), path,
                                    &error);
    }
    if (!ok) {
        plainMessage(this, QMessageBox::Warning, tr("Export Failed"), tr("The PDF was not saved.\n") + error);
        return;
    }
    plainMessage(this, QMessageBox::Information, tr("Export Successful"), tr("Report exported to PDF successfully!"));
}
