#include "backoffice/refundservice.h"

#include "access/moneyformat.h"
#include "access/usermanager.h"
#include "data/database.h"
#include "data/salerepository.h"

#include <QStringList>

namespace {

std::function<void(int)>& refundedHook()
{
    static std::function<void(int)> hook;
    return hook;
}

} // namespace

RefundService::RefundService(Database& database)
    : m_database(database)
{
}

void RefundService::setRefundedHook(std::function<void(int saleId)> hook)
{
    refundedHook() = std::move(hook);
}

QString RefundService::channelText(const SaleTender& channel)
{
    if (channel.method.contains(QLatin1String("card"), Qt::CaseInsensitive))
        return QStringLiteral("%1 back to the card").arg(formatMoney(channel.amount));
    return QStringLiteral("%1 back by %2").arg(formatMoney(channel.amount), channel.method);
}

QString RefundService::splitText(const RefundSplit& split)
{
    QStringList lines;
    QStringList ways;
    if (split.cash > 0)
        ways << QStringLiteral("%1 in cash from the drawer").arg(formatMoney(split.cash));
    for (const SaleTender& channel : split.channels)
        ways << channelText(channel);
    if (ways.size() == 1 && split.channels.isEmpty())
        lines << QStringLiteral("Paid out: ") + ways.first();
    else if (!ways.isEmpty())
        lines << QStringLiteral("Paid out: %1 (%2)").arg(formatMoney(split.money), ways.join(QStringLiteral(", ")));
    else
        lines << QStringLiteral("Paid out: %1").arg(formatMoney(split.money));
    // Without a customer here the credit and points were a terminal's
    // customer's (a pushed sale): that terminal gives them back.
    const bool onTerminal = split.customerId <= 0;
    if (split.storeCredit > 0)
        lines << (onTerminal ? QStringLiteral("Store credit to give back on the terminal that rang the sale: %1")
                             : QStringLiteral("Back to store credit: %1"))
                     .arg(formatMoney(split.storeCredit));
    if (split.pointsReturned > 0)
        lines << (onTerminal ? QStringLiteral("Loyalty points to give back on the terminal that rang the sale: %1 (worth %2)")
                             : QStringLiteral("Loyalty points returned: %1 (worth %2)"))
                     .arg(QString::number(split.pointsReturned), formatMoney(split.pointsValue));
    if (split.pointsReversed > 0)
        lines << QStringLiteral("Loyalty points taken back: %1").arg(split.pointsReversed);
    if (split.pointsNotReversed > 0)
        lines << QStringLiteral("Loyalty points not taken back (already spent): %1").arg(split.pointsNotReversed);
    return lines.join(QLatin1Char('\n'));
}

QString RefundService::terminalNotice(const Sale& sale)
{
    const QString id = sale.terminalId.trimmed();
    if (id.isEmpty())
        return {};
    const QString name = sale.terminalName.trimmed();
    const QString terminal = name.isEmpty() || name == id ? id : QStringLiteral("%1 (%2)").arg(name, id);
    QString notice = QStringLiteral("Sale #%1 was invoiced by terminal %2. Refunds are not passed between tills: "
                                    "refund it on %2 instead, so its credit note is filed there; a refund here "
                                    "files none for it.")
                         .arg(QString::number(sale.id), terminal);
    if (sale.tax > 0)
        notice += QStringLiteral(" This till's VAT return would then show %1 less output VAT than the filed "
                                 "invoices.")
                      .arg(formatMoney(sale.tax));
    return notice;
}

QString RefundService::terminalNotice(int saleId) const
{
    return terminalNotice(m_database.sales()->getSaleById(saleId));
}

RefundOutcome RefundService::refund(int saleId, const QString& reason, bool noticeAccepted)
{
    RefundOutcome outcome;
    UserManager* users = UserManager::instance();
    if (!users->hasPermission(Permission::AdjustStock)) {
        outcome.error = QStringLiteral("You do not have permission to process refunds.");
        return outcome;
    }
    const QString why = reason.trimmed();
    if (why.isEmpty()) {
        outcome.error = QStringLiteral("A reason is required to process a refund.");
        return outcome;
    }
    const QString who = users->getCurrentUsername();
    const QString notice = terminalNotice(saleId);
    if (!notice.isEmpty() && !noticeAccepted) {
        outcome.error = notice;
        return outcome;
    }

    RefundRepository* refunds = m_database.refunds();
    if (!refunds->processRefund(saleId, why, who)) {
        outcome.error = refunds->getLastError();
        return outcome;
    }
    outcome.ok = true;
    outcome.split = refunds->lastSplit();
    outcome.ledgerWarning = refunds->getLedgerWarning();

    const RefundSplit& s = outcome.split;
    users->logUserAction(QStringLiteral("Refund Processed"),
                         QStringLiteral("Sale #%1, Amount: %2, Paid out: %3, Cash from drawer: %4, Store credit: %5, "
                                        "Points returned: %6, Points taken back: %7, Reason: %8")
                             .arg(QString::number(saleId), formatMoney(s.total), formatMoney(s.money),
                                  formatMoney(s.cash), formatMoney(s.storeCredit), QString::number(s.pointsReturned),
                                  QString::number(s.pointsReversed), why)
                             + (notice.isEmpty() ? QString() : QStringLiteral(", Credit note: ") + notice));
    if (refundedHook())
        refundedHook()(saleId);
    return outcome;
}
