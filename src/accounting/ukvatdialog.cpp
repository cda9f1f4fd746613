/*
 * Shows the nine boxes of the UK VAT return for a chosen span of dates and exports them as CSV.
 * The constructor builds the widgets, starts on the previous calendar quarter and fills in the
 * first figures. A date change starts a short timer, and when it runs out the boxes are computed
 * afresh from the database. The result is kept in m_return, and an export writes that copy instead
 * of querying again. Both export methods therefore refresh it first if a date change is still
 * waiting on the timer.
 */
#include "accounting/ukvatdialog.h"

#include "access/moneyformat.h"
#include "access/usermanager.h"
#include "app/permissiongate.h"
#include "app/plainmessage.h"
#include "data/database.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// The database is held by reference and read on each recompute, so it must outlive the dialog.
UkVatDialog::UkVatDialog(Database& database, QWidget* parent)
    : BaseDialog(tr("VAT Return (UK)"), parent, QSize(560, 0))
    , m_database(database)
{
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("The nine figures for your VAT Return, from the sales and purchase orders recorded in "
                                "QuorvanePOS. Use them to file on HMRC's site or enter them in your accounting "
                                "software. This is not a Making Tax Digital submission."));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    const QPair<QDate, QDate> quarter = previousQuarter(QDate::currentDate());
    auto* period = new QHBoxLayout;
    period->addWidget(new QLabel(tr("Period:")));
    // Both editors get their dates before the change signals are connected below, so setting up
    // the period starts no timer.
    m_from = new QDateEdit(quarter.first);
    m_from->setCalendarPopup(true);
    m_from->setObjectName(QStringLiteral("fromDate"));
    period->addWidget(m_from);
    period->addWidget(new QLabel(tr("to")));
    m_to = new QDateEdit(quarter.second);
    m_to->setCalendarPopup(true);
    m_to->setObjectName(QStringLiteral("toDate"));
    period->addWidget(m_to);
    period->addStretch();
    layout->addLayout(period);

    auto* form = new QFormLayout;
    const QStringList captions{tr("1  VAT due on sales and other outputs"),
                               tr("2  VAT due on acquisitions from the EU"),
                               tr("3  Total VAT due"),
                               tr("4  VAT reclaimed on purchases and other inputs"),
                               tr("5  Net VAT to pay HMRC (or reclaim)"),
                               tr("6  Total value of sales, excluding VAT"),
                               tr("7  Total value of purchases, excluding VAT"),
                               tr("8  Total value of supplies to the EU"),
                               tr("9  Total value of acquisitions from the EU")};
    // Object names count from 1 and the array from 0: m_boxes[4] is "box5".
    for (int i = 0; i < 9; ++i) {
        m_boxes[i] = new QLabel;
        m_boxes[i]->setObjectName(QStringLiteral("box%1").arg(i + 1));
        m_boxes[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_boxes[i]->setProperty("bold", "true");
        form->addRow(captions.at(i), m_boxes[i]);
    }
    layout->addLayout(form);

    m_note = new QLabel;
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setWordWrap(true);
    layout->addWidget(m_note);

    auto* exportButton = new QPushButton(tr("Export CSV..."));
    exportButton->setObjectName(QStringLiteral("exportButton"));
    connect(exportButton, &QPushButton::clicked, this, &UkVatDialog::exportCsv);
    addFooter(layout, QString(), Close, {exportButton});

    // Date edits step through days as they are typed; the figures follow
    // once the typing pauses.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(250);
    connect(&m_debounce, &QTimer::timeout, this, &UkVatDialog::recompute);
    // QTimer::start is overloaded, so the form without arguments is picked; it keeps the interval
    // set above and restarts a running countdown.
    connect(m_from, &QDateEdit::dateChanged, &m_debounce, qOverload<>(&QTimer::start));
    connect(m_to, &QDateEdit::dateChanged, &m_debounce, qOverload<>(&QTimer::start));
    // No date has changed yet, so the first figures need a direct call. It comes before the resize
    // so that the size hint takes in the texts it sets.
    recompute();
    resize(560, sizeHint().height()); // as low as the rows allow, never lower
}

void UkVatDialog::recompute()
{
    // A direct call makes a pending timer run needless. Stopping it also marks the figures as
    // current, since the export methods test whether the timer is active.
    m_debounce.stop();
    const UkVatFigures figures = computeUkVatFigures(m_from->date(), m_to->date(), m_database.connection());
    m_return = figures.boxes;
    m_boxes[0]->setText(formatMoney(m_return.box1));
    m_boxes[1]->setText(formatMoney(m_return.box2));
    m_boxes[2]->setText(formatMoney(m_return.box3));
    m_boxes[3]->setText(formatMoney(m_return.box4));
    m_boxes[4]->setText(ukBox5Text(m_return));
    // These four boxes already hold whole pounds, so they bypass formatMoney, which the boxes
    // above use for amounts with pence.
    m_boxes[5]->setText(ukWholePoundsText(m_return.box6));
    m_boxes[6]->setText(ukWholePoundsText(m_return.box7));
    m_boxes[7]->setText(ukWholePoundsText(m_return.box8));
    m_boxes[8]->setText(ukWholePoundsText(m_return.box9));
    const QString kind = ukNoteKind(figures.hasRateLines);
    m_note->setText(ukNoteText(figures.hasRateLines));
    // Qt does not restyle a widget when a dynamic property changes, so the note is unpolished and
    // polished again, but only when its kind really differs.
    if (m_note->property("kind").toString() != kind) {
        m_note->setProperty("kind", kind);
        m_note->style()->unpolish(m_note);
        m_note->style()->polish(m_note);
    }
}

void UkVatDialog::exportCsv()
{
    if (!checkPermission(this, Permission::ExportReports, tr("export reports")))
        return;
    if (m_debounce.isActive())
        recompute();
    const QString format = QStringLiteral("yyyy-MM-dd");
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Export VAT Return"),
        QStringLiteral("VAT_Return_%1_to_%2.csv").arg(m_from->date().toString(format), m_to->date().toString(format)),
        tr("CSV Files (*.csv)"));
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty())
        return;
    exportTo(path);
}

bool UkVatDialog::exportTo(const QString& path)
{
    // Asked here too because this method is public and can be reached without exportCsv.
    if (!checkPermission(this, Permission::ExportReports, tr("export reports")))
        return false;
    // The dates come from the editors but the boxes from m_return; without this a file could carry
    // the new period with the old figures.
    if (m_debounce.isActive())
        recompute();
    QString error;
    if (writeUkVatReturnCsv(path, m_return, m_from->date(), m_to->date(), &error))
        return true;
    plainMessage(this, QMessageBox::Warning, tr("Export"), tr("Couldn't write ") + path + QStringLiteral("\n") + error);
    return false;
}
