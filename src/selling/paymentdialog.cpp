/*
 * Collects payment for one sale and keeps the sum entered in step with the amount due until the
 * cashier can confirm. Edits and ticks lead to recompute(), which first lets balance() fill one
 * chosen tender with what is missing, then rewrites the totals and enables Confirm. Flags guard
 * that path: autoFilling marks values set by code, and stkLocked holds the M-Pesa amount from a
 * prompt until unlockStk(). Redeemed points and store credit lower amountDue itself instead of
 * counting as tenders. onConfirmClicked() checks the entries before accepting, after which the
 * getters derive the payment records from the same widgets.
 */
#include "selling/paymentdialog.h"

#include "access/moneyformat.h"
#include "access/vendorservice.h"
#include "app/moneyspinbox.h"
#include "messaging/mpesaclient.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Matches upper case only, so text must go through toUpper() first, as onConfirmClicked does. The
// field's own validator is looser: it accepts lower case and unfinished codes while the cashier is
// still typing.
const QRegularExpression kMpesaCode(QStringLiteral("^[A-Z0-9]{10}$"));
// A hundredth of a cent, in major units. Amounts are summed as doubles, where 0.1 + 0.2 comes out
// slightly above 0.3, so comparisons allow this much slack instead of testing for equality.
constexpr double kTolerance = 0.0001;
const QString kSamplePhone = QStringLiteral("0712345678");

// Rounds to the nearest cent rather than cutting off: 19.99 * 100.0 is 1998.9999999999998 as a
// double, which a plain cast would turn into 1998 cents instead of 1999.
Money toMoney(double major)
{
    return static_cast<Money>(std::llround(major * 100.0));
}

// Sets the property only when its text differs, because recompute() calls this after every edit
// while the value seldom changes.
void setStyleValue(QWidget* widget, const char* name, const QString& value)
{
    if (widget->property(name).toString() != value)
        widget->setProperty(name, value);
}

// The label has no parent yet; the layout it is added to gives it one. It starts hidden, so the
// customer lines take up no room until setCustomer has something to show.
QLabel* bannerLabel(const QString& kind)
{
    auto* label = new QLabel;
    label->setProperty("role", QStringLiteral("banner"));
    label->setProperty("kind", kind);
    label->setTextFormat(Qt::PlainText); // customer names are shown as typed, never as markup
    label->setWordWrap(true);
    label->hide();
    return label;
}

// Takes no focus, so a click leaves the cursor in the field the cashier was using. Auto-default is
// off as well, since a dialog's auto-default buttons can otherwise be triggered by Enter, which is
// meant for Confirm.
QPushButton* cashButton(const QString& text, const QString& tip)
{
    auto* button = new QPushButton(text);
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setMinimumHeight(40);
    return button;
}

// Minutes are not padded and seconds are: 5 gives "0:05" and 75 gives "1:15".
QString duration(int seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// The range keeps out negative tenders, and a spin box clamps values set from code to it too, so a
// computed amount above 9999999.99 would be held at that maximum. The widget has no parent until
// it is added to a layout.
QDoubleSpinBox* makeAmount(const QString& currencySymbol)
{
    auto* field = new MoneySpinBox;
    field->setRange(0.0, 9999999.99);
    field->setPrefix(currencySymbol + QLatin1Char(' '));
    field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    field->setProperty("textScale", QStringLiteral("lg"));
    field->setProperty("role", QStringLiteral("control"));
    return field;
}

// The amount due arrives in cents and is kept in major units, so 125050 becomes 1250.50. setupUI()
// must come before recompute(), which writes to the labels and buttons created there.
PaymentDialog::PaymentDialog(Money due, QWidget* parent)
    : BaseDialog(tr("Process Payment"), parent, QSize(-1, -1), QSize(-1, -1))
    , amountDue(static_cast<double>(due) / 100.0)
{
    setupUI();
    recompute();
}

// Zero and negative rates are ignored and the earlier rate stays. Call it before setCustomer,
// which works out the worth shown beside the points at that moment and is not run again by a
// change of rate.
void PaymentDialog::setLoyaltyCentsPerPoint(int centsPerPoint)
{
    if (centsPerPoint > 0)
        loyaltyCentsPerPoint = centsPerPoint;
}

// With an empty check, checkReference() accepts every reference without a lookup.
void PaymentDialog::setReferenceUsedCheck(ReferenceCheck check)
{
    referenceUsed = std::move(check);
}

// Fills the group and amount slots of the tender; its check box is made separately in setupUI.
// Other gets no amount row here because setupUI adds it after the method list, so that the method
// comes first in the form. The group stays hidden until its box is ticked.
QGroupBox* PaymentDialog::buildMethodGroup(Method method, const QString& title, const QString& amountLabel)
{
    auto* group = new QGroupBox(title);
    auto* form = new QFormLayout(group);
    tenders[method].group = group;
    tenders[method].amount = makeAmount(currencySymbolStore());
    if (method != Other)
        form->addRow(amountLabel, tenders[method].amount);
    group->hide();
    return group;
}

void PaymentDialog::setupUI()
{
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);

    dueLabel = new QLabel;
    dueLabel->setObjectName(QStringLiteral("dueLabel"));
    dueLabel->setProperty("role", QStringLiteral("banner"));
    dueLabel->setProperty("kind", QStringLiteral("success"));
    dueLabel->setProperty("textScale", QStringLiteral("2xl"));
    dueLabel->setProperty("display", QStringLiteral("true"));
    dueLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(dueLabel);

    // Everything between the amount due and the totals scrolls when the
    // screen is too short for every tender, so Confirm and Cancel stay on it.
    auto* scroll = new FittingScrollArea(this);
    scroll->setObjectName(QStringLiteral("tenderScroll"));
    auto* tendersPage = new QWidget(scroll);
    auto* outer = layout;
    // From here layout means the scrolled page, so the tenders below land inside the scroll area.
    // It is pointed back at the dialog's own layout once the page is complete, which keeps the
    // totals and the footer outside the scrolling part.
    layout = new QVBoxLayout(tendersPage);
    layout->setContentsMargins(0, 0, 0, 0);

    loyaltyLine = bannerLabel(QStringLiteral("secondary"));
    loyaltyLine->setObjectName(QStringLiteral("loyaltyLine"));
    layout->addWidget(loyaltyLine);
    redeemButton = new QPushButton(tr("Redeem Loyalty Points"));
    redeemButton->setObjectName(QStringLiteral("redeemButton"));
    redeemButton->setProperty("kind", QStringLiteral("info"));
    redeemButton->setAutoDefault(false);
    redeemButton->hide();
    layout->addWidget(redeemButton);
    connect(redeemButton, &QPushButton::clicked, this, &PaymentDialog::redeemLoyalty);

    creditLine = bannerLabel(QStringLiteral("info"));
    creditLine->setObjectName(QStringLiteral("creditLine"));
    layout->addWidget(creditLine);
    creditButton = new QPushButton(tr("Apply Store Credit"));
    creditButton->setObjectName(QStringLiteral("creditButton"));
    creditButton->setProperty("kind", QStringLiteral("info"));
    creditButton->setAutoDefault(false);
    creditButton->hide();
    layout->addWidget(creditButton);
    connect(creditButton, &QPushButton::clicked, this, &PaymentDialog::applyStoreCredit);

    // Method check boxes.
    auto* methods = new QGroupBox(tr("Select Payment Method(s)"));
    auto* methodsLayout = new QVBoxLayout(methods);
    // Both arrays are indexed by the Method values, so their order must stay cash, card, mobile,
    // other. The short names also build the object names, such as "cashCheck" and "cashAmount".
    const std::array<QString, 4> checkTexts{tr("Cash"), tr("Credit/Debit Card"), tr("Mobile Money (M-Pesa)"),
                                            tr("Other (Airtel Money, Pochi, bank transfer, cheque)")};
    const std::array<const char*, 4> names{"cash", "card", "mobile", "other"};
    for (int m = 0; m < 4; ++m) {
        tenders[m].check = new QCheckBox(checkTexts[m]);
        tenders[m].check->setObjectName(QLatin1String(names[m]) + QStringLiteral("Check"));
        tenders[m].check->setProperty("textScale", QStringLiteral("lg"));
        methodsLayout->addWidget(tenders[m].check);
    }
    layout->addWidget(methods);

    // Cash.
    QGroupBox* cashGroup = buildMethodGroup(Cash, tr("Cash"), tr("Cash given:"));
    auto* quickRow = new QHBoxLayout;
    QPushButton* exact = cashButton(tr("Exact"), tr("Cash given = the amount still due"));
    exact->setObjectName(QStringLiteral("exactButton"));
    quickRow->addWidget(exact);
    // Makes cash the balancing field and lets recompute() fill it. With 1250.50 due and 1000.00 on
    // the card, cash becomes 250.50, and it keeps following later changes until the cashier edits
    // it.
    connect(exact, &QPushButton::clicked, this, [this] {
        balancingField = tenders[Cash].amount;
        recompute();
    });
    const QLocale english(QLocale::English);
    // Each button replaces the cash amount and does not add to it: 500 and then 200 leaves 200.
    // The change of value goes through onAmountEdited like typing, so cash stops balancing. The
    // English locale groups the caption as "1,000", while the object name stays "quick1000".
    for (int units : {100, 200, 500, 1000, 2000}) {
        QPushButton* quick = cashButton(english.toString(units), tr("Customer hands over this amount"));
        quick->setObjectName(QStringLiteral("quick%1").arg(units));
        quickRow->addWidget(quick);
        connect(quick, &QPushButton::clicked, this, [this, units] { tenders[Cash].amount->setValue(units); });
    }
    static_cast<QFormLayout*>(cashGroup->layout())->addRow(quickRow);
    layout->addWidget(cashGroup);

    // Card.
    QGroupBox* cardGroup = buildMethodGroup(Card, tr("Credit/Debit Card"), tr("Card amount:"));
    cardRef = new QLineEdit;
    cardRef->setObjectName(QStringLiteral("cardRef"));
    cardRef->setPlaceholderText(tr("Card reference (optional)"));
    static_cast<QFormLayout*>(cardGroup->layout())->addRow(tr("Card ref:"), cardRef);
    layout->addWidget(cardGroup);

    // Mobile money with the STK prompt.
    QGroupBox* mobileGroup = buildMethodGroup(Mobile, tr("Mobile Money (M-Pesa)"), tr("M-Pesa amount:"));
    auto* mobileForm = static_cast<QFormLayout*>(mobileGroup->layout());
    phoneField = new QLineEdit;
    phoneField->setObjectName(QStringLiteral("phoneField"));
    phoneField->setPlaceholderText(tr("Customer phone e.g. ") + kSamplePhone);
    mobileForm->addRow(tr("Phone:"), phoneField);
    codeField = new QLineEdit;
    codeField->setObjectName(QStringLiteral("codeField"));
    codeField->setPlaceholderText(tr("M-Pesa code"));
    codeField->setToolTip(tr("The 10-character code from the customer's M-Pesa SMS, or use Send STK Prompt to "
                             "have it filled in."));
    // Zero to ten characters are allowed so that the field can be cleared and typed into step by
    // step. The full length is demanded only at Confirm.
    codeField->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]{0,10}")), codeField));
    stkButton = new QPushButton(tr("Send STK Prompt"));
    stkButton->setObjectName(QStringLiteral("stkButton"));
    stkButton->setProperty("kind", QStringLiteral("info"));
    stkButton->setMinimumHeight(34);
    stkButton->setAutoDefault(false);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(codeField, 1);
    codeRow->addWidget(stkButton);
    mobileForm->addRow(tr("M-Pesa code:"), codeRow);
    stkStatus = new QLabel;
    stkStatus->setObjectName(QStringLiteral("stkStatus"));
    stkStatus->setWordWrap(true);
    stkStatus->setTextFormat(Qt::PlainText);
    stkStatus->hide();
    mobileForm->addRow(stkStatus);
    stkWaitLine = new QLabel;
    stkWaitLine->setObjectName(QStringLiteral("stkWaitLine"));
    stkWaitLine->setWordWrap(true);
    stkWaitLine->hide();
    stopWaitingButton = new QPushButton(tr("Stop waiting"));
    stopWaitingButton->setObjectName(QStringLiteral("stopWaitingButton"));
    stopWaitingButton->setAutoDefault(false);
    stopWaitingButton->hide();
    auto* waitRow = new QHBoxLayout;
    waitRow->addWidget(stkWaitLine, 1);
    waitRow->addWidget(stopWaitingButton);
    mobileForm->addRow(waitRow);
    layout->addWidget(mobileGroup);
    connect(codeField, &QLineEdit::textChanged, this, &PaymentDialog::onCodeEdited);
    connect(stkButton, &QPushButton::clicked, this, &PaymentDialog::onStkPushClicked);

    // Other method.
    QGroupBox* otherGroup = buildMethodGroup(Other, tr("Other payment"), QString());
    auto* otherForm = static_cast<QFormLayout*>(otherGroup->layout());
    otherMethod = new QComboBox;
    otherMethod->setObjectName(QStringLiteral("otherMethod"));
    otherMethod->addItems({QStringLiteral("Airtel Money"), QStringLiteral("Pochi la Biashara"),
                           QStringLiteral("Bank Transfer"), QStringLiteral("Cheque")});
    otherForm->addRow(tr("Method:"), otherMethod);
    otherForm->addRow(tr("Amount:"), tenders[Other].amount);
    otherRef = new QLineEdit;
    otherRef->setObjectName(QStringLiteral("otherRef"));
    otherRef->setPlaceholderText(tr("Transaction code / transfer ref / cheque no."));
    otherForm->addRow(tr("Reference:"), otherRef);
    layout->addWidget(otherGroup);
    layout->addStretch(1);
    scroll->setWidget(tendersPage);
    layout = outer;
    layout->addWidget(scroll, 1);

    enteredLabel = new QLabel;
    enteredLabel->setObjectName(QStringLiteral("enteredLabel"));
    enteredLabel->setProperty("textScale", QStringLiteral("lg"));
    layout->addWidget(enteredLabel);
    changeLabel = new QLabel;
    changeLabel->setObjectName(QStringLiteral("changeLabel"));
    changeLabel->setProperty("textScale", QStringLiteral("xl"));
    changeLabel->setProperty("display", QStringLiteral("true"));
    changeLabel->setProperty("bold", QStringLiteral("true"));
    layout->addWidget(changeLabel);

    confirmButton = addFooter(layout, tr("Confirm Payment"), BaseDialog::Cancel);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    confirmButton->setProperty("textScale", QStringLiteral("lg"));
    dismissButton->setProperty("textScale", QStringLiteral("lg"));
    connect(confirmButton, &QPushButton::clicked, this, &PaymentDialog::onConfirmClicked);

    // Runs after all four groups exist, because wireTender connects the check box and amount field
    // of the tender and its handler shows or hides the group.
    for (int m = 0; m < 4; ++m) {
        tenders[m].amount->setObjectName(QLatin1String(names[m]) + QStringLiteral("Amount"));
        wireTender(static_cast<Method>(m));
    }

    client = new MpesaClient(this);
    waitTimer = new QTimer(this);
    waitTimer->setInterval(1000);
    // Only counts seconds for the waiting line. Reaching the maximum does nothing here: the wait
    // ends when the client reports a result, the cashier stops it or M-Pesa is unticked.
    connect(waitTimer, &QTimer::timeout, this, [this] {
        ++waitElapsed;
        updateStkWait();
    });
    connect(client, &MpesaClient::statusChanged, this, [this](const QString& message) {
        setStatus(QStringLiteral("info"), message);
    });
    // The counter starts when the prompt has gone out, not when the button was pressed, and is
    // reset here because stkWaitStopped() leaves the old count in place.
    connect(client, &MpesaClient::promptSent, this, [this](const QString& customerMessage) {
        stkStatus->setText(customerMessage);
        waitElapsed = 0;
        updateStkWait();
        stkWaitLine->show();
        stopWaitingButton->show();
        waitTimer->start();
    });
    // Leaves stkLocked set on purpose of the flow: the amount has been paid, so balance() must not
    // change it and the field stays read-only. The receipt is stored with its amount in
    // paidByPrompt, by which onConfirmClicked recognises it. The phone and button are released, so
    // another prompt can be sent.
    connect(client, &MpesaClient::paymentConfirmed, this, [this](const QString& receipt) {
        stkWaitStopped();
        confirmedCode = receipt.trimmed().toUpper();
        confirmedAmount = promptAmount;
        paidByPrompt.insert(confirmedCode, promptAmount);
        codeField->setText(receipt);
        setStatus(QStringLiteral("success"), QStringLiteral("M-Pesa received — code ") + receipt);
        stkButton->setEnabled(true);
        phoneField->setEnabled(true);
        recompute();
    });
    // No money is known to have come in, so the amount is unlocked again and the cashier can
    // change it, send a new prompt or type a code.
    connect(client, &MpesaClient::paymentFailed, this, [this](const QString& reason) {
        stkWaitStopped();
        setStatus(QStringLiteral("danger"), reason + QStringLiteral("  You can also type the code manually."));
        unlockStk();
    });
    // The client is cancelled before the fields are unlocked, so the dialog is not left waiting on
    // a prompt whose amount can already be edited. The customer may still have paid, which is why
    // the message asks for the code from the SMS.
    connect(stopWaitingButton, &QPushButton::clicked, this, [this] {
        client->cancel();
        stkWaitStopped();
        setStatus(QStringLiteral("warning"), QStringLiteral("Stopped waiting. If the customer says they paid, type "
                                                            "the code from their M-Pesa SMS below."));
        unlockStk();
    });

    // Read once, when the dialog is built. recompute() and onStkPushClicked() use this stored
    // answer, so a change in the service's setting does not reach a dialog that is already open.
    promptsAvailable = VendorService::isEnabled();
    if (!promptsAvailable)
        setStatus(QStringLiteral("warning"), promptsUnavailableText());

    // Must stay after the wiring: ticking the box fires the toggled handler, which shows the cash
    // group and makes cash the balancing field. The dialog therefore opens with cash already equal
    // to the amount due.
    tenders[Cash].check->setChecked(true);
}

// The latest method ticked becomes the balancing one and takes up whatever the others leave. With
// 1000.00 due and 400.00 typed as cash, ticking Card fills in 600.00.
void PaymentDialog::wireTender(Method method)
{
    Tender& t = tenders[method];
    connect(t.check, &QCheckBox::toggled, this, [this, method](bool on) {
        Tender& tender = tenders[method];
        tender.group->setVisible(on);
        if (on) {
            balancingField = tender.amount;
            // A group ticked below the fold is scrolled into view once laid
            // out, with the M-Pesa note under its last row.
            QTimer::singleShot(0, tender.group, [this, group = tender.group] {
                auto* scroll = findChild<FittingScrollArea*>(QStringLiteral("tenderScroll"));
                if (!scroll)
                    return;
                scroll->ensureWidgetVisible(group, 0, 0);
                if (group == tenders[Mobile].group && stkStatus->isVisible())
                    scroll->ensureWidgetVisible(stkStatus, 0, 0);
            });
        } else {
            // The flag keeps this reset from reaching recompute() halfway through the toggle. The
            // earlier value is put back instead of plain false, so the block also works when
            // autoFilling was already set by a caller.
            const bool was = autoFilling;
            autoFilling = true;
            tender.amount->setValue(0.0);
            if (balancingField == tender.amount)
                balancingField = nullptr;
            autoFilling = was;
        }
        // Goes before onMethodToggled(), since it may cancel a prompt or restore a paid amount,
        // and the totals must be computed from the result. On unticking, the recompute also
        // disables the prompt button that unlockStk() has just enabled.
        if (method == Mobile)
            onMobileToggled(on);
        onMethodToggled();
    });
    QDoubleSpinBox* field = t.amount;
    connect(field, &QDoubleSpinBox::valueChanged, this, [this, field] { onAmountEdited(field); });
}

// Typing into the balancing field makes its figure final, whereas typing into another field lets
// the balancing one follow. With 1000.00 due and Card balancing, changing cash from 400.00 to
// 300.00 moves Card from 600.00 to 700.00.
void PaymentDialog::onAmountEdited(QDoubleSpinBox* field)
{
    if (autoFilling)
        return;
    if (field == balancingField)
        balancingField = nullptr; // the cashier's figure stands
    recompute();
}

// An unticked tender counts as zero whatever its field holds, so sums and records need no check of
// their own.
double PaymentDialog::amountOf(Method method) const
{
    return tenders[method].check->isChecked() ? tenders[method].amount->value() : 0.0;
}

// A ticked method left at zero is not a tender: it needs no code or reference at Confirm.
bool PaymentDialog::tenderAbove(Method method) const
{
    return amountOf(method) > kTolerance;
}

double PaymentDialog::enteredMajor() const
{
    return enteredExcept(nullptr);
}

// A null field matches none of the four, which is how enteredMajor() gets the full sum.
double PaymentDialog::enteredExcept(const QDoubleSpinBox* field) const
{
    double sum = 0.0;
    for (int m = 0; m < 4; ++m) {
        if (tenders[m].amount != field)
            sum += amountOf(static_cast<Method>(m));
    }
    return sum;
}

// Clamped at zero, so a negative amount passed to the constructor counts as nothing due.
double PaymentDialog::dueMajor() const
{
    return std::max(0.0, amountDue);
}

// Writes the rest of the bill into the balancing field, or zero when the others already cover it.
// It does nothing while autoFilling is set, nor for an M-Pesa amount held by a prompt, since that
// figure must match what the customer was asked for. The flag around setValue() stops valueChanged
// from leading back into recompute().
void PaymentDialog::balance()
{
    if (!balancingField || autoFilling || (balancingField == tenders[Mobile].amount && stkLocked))
        return;
    const bool was = autoFilling;
    autoFilling = true;
    balancingField->setValue(std::max(0.0, dueMajor() - enteredExcept(balancingField)));
    autoFilling = was;
}

void PaymentDialog::recompute()
{
    balance();
    entered = enteredMajor();
    change = entered - dueMajor();
    dueLabel->setText(tr("Amount Due: %1").arg(formatMoney(toMoney(dueMajor()))));
    enteredLabel->setText(tr("Entered: %1").arg(formatMoney(toMoney(entered))));
    if (dueMajor() > entered + kTolerance) {
        setStyleValue(changeLabel, "kind", QStringLiteral("danger"));
        changeLabel->setText(tr("Remaining: %1").arg(formatMoney(toMoney(dueMajor() - entered))));
    } else {
        setStyleValue(changeLabel, "kind", QStringLiteral("success"));
        changeLabel->setText(tr("Change: %1").arg(formatMoney(toMoney(std::max(0.0, change)))));
    }
    // Looks at the tick and the service only, not at a prompt in progress. An edit elsewhere can
    // thus enable the button during a wait, and onStkPushClicked then ignores the press.
    stkButton->setEnabled(tenders[Mobile].check->isChecked() && promptsAvailable);
    stkButton->setToolTip(promptsAvailable ? QString() : promptsUnavailableText());
    confirmButton->setEnabled(dueMajor() <= entered + kTolerance);
}

void PaymentDialog::showEvent(QShowEvent* event)
{
    BaseDialog::showEvent(event);
    fitWindowToScreen(this);
    // The cashier types the money handed over at once; Enter still confirms.
    if (QDoubleSpinBox* cash = tenders[Cash].amount; tenders[Cash].check->isChecked()) {
        cash->setFocus(Qt::TabFocusReason);
        cash->selectAll();
    }
}

void PaymentDialog::onMethodToggled()
{
    recompute();
    // A tender's fields appeared or went: as tall as that needs, within the screen.
    QTimer::singleShot(0, this, [this] { fitWindowToScreen(this); });
}

// An id of zero or less means no customer, and the points and credit rows are left as they are.
// Showing a customer takes nothing off the bill; that happens only in redeemLoyalty and
// applyStoreCredit. At 50 cents a point, 250 points are shown as worth 125.00.
void PaymentDialog::setCustomer(const Customer& c)
{
    customer = c;
    hasCustomer = c.id > 0;
    if (!hasCustomer)
        return;
    if (c.loyaltyPoints > 0) {
        const Money worth = moneyMul(loyaltyCentsPerPoint, c.loyaltyPoints);
        loyaltyLine->setText(QStringLiteral("Customer: %1  |  Loyalty Points: %2 (worth %3)")
                                 .arg(c.name, QString::number(c.loyaltyPoints), formatMoney(worth)));
        loyaltyLine->show();
        redeemButton->show();
        redeemButton->setEnabled(true);
    }
    // Only a balance in the customer's favour can pay; a debt is never "applied".
    if (c.storeCredit > 0) {
        creditLine->setText(
            QStringLiteral("Customer: %1  |  Store Credit Available: %2").arg(c.name, formatMoney(c.storeCredit)));
        creditLine->show();
        creditButton->show();
        creditButton->setEnabled(true);
    }
    // An empty number is not written, so it does not wipe a phone number already typed.
    if (!c.phone.isEmpty())
        phoneField->setText(c.phone);
}

// Spends points up to the amount still due. With 100.30 due, 50 cents a point and 300 points, the
// worth is 15000 cents but 10030 are used, and (10030 + 49) / 50 gives 201 points. The totals are
// assigned and not added to, so the button is disabled after one use.
void PaymentDialog::redeemLoyalty()
{
    const Money dueCents = toMoney(dueMajor());
    const Money worth = moneyMul(loyaltyCentsPerPoint, customer.loyaltyPoints);
    const Money used = std::max<Money>(0, std::min(dueCents, worth));
    // A point spent on part of its worth is spent whole: rounding the count
    // down would take money off the bill that no point paid for.
    loyaltyPointsRedeemed =
        loyaltyCentsPerPoint > 0 ? static_cast<int>((used + loyaltyCentsPerPoint - 1) / loyaltyCentsPerPoint) : 0;
    loyaltyValueRedeemed = used;
    // Lowering the amount due, not adding a tender, is what makes the balancing field shrink in
    // the recompute() below and keeps points out of getTenders().
    amountDue = std::max(0.0, amountDue - static_cast<double>(used) / 100.0);
    loyaltyLine->setText(QStringLiteral("Redeemed %1 pts -> %2 off  (remaining: %3 pts)")
                             .arg(QString::number(loyaltyPointsRedeemed), formatMoney(used),
                                  QString::number(customer.loyaltyPoints - loyaltyPointsRedeemed)));
    redeemButton->setEnabled(false);
    recompute();
}

// Takes the smaller of the credit left and the amount due: 500.00 of credit against 320.00 leaves
// nothing to pay and 180.00 of credit. Since redeemLoyalty lowers the same amountDue, whichever
// button is pressed first takes its share first.
void PaymentDialog::applyStoreCredit()
{
    const Money available = moneySub(customer.storeCredit, storeCreditUsed);
    const Money dueCents = toMoney(dueMajor());
    const Money take = std::max<Money>(0, std::min(available, dueCents));
    storeCreditUsed = moneyAdd(storeCreditUsed, take);
    amountDue = std::max(0.0, amountDue - static_cast<double>(take) / 100.0);
    creditLine->setText(QStringLiteral("Store credit applied: %1  (balance after: %2)")
                            .arg(formatMoney(storeCreditUsed), formatMoney(moneySub(customer.storeCredit, storeCreditUsed))));
    creditButton->setEnabled(false);
    recompute();
}

void PaymentDialog::onCodeEdited(const QString& text)
{
    const QString upper = text.toUpper();
    if (upper != text) {
        // setText() moves the cursor to the end, so its place is saved and put back; otherwise a
        // correction in the middle of a code would jump away after one letter. Signals are blocked
        // so that the new text does not call this handler again.
        const int cursor = codeField->cursorPosition();
        const bool blocked = codeField->blockSignals(true);
        codeField->setText(upper);
        codeField->setCursorPosition(cursor);
        codeField->blockSignals(blocked);
    }
    // The monospaced font is used only while there is text, so the placeholder keeps the look of
    // the other fields. Both fonts start from the phone field's, not from this field's own, which
    // may already be monospaced.
    if (text.isEmpty()) {
        codeField->setFont(phoneField->font());
    } else {
        QFont mono = phoneField->font();
        mono.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("Cascadia Mono"), QStringLiteral("Consolas"),
                          QStringLiteral("Courier New")});
        mono.setStyleHint(QFont::Monospace);
        // Qt reports a point size of -1 for a font whose size was set in pixels, and such a value
        // cannot be passed on, hence the fallback of 9.
        const qreal size = phoneField->font().pointSizeF();
        mono.setPointSizeF(size > 0 ? size : 9.0);
        codeField->setFont(mono);
    }
}

// Blocks until the box is closed, so callers can set the focus afterwards and have it stay there.
void PaymentDialog::warn(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText); // references are typed by the cashier
    box.exec();
}

// Runs the used-reference test; false (with the box shown and the field
// focused) when the reference must be refused.
bool PaymentDialog::checkReference(const QString& reference, const QString& usedTitle, const QString& usedText,
                                   QLineEdit* field)
{
    if (!referenceUsed)
        return true;
    // Only a definite Unused lets the payment through. A lookup that gives no clear answer refuses
    // it just as Used does, with a different message.
    const ReferenceLookup found = referenceUsed(reference);
    if (found == ReferenceLookup::Unused)
        return true;
    if (found == ReferenceLookup::Used) {
        warn(usedTitle, usedText);
    } else {
        warn(QStringLiteral("Reference Not Checked"),
             QStringLiteral("The reference %1 could not be checked against earlier sales, so this payment was not "
                            "taken. Try again, or take the payment another way.")
                 .arg(reference));
    }
    field->setFocus();
    return false;
}

// The checks run from the whole bill to the single tenders, and the first that fails shows its
// message and leaves the dialog open. accept() is reached only when every check has passed, and
// the getters build on that.
void PaymentDialog::onConfirmClicked()
{
    const double due = dueMajor();
    const double e = enteredMajor();
    if (due > e + kTolerance) {
        warn(QStringLiteral("Insufficient Payment"),
             QStringLiteral("Entered %1 but %2 is due.").arg(formatMoney(toMoney(e)), formatMoney(toMoney(due))));
        return;
    }

    // Change comes out of the cash drawer only: a card, M-Pesa or other
    // payment above the bill would count takings that went back as change.
    const double nonCash = amountOf(Card) + amountOf(Mobile) + amountOf(Other);
    if (nonCash > due + kTolerance) {
        warn(QStringLiteral("Change From Cash Only"),
             QStringLiteral("Card, M-Pesa and other payments come to %1, more than the %2 due. Change is given from "
                            "cash only: lower them to what is due and take the rest in cash.")
                 .arg(formatMoney(toMoney(nonCash)), formatMoney(toMoney(due))));
        return;
    }

    if (tenderAbove(Mobile)) {
        const QString code = codeField->text().trimmed().toUpper();
        const double mobile = tenders[Mobile].amount->value();
        // A code confirmed by a prompt in this dialog skips the format and earlier-sale checks,
        // but must keep its amount: a prompt paid for 500.00 cannot stand for 600.00. Any other
        // code was typed by hand and goes through both checks.
        const auto paid = paidByPrompt.constFind(code);
        if (paid != paidByPrompt.constEnd()) {
            // A code a prompt was paid with pays that prompt's amount only.
            if (std::abs(mobile - paid.value()) > kTolerance) {
                warn(QStringLiteral("M-Pesa Amount Changed"),
                     QStringLiteral("The confirmed M-Pesa payment was for %1, not %2. Set the M-Pesa amount back to "
                                    "%1, or take the rest another way.")
                         .arg(formatMoney(toMoney(paid.value())), formatMoney(toMoney(mobile))));
                return;
            }
        } else {
            if (!kMpesaCode.match(code).hasMatch()) {
                warn(QStringLiteral("M-Pesa Code Required"),
                     code.isEmpty() ? QStringLiteral("Enter the 10-character M-Pesa code (or use Send STK Prompt).")
                                    : QStringLiteral("That doesn't look like an M-Pesa code — 10 letters/numbers."));
                codeField->setFocus();
                return;
            }
            if (!checkReference(code, QStringLiteral("M-Pesa Code Already Used"),
                                QStringLiteral("The code %1 was already recorded on an earlier sale. Each M-Pesa "
                                               "payment can only pay for one sale. Check the code against the "
                                               "customer's SMS.")
                                    .arg(code),
                                codeField))
                return;
        }
        // Puts the trimmed, upper-case form back in the field, because getTenders() and
        // getReferenceNumber() read the code from there.
        codeField->setText(code);
    }

    if (tenderAbove(Other)) {
        const QString reference = otherRef->text().trimmed();
        if (reference.isEmpty()) {
            warn(QStringLiteral("Reference Required"),
                 QStringLiteral("Enter the reference for the %1 payment (transaction code, transfer reference or "
                                "cheque number).")
                     .arg(otherMethod->currentText()));
            otherRef->setFocus();
            return;
        }
        if (!checkReference(reference.toUpper(), QStringLiteral("Reference Already Used"),
                            QStringLiteral("The reference %1 was already recorded on an earlier sale. Check it before "
                                           "taking this payment.")
                                .arg(reference),
                            otherRef))
            return;
    }
    accept();
}

// Includes all the cash handed over, so it can exceed the bill. For 950.00 due and 1000.00 in cash
// this returns 1000.00, getChange() returns 50.00 and getTenders() records 950.00.
Money PaymentDialog::getAmountPaid() const
{
    return toMoney(enteredMajor());
}

Money PaymentDialog::getChange() const
{
    return toMoney(std::max(0.0, enteredMajor() - dueMajor()));
}

// Once the dialog has been confirmed, the tenders add up to the amount due, not to the amount
// entered. With 1000.00 due, 600.00 by card and 500.00 in cash, the entries are Card 600.00 and
// Cash 400.00. The other tenders are summed first because cash is whatever they leave.
QList<SalePayment> PaymentDialog::getTenders() const
{
    QList<SalePayment> out;
    double nonCash = 0.0;
    if (tenderAbove(Other)) {
        out.append({otherMethod->currentText(), toMoney(amountOf(Other)), otherRef->text().trimmed()});
        nonCash += amountOf(Other);
    }
    if (tenderAbove(Card)) {
        out.append({QStringLiteral("Card"), toMoney(amountOf(Card)), cardRef->text().trimmed()});
        nonCash += amountOf(Card);
    }
    if (tenderAbove(Mobile)) {
        out.append({QStringLiteral("Mobile Money"), toMoney(amountOf(Mobile)), codeField->text().trimmed()});
        nonCash += amountOf(Mobile);
    }
    if (tenders[Cash].check->isChecked()) {
        // Cash is recorded as the part of the bill it settles, never as the money handed over.
        const double cashDue = std::max(0.0, dueMajor() - nonCash);
        // Leaves out a cash entry of zero, for instance when Cash is still ticked but the card
        // covers the bill.
        if (cashDue > kTolerance)
            out.append({QStringLiteral("Cash"), toMoney(cashDue), QString()});
    }
    return out;
}

// Joins the methods that carry money, as in "Cash + Mobile Money". Points and store credit are
// named only when no such method was used, so a part payment with credit does not appear here.
// "Cash" is the answer when nothing at all was used, as with a bill of zero.
QString PaymentDialog::getPaymentMethod() const
{
    QStringList used;
    if (tenderAbove(Cash))
        used << QStringLiteral("Cash");
    if (tenderAbove(Card))
        used << QStringLiteral("Card");
    if (tenderAbove(Mobile))
        used << QStringLiteral("Mobile Money");
    if (tenderAbove(Other))
        used << otherMethod->currentText();
    if (!used.isEmpty())
        return used.join(QStringLiteral(" + "));
    // No money was handed over: the bill was paid by what the customer held.
    if (storeCreditUsed != 0)
        used << QStringLiteral("Store Credit");
    if (loyaltyPointsRedeemed > 0)
        used << QStringLiteral("Loyalty Points");
    return used.isEmpty() ? QStringLiteral("Cash") : used.join(QStringLiteral(" + "));
}

// Takes a reference only from a tender that carries money, since text typed before a method was
// unticked stays in its field. Two references are joined as "M-Pesa <code>; Card <ref>".
QString PaymentDialog::getReferenceNumber() const
{
    QStringList refs;
    const QString code = codeField->text().trimmed();
    if (tenderAbove(Mobile) && !code.isEmpty())
        refs << QStringLiteral("M-Pesa ") + code;
    const QString card = cardRef->text().trimmed();
    if (tenderAbove(Card) && !card.isEmpty())
        refs << QStringLiteral("Card ") + card;
    const QString other = otherRef->text().trimmed();
    if (tenderAbove(Other) && !other.isEmpty())
        refs << otherMethod->currentText() + QLatin1Char(' ') + other;
    return refs.join(QStringLiteral("; "));
}

// --- STK prompt ---------------------------------------------------------

void PaymentDialog::setStatus(const QString& kind, const QString& text)
{
    // The kind is set through setStyleValue, so repeated messages of the same kind change only the
    // text.
    setStyleValue(stkStatus, "kind", kind);
    stkStatus->setText(text);
    stkStatus->show();
}

QString PaymentDialog::promptsUnavailableText()
{
    return tr("M-Pesa prompts are not available on this till (no vendor service address is set). Type the "
              "code from the customer's M-Pesa SMS instead.");
}

// The checks come before anything is changed, so a refused press leaves the amount, the code and
// the lock as they were.
void PaymentDialog::onStkPushClicked()
{
    if (!promptsAvailable)
        return;
    // One prompt at a time: a second press while it is out changes nothing
    // (the code typed meanwhile stays).
    if (client->isActive())
        return;
    // The digits serve only to judge the length; the request below sends the text as typed,
    // trimmed. Nine is enough for a number written without its leading zero, such as 712345678.
    QString digits = phoneField->text();
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    if (digits.size() < 9) {
        setStatus(QStringLiteral("danger"),
                  QStringLiteral("Enter the customer's phone number (e.g. ") + kSamplePhone + QStringLiteral(")."));
        phoneField->setFocus();
        return;
    }
    QDoubleSpinBox* field = tenders[Mobile].amount;
    double amount = field->value();
    if (amount < 1.0) {
        setStatus(QStringLiteral("danger"), QStringLiteral("Enter the M-Pesa amount (at least KSh 1) first."));
        return;
    }
    // An amount of 250.50 rounds to 251. If 1000.00 may go on M-Pesa, 251 is kept, but if only
    // 250.50 may, it falls back to 250. An amount of 1200.00 against 1000.00 due still exceeds the
    // room after rounding down and is refused.
    const double room = mobileRoom();
    double whole = static_cast<double>(std::llround(amount));
    // Change comes from cash only, so a prompt rounded up past what is due
    // would be refused at Confirm: round down and leave the cents to cash.
    if (whole > room + kTolerance)
        whole = std::floor(amount + kTolerance);
    if (whole > room + kTolerance) {
        setStatus(QStringLiteral("danger"),
                  QStringLiteral("The M-Pesa amount is more than the %1 due. Change is given from cash only: lower "
                                 "it to what is due.")
                      .arg(formatMoney(toMoney(room))));
        return;
    }
    if (std::abs(whole - amount) > kTolerance) {
        QMessageBox ask(QMessageBox::Question, QStringLiteral("M-Pesa takes whole shillings"),
                        QStringLiteral("M-Pesa cannot charge cents. The customer will be asked for %1 instead of "
                                       "%2.\n\n%3\n\nSend the prompt for %1?")
                            .arg(formatMoney(toMoney(whole)), formatMoney(toMoney(amount)),
                                 whole > amount
                                     ? QStringLiteral("The customer pays a little more by M-Pesa, so a little "
                                                      "less is left to pay another way.")
                                     : QStringLiteral("The remaining cents must be paid another way, for example in "
                                                      "cash.")),
                        QMessageBox::Yes | QMessageBox::No, this);
        ask.setTextFormat(Qt::PlainText);
        ask.setDefaultButton(static_cast<QPushButton*>(nullptr));
        if (ask.exec() != QMessageBox::Yes)
            return;
        // The lock is set before recompute() so that balance() cannot put the cents back when
        // M-Pesa is the balancing field. For 250.50 due and a prompt of 250, the totals then show
        // 0.50 remaining, and Confirm waits until that is paid another way.
        const bool was = autoFilling;
        autoFilling = true;
        stkLocked = true;
        field->setValue(whole);
        autoFilling = was;
        recompute();
        amount = field->value();
    }

    stkLocked = true;
    // A new prompt is paid only by its own confirmation: the code of an
    // earlier one must not stand for it.
    promptAmount = amount;
    confirmedCode.clear();
    confirmedAmount = 0.0;
    codeField->clear();
    field->setReadOnly(true);
    stkButton->setEnabled(false);
    phoneField->setEnabled(false);
    stkStatus->show();
    // Comes last, once the fields are locked. If the client were to report a failure during this
    // call, the unlocking would stand and not be undone by the lines above.
    client->requestPayment(phoneField->text().trimmed(), toMoney(amount), QStringLiteral("POS"));
}

// Unticking M-Pesa drops a prompt still waiting; ticking it again after a
// confirmed prompt brings back the amount the customer paid, so that payment
// can still be recorded.
void PaymentDialog::onMobileToggled(bool on)
{
    // Cancelling is limited to an active prompt. One already confirmed keeps its lock and its
    // code, which is what lets the amount come back when the box is ticked again.
    if (!on && client->isActive()) {
        client->cancel();
        stkWaitStopped();
        setStatus(QStringLiteral("warning"), QStringLiteral("M-Pesa prompt dropped: M-Pesa is no longer ticked."));
        unlockStk();
    }
    // The toggle handler set the field to zero when the box was unticked, and balance() does not
    // refill it while it is locked, so the paid amount has to be restored here.
    if (on && !confirmedCode.isEmpty() && stkLocked) {
        const bool was = autoFilling;
        autoFilling = true;
        tenders[Mobile].amount->setValue(confirmedAmount);
        autoFilling = was;
    }
}

// The most that M-Pesa may take. Cash is left out because it can be lowered or returned as change:
// with 1000.00 due, 300.00 on the card and 500.00 in cash, the room is 700.00.
double PaymentDialog::mobileRoom() const
{
    return std::max(0.0, dueMajor() - amountOf(Card) - amountOf(Other));
}

// Once the lock is gone, balance() may write to the M-Pesa amount again if that is still the
// balancing field. Used when a prompt ends without a confirmed payment; after a confirmed one the
// lock stays.
void PaymentDialog::unlockStk()
{
    stkLocked = false;
    tenders[Mobile].amount->setReadOnly(false);
    stkButton->setEnabled(true);
    phoneField->setEnabled(true);
}

// Stops only the display of the wait. Callers that give up on the prompt must cancel the client
// themselves.
void PaymentDialog::stkWaitStopped()
{
    waitTimer->stop();
    stkWaitLine->hide();
    stopWaitingButton->hide();
}

// The text depends only on the seconds passed in and the client's maximum. The hint about stopping
// appears from second 45 on.
QString PaymentDialog::stkWaitText(int elapsed)
{
    QString text = QStringLiteral("Waiting %1 of %2. The customer must enter their M-Pesa PIN on their phone.")
                       .arg(duration(elapsed), duration(MpesaClient::maxWaitSeconds()));
    if (elapsed > 44)
        text += QStringLiteral(" Taking long? If they say they have paid, press Stop waiting and type the code from "
                               "their SMS.");
    return text;
}

void PaymentDialog::updateStkWait()
{
    stkWaitLine->setText(stkWaitText(waitElapsed));
}
