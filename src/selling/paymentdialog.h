#pragma once

#include "app/dialogkit.h"
#include "data/customerrepository.h"
#include "data/money.h"
#include "data/salerepository.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <functional>

class MpesaClient;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// A new amount field of the payment dialog: 0 to 9999999.99 with the
// process-wide decimals, the currency symbol as prefix and no buttons.
QDoubleSpinBox* makeAmount(const QString& currencySymbol);

// The window in which the cashier takes payment for one sale: up to four
// tenders, loyalty points, store credit and the M-Pesa STK prompt. Amounts
// are doubles in major units while it is open; results are Money.
class PaymentDialog : public BaseDialog
{
    Q_OBJECT

public:
    // What the used-reference test found. A test that could not run
    // (database unreadable) answers Unavailable and the payment is refused.
    enum class ReferenceLookup { Unused, Used, Unavailable };
    using ReferenceCheck = std::function<ReferenceLookup(const QString& reference)>;

    explicit PaymentDialog(Money amountDue, QWidget* parent = nullptr);

    void setLoyaltyCentsPerPoint(int centsPerPoint);
    void setReferenceUsedCheck(ReferenceCheck check);
    void setCustomer(const Customer& customer);

    Money getAmountPaid() const;
    Money getChange() const;
    QList<SalePayment> getTenders() const;
    QString getPaymentMethod() const;
    QString getReferenceNumber() const;
    Money getStoreCreditUsed() const { return storeCreditUsed; }
    int getCustomerId() const { return hasCustomer ? customer.id : 0; }
    // Points taken off the customer by this sale; their value already
    // lowered the amount due, so they must not become store credit as well.
    int getLoyaltyPointsRedeemed() const { return loyaltyPointsRedeemed; }
    Money getLoyaltyValueRedeemed() const { return loyaltyValueRedeemed; }

    MpesaClient* mpesaClient() const { return client; }

    // The wait line after `elapsed` seconds of an STK wait.
    static QString stkWaitText(int elapsed);
    // Why the prompt button is off on a till without the vendor service.
    static QString promptsUnavailableText();

public slots:
    void recompute();
    void onMethodToggled();
    void onConfirmClicked();
    void onStkPushClicked();

protected:
    // Opens no taller than the screen: the tenders scroll instead. The
    // cursor starts in "Cash given".
    void showEvent(QShowEvent* event) override;

private:
    enum Method { Cash = 0, Card = 1, Mobile = 2, Other = 3 };
    struct Tender
    {
        QCheckBox* check = nullptr;
        QGroupBox* group = nullptr;
        QDoubleSpinBox* amount = nullptr;
    };

    void setupUI();
    QGroupBox* buildMethodGroup(Method method, const QString& title, const QString& amountLabel);
    void wireTender(Method method);
    double enteredMajor() const;
    double enteredExcept(const QDoubleSpinBox* field) const;
    double dueMajor() const;
    double amountOf(Method method) const; // 0 unless ticked
    bool tenderAbove(Method method) const;
    void balance();
    void onAmountEdited(QDoubleSpinBox* field);
    void redeemLoyalty();
    void applyStoreCredit();
    void onCodeEdited(const QString& text);
    void stkWaitStopped();
    void updateStkWait();
    void onMobileToggled(bool on);
    // What M-Pesa may take without paying more than is due: the bill less
    // the card and other tenders.
    double mobileRoom() const;
    void unlockStk();
    void setStatus(const QString& kind, const QString& text);
    void warn(const QString& title, const QString& text);
    bool checkReference(const QString& reference, const QString& usedTitle, const QString& usedText,
                        QLineEdit* field);

    double amountDue = 0.0;
    double entered = 0.0;
    double change = 0.0;
    QDoubleSpinBox* balancingField = nullptr;
    bool autoFilling = false;
    bool stkLocked = false;
    // Prompts go through the vendor service; without its address only a
    // typed code can pay by M-Pesa.
    bool promptsAvailable = false;
    int waitElapsed = 0;
    QString confirmedCode;
    double confirmedAmount = 0.0;
    // The amount of the prompt still out; it becomes the confirmed amount
    // only when that prompt is paid.
    double promptAmount = 0.0;
    // Every code a prompt of this dialog was paid with, and for how much:
    // such a code pays that amount and no more.
    QHash<QString, double> paidByPrompt;
    ReferenceCheck referenceUsed;
    Customer customer;
    bool hasCustomer = false;
    Money storeCreditUsed = 0;
    int loyaltyPointsRedeemed = 0;
    Money loyaltyValueRedeemed = 0;
    int loyaltyCentsPerPoint = 10;
    MpesaClient* client = nullptr;

    std::array<Tender, 4> tenders;
    QLabel* dueLabel = nullptr;
    QLabel* loyaltyLine = nullptr;
    QPushButton* redeemButton = nullptr;
    QLabel* creditLine = nullptr;
    QPushButton* creditButton = nullptr;
    QLineEdit* cardRef = nullptr;
    QLineEdit* phoneField = nullptr;
    QLineEdit* codeField = nullptr;
    QPushButton* stkButton = nullptr;
    QLabel* stkStatus = nullptr;
    QLabel* stkWaitLine = nullptr;
    QPushButton* stopWaitingButton = nullptr;
    QTimer* waitTimer = nullptr;
    QComboBox* otherMethod = nullptr;
    QLineEdit* otherRef = nullptr;
    QLabel* enteredLabel = nullptr;
    QLabel* changeLabel = nullptr;
    QPushButton* confirmButton = nullptr;
};
