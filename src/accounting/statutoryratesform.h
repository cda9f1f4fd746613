#pragma once

#include "accounting/payroll.h"
#include "accounting/ratesfeed.h"

#include <QWidget>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Edits a statutory rate table and offers the vendor's current figures;
// it never reads or writes the database itself.
class StatutoryRatesForm : public QWidget
{
    Q_OBJECT

public:
    explicit StatutoryRatesForm(QWidget* parent = nullptr);

    void setRates(const PayrollRates& rates);
    PayrollRates harvest() const;
    // The edited table checked as saving checks it; false with *error.
    bool validate(QString* error) const;

    QLabel* statusLabel() const { return m_status; }
    QLabel* bandLabel(int band) const { return m_bandLabel[band]; }
    QPushButton* updateButton() const { return m_update; }
    RatesFeed::Client* client() const { return m_client; }

    // A money field: 0 to 99,999,999.99 with the currency symbol in front.
    static QDoubleSpinBox* moneySpin(QWidget* parent = nullptr);

public slots:
    void checkForUpdatedRates();
    void onOffer(const RatesFeed::Offer& offer);

private:
    void showBandRates();

    QDoubleSpinBox* m_band[4] = {};
    QLabel* m_bandLabel[4] = {};
    QDoubleSpinBox* m_relief = nullptr;
    QDoubleSpinBox* m_nssfRate = nullptr;
    QDoubleSpinBox* m_nssfCap = nullptr;
    QDoubleSpinBox* m_shifRate = nullptr;
    QDoubleSpinBox* m_shifMin = nullptr;
    QDoubleSpinBox* m_housingRate = nullptr;
    QLineEdit* m_date = nullptr;
    QLineEdit* m_note = nullptr;
    QPushButton* m_update = nullptr;
    QLabel* m_status = nullptr;
    RatesFeed::Client* m_client = nullptr;
    PayrollRates m_kept;
};
