/*
 * Edits the statutory payroll rates and can fill itself from the vendor service's published table.
 * setRates() loads a table into the fields and keeps a full copy; harvest() lays the field values
 * over that copy, so figures without a field survive the round trip. checkForUpdatedRates() starts
 * a request and onOffer() compares the answer with the fields, loading it only after a Yes. The
 * form stores nothing: its owner reads harvest() after validate().
 */
#include "accounting/statutoryratesform.h"

#include "access/moneyformat.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Works in percent, not fractions; setRates() and harvest() convert by 100. Three decimals match
// what percentText() shows. The box has no parent until the form layout adopts it.
QDoubleSpinBox* pctSpin()
{
    auto* box = new QDoubleSpinBox;
    box->setRange(0.0, 100.0);
    box->setDecimals(3);
    box->setSuffix(QStringLiteral(" %"));
    return box;
}

} // namespace

QDoubleSpinBox* StatutoryRatesForm::moneySpin(QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(0.0, 99999999.99);
    box->setDecimals(2);
    // The symbol is read once, when the box is built; boxes that already exist keep theirs.
    box->setPrefix(currencySymbolStore() + QLatin1Char(' '));
    return box;
}

StatutoryRatesForm::StatutoryRatesForm(QWidget* parent)
    : QWidget(parent)
    , m_client(new RatesFeed::Client(this))
{
    auto* form = new QFormLayout(this);
    for (int i = 0; i < 4; ++i) {
        m_band[i] = moneySpin();
        m_bandLabel[i] = new QLabel;
        // Rows added with a ready-made label get no buddy from QFormLayout, unlike those added
        // with a text, so it is set by hand. The labels are kept because showBandRates() rewrites
        // them.
        m_bandLabel[i]->setBuddy(m_band[i]);
        form->addRow(m_bandLabel[i], m_band[i]);
    }
    // Needs all four labels to exist. Until setRates() is called it shows the rates of a
    // default-constructed table.
    showBandRates();
    m_relief = moneySpin();
    form->addRow(tr("Personal relief / month:"), m_relief);
    m_nssfRate = pctSpin();
    form->addRow(tr("NSSF rate:"), m_nssfRate);
    m_nssfCap = moneySpin();
    form->addRow(tr("NSSF cap (pensionable):"), m_nssfCap);
    m_shifRate = pctSpin();
    form->addRow(tr("SHIF rate:"), m_shifRate);
    m_shifMin = moneySpin();
    form->addRow(tr("SHIF minimum:"), m_shifMin);
    m_housingRate = pctSpin();
    form->addRow(tr("Housing levy rate:"), m_housingRate);
    m_date = new QLineEdit;
    m_date->setPlaceholderText(QStringLiteral("yyyy-MM-dd"));
    form->addRow(tr("Effective date:"), m_date);
    m_note = new QLineEdit;
    form->addRow(tr("Source note:"), m_note);

    auto* hint = new QLabel(tr("Verify against the current KRA / Finance Act figures, and update the effective date "
                               "when you change a rate. See docs/STATUTORY_RATES.md."));
    hint->setWordWrap(true);
    hint->setProperty("kind", "secondary");
    form->addRow(hint);

    m_update = new QPushButton(tr("Check for updated rates"));
    m_update->setToolTip(tr("Ask the vendor service for the current statutory figures and show what would change"));
    m_status = new QLabel;
    m_status->setWordWrap(true);
    // Plain text keeps anything that looks like markup in a message from being rendered as such.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setProperty("kind", "secondary");
    form->addRow(m_update, m_status);

    connect(m_update, &QPushButton::clicked, this, &StatutoryRatesForm::checkForUpdatedRates);
    connect(m_client, &RatesFeed::Client::finished, this, &StatutoryRatesForm::onOffer);
}

// The band rows name the rates of the table in force, which an offer may
// have changed.
void StatutoryRatesForm::showBandRates()
{
    // Taken from m_kept because the band rates have no input field; the labels are the only place
    // the form shows them. With a first rate of 0.1 the first label reads "PAYE band 1 upper
    // (10%):".
    const double rates[4] = {m_kept.payeRate1, m_kept.payeRate2, m_kept.payeRate3, m_kept.payeRate4};
    for (int i = 0; i < 4; ++i)
        m_bandLabel[i]->setText(tr("PAYE band %1 upper (%2):").arg(QString::number(i + 1), RatesFeed::percentText(rates[i])));
}

void StatutoryRatesForm::setRates(const PayrollRates& rates)
{
    // The whole table is kept, as payeRate1 to payeRate4 and payeTopRate live nowhere else in the
    // form. It must be set before showBandRates(), which reads it.
    m_kept = rates;
    showBandRates();
    const Money bands[4] = {rates.payeBand1, rates.payeBand2, rates.payeBand3, rates.payeBand4};
    for (int i = 0; i < 4; ++i)
        m_band[i]->setValue(moneyToMajor(bands[i]));
    m_relief->setValue(moneyToMajor(rates.personalRelief));
    m_nssfCap->setValue(moneyToMajor(rates.nssfCap));
    m_shifMin->setValue(moneyToMajor(rates.shifMin));
    m_nssfRate->setValue(rates.nssfRate * 100.0);
    m_shifRate->setValue(rates.shifRate * 100.0);
    m_housingRate->setValue(rates.housingRate * 100.0);
    m_date->setText(rates.effectiveDate);
    m_note->setText(rates.ratesNote);
}

PayrollRates StatutoryRatesForm::harvest() const
{
    // Starting from the kept table carries over the figures that have no field; starting from an
    // empty one would reset the band rates to their defaults.
    PayrollRates r = m_kept;
    r.payeBand1 = moneyFromMajor(m_band[0]->value());
    r.payeBand2 = moneyFromMajor(m_band[1]->value());
    r.payeBand3 = moneyFromMajor(m_band[2]->value());
    r.payeBand4 = moneyFromMajor(m_band[3]->value());
    r.personalRelief = moneyFromMajor(m_relief->value());
    r.nssfCap = moneyFromMajor(m_nssfCap->value());
    r.shifMin = moneyFromMajor(m_shifMin->value());
    // Back from percent to a fraction: 2.75 in the box gives 0.0275.
    r.nssfRate = m_nssfRate->value() / 100.0;
    r.shifRate = m_shifRate->value() / 100.0;
    r.housingRate = m_housingRate->value() / 100.0;
    r.effectiveDate = m_date->text().trimmed();
    r.ratesNote = m_note->text().trimmed();
    return r;
}

bool StatutoryRatesForm::validate(QString* error) const
{
    // Judges what the fields hold now together with the kept band rates, not the table last
    // loaded.
    return validatePayrollRates(harvest(), error);
}

void StatutoryRatesForm::checkForUpdatedRates()
{
    // The button stays off until onOffer() runs, so requests from it can't overlap. fetch()
    // reports failures through the same signal, which brings the button back in that case as well.
    m_update->setEnabled(false);
    m_status->setText(tr("Checking..."));
    m_client->fetch(QStringLiteral("KE"));
}

void StatutoryRatesForm::onOffer(const RatesFeed::Offer& offer)
{
    m_update->setEnabled(true);
    if (!offer.ok) {
        m_status->setText(offer.message);
        return;
    }
    // The comparison uses the fields as they stand, so edits not yet saved count as the current
    // rates and show up as differences.
    const PayrollRates current = harvest();
    const QStringList changes = RatesFeed::describeChanges(current, offer.rates);
    const bool newer = RatesFeed::isNewer(current, offer.rates);
    // A later date or a single differing figure is enough to go on and ask; only when both are
    // absent are the rates called current.
    if (!newer && changes.isEmpty()) {
        m_status->setText(tr("Your rates are current (effective %1).").arg(current.effectiveDate));
        return;
    }
    QString text = tr("Rates effective %1 are available.\n\n").arg(offer.rates.effectiveDate);
    text += changes.isEmpty()
        ? tr("No figure differs from yours; only the date and source note would be updated.")
        : tr("What would change:\n  ") + changes.join(QStringLiteral("\n  "));
    text += tr("\n\nThey are put into this form only. Nothing changes until you press Save.");
    QMessageBox box(QMessageBox::Question, tr("Updated statutory rates"), text, QMessageBox::Yes | QMessageBox::No,
                    this);
    // No is the default, so pressing Enter by reflex leaves the fields alone.
    box.setDefaultButton(QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    if (box.exec() == QMessageBox::Yes) {
        // Replaces every field and the kept table, including the band rates without a field, and
        // with them any unsaved edits.
        setRates(offer.rates);
        m_status->setText(tr("Rates effective %1 loaded. Press Save to use them.").arg(offer.rates.effectiveDate));
    } else {
        m_status->setText(tr("Kept your current rates."));
    }
}
