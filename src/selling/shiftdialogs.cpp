#include "selling/shiftdialogs.h"

#include "access/moneyformat.h"
#include "app/moneyspinbox.h"
#include "reports/zreport.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QLabel* heading(const QString& text)
{
    auto* label = new QLabel(text);
    label->setProperty("role", QStringLiteral("sectionTitle"));
    label->setProperty("textScale", QStringLiteral("lg"));
    return label;
}

QFrame* rule()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setProperty("role", QStringLiteral("hline"));
    return line;
}

QFormLayout* rightAlignedForm(QWidget* owner)
{
    auto* form = new QFormLayout(owner);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return form;
}

QDoubleSpinBox* floatField(const QString& symbol, int width)
{
    auto* field = new MoneySpinBox;
    // A busy drawer holds more than 100,000 shillings; the payment fields'
    // range keeps such a count typeable.
    field->setRange(0.0, 9999999.99);
    field->setPrefix(symbol + QLatin1Char(' '));
    // At least this wide, and as wide as the largest amount in the shop's
    // grouping needs.
    field->setMinimumWidth(width);
    field->setValue(0.0);
    return field;
}

// Written through the money formatter, as every window writes money.
QString money(const QString& symbol, double major)
{
    Q_UNUSED(symbol)
    return formatMoney(static_cast<Money>(std::llround(major * 100.0)));
}

// What the drawer should hold now, worked out as the shift's cash-up works
// it out, so the two windows agree to the cent.
ZReportData cashUpOf(QSqlDatabase db, const ShiftRecord& shift)
{
    ZReportRequest request;
    request.date = shift.openedAt.date();
    request.shift = shift;
    return ZReport::build(db, request);
}

QLabel* value(const QString& text, const QString& kind = QString())
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("bold", QStringLiteral("true"));
    if (!kind.isEmpty())
        label->setProperty("kind", kind);
    return label;
}

} // namespace

OpenShiftDialog::OpenShiftDialog(QWidget* parent)
    : BaseDialog(tr("Open Shift"), parent)
{
    setMinimumWidth(400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    layout->addWidget(heading(tr("Open a New Shift")));
    layout->addWidget(rule());

    auto* details = new QGroupBox(tr("Shift Details"));
    QFormLayout* form = rightAlignedForm(details);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("cashierName"));
    m_name->setPlaceholderText(tr("e.g.") + QStringLiteral(" Amina"));
    form->addRow(tr("Cashier Name:"), m_name);
    m_float = floatField(currencySymbolStore(), 130);
    m_float->setObjectName(QStringLiteral("openingFloat"));
    form->addRow(tr("Opening Float:"), m_float);
    layout->addWidget(details);

    QPushButton* open = addFooter(layout, tr("Open Shift"), BaseDialog::Cancel);
    open->setObjectName(QStringLiteral("primaryButton"));
    connect(open, &QPushButton::clicked, this, &QDialog::accept);
}

QString OpenShiftDialog::cashierName() const
{
    return m_name->text().trimmed();
}

double OpenShiftDialog::openingFloat() const
{
    return m_float->value();
}

CloseShiftDialog::CloseShiftDialog(QSqlDatabase db, const ShiftRecord& shift, const QString& symbol, QWidget* parent)
    : BaseDialog(tr("Close Shift"), parent, QSize(-1, -1), QSize(420, 380))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    QLabel* title = heading(tr("Close Current Shift"));
    title->setProperty("kind", QStringLiteral("danger"));
    layout->addWidget(title);
    layout->addWidget(rule());

    // A group box title is plain text, so the typed name cannot carry markup.
    auto* summary = new QGroupBox(tr("Shift Summary — %1").arg(shift.cashierName));
    summary->setObjectName(QStringLiteral("summary"));
    QFormLayout* form = rightAlignedForm(summary);
    form->addRow(tr("Opened At:"), value(openedAtText(shift.openedAt, QDate::currentDate())));
    form->addRow(tr("Transactions:"), value(QString::number(shift.transactionCount)));
    form->addRow(tr("Total Sales:"), value(money(symbol, shift.totalSales), QStringLiteral("success")));
    if (shift.totalDiscounts > 0)
        form->addRow(tr("Discounts Given:"),
                     value(money(symbol, -shift.totalDiscounts),
                           QStringLiteral("warning")));
    // The cash rows add up: float + cash sales - cash refunded = expected.
    const ZReportData cashUp = cashUpOf(db, shift);
    form->addRow(tr("Opening Float:"), value(formatMoney(cashUp.openingFloat)));
    form->addRow(tr("Cash Sales:"), value(formatMoney(cashUp.cashSales)));
    if (cashUp.refundCash != 0)
        form->addRow(tr("Cash Refunded:"), value(QStringLiteral("-") + formatMoney(cashUp.refundCash),
                                                 QStringLiteral("warning")));
    form->addRow(tr("Expected Cash:"), value(formatMoney(cashUp.expectedCash), QStringLiteral("info")));
    layout->addWidget(summary);

    auto* reconciliation = new QGroupBox(tr("Reconciliation"));
    QFormLayout* counted = rightAlignedForm(reconciliation);
    m_counted = floatField(symbol, 140);
    m_counted->setObjectName(QStringLiteral("closingFloat"));
    counted->addRow(tr("Closing Float (Counted):"), m_counted);
    m_notes = new QPlainTextEdit;
    m_notes->setObjectName(QStringLiteral("notes"));
    m_notes->setPlaceholderText(tr("Optional notes about this shift..."));
    m_notes->setFixedHeight(65);
    counted->addRow(tr("Notes:"), m_notes);
    layout->addWidget(reconciliation);

    QPushButton* close = addFooter(layout, tr("Close Shift"), BaseDialog::Cancel);
    close->setObjectName(QStringLiteral("primaryButton"));
    close->setProperty("kind", QStringLiteral("danger"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

QString CloseShiftDialog::openedAtText(const QDateTime& openedAt, const QDate& today)
{
    if (openedAt.date() == today)
        return openedAt.toString(QStringLiteral("hh:mm AP"));
    return openedAt.toString(QStringLiteral("d MMM yyyy, hh:mm AP"));
}

void CloseShiftDialog::showEvent(QShowEvent* event)
{
    BaseDialog::showEvent(event);
    // The fixed minimum of the frame overrides what the layout needs, and
    // the style sheet's fonts and paddings make the summary taller once
    // the window is polished: never let the window be smaller than its
    // rows, or they are squeezed until their letters are cut.
    const QSize needed = minimumSize().expandedTo(minimumSizeHint());
    setMinimumSize(needed);
    if (width() < needed.width() || height() < needed.height())
        resize(size().expandedTo(needed));
}

double CloseShiftDialog::closingFloat() const
{
    return m_counted->value();
}

QString CloseShiftDialog::notes() const
{
    return m_notes->toPlainText().trimmed();
}
