#include "backoffice/refundservice.h"

#include "access/moneyformat.h"
#include "access/usermanager.h"
#include "data/database.h"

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

QString RefundService::splitText(const RefundSplit& split)
{
    QStringList lines;
    lines << QStringLiteral("Paid out: %1").arg(formatMoney(split.money));
    if (split.storeCredit > 0)
        lines << QStringLiteral("Back to store credit: %1").arg(formatMoney(split.storeCredit));
    if (split.pointsReturned > 0)
        lines << QStringLiteral("Loyalty points returned: %1 (worth %2)")
                     .arg(split.pointsReturned)
                     .arg(formatMoney(split.pointsValue));
    if (split.pointsReversed > 0)
        lines << QStringLiteral("Loyalty points taken back: %1").arg(split.pointsReversed);
    return lines.join(QLatin1Char('\n'));
}

RefundOutcome RefundService::refund(int saleId, const QString& reason)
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
                         QStringLiteral("Sale #%1, Amount: %2, Paid out: %3, Store credit: %4, "
                                        "Points returned: %5, Points taken back: %6, Reason: %7")
                             .arg(QString::number(saleId), formatMoney(s.total), formatMoney(s.money),
                                  formatMoney(s.storeCredit), QString::number(s.pointsReturned),
                                  QString::number(s.pointsReversed), why));
    if (refundedHook())
        refundedHook()(saleId);
    return outcome;
}
