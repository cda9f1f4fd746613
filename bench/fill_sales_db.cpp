// Builds a till database with a generated catalogue and sales history:
//   fill_sales_db FILE [PRODUCTS] [SALES]
// Every sale carries its journal entry, as the till writes it; the fill fails
// when a sale is left without one (opening the file would post it).
#include "salesfill.h"

#include "data/database.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: fill_sales_db FILE [PRODUCTS] [SALES]\n");
        return 2;
    }
    SalesFillOptions options;
    if (args.size() > 2)
        options.products = args.at(2).toInt();
    if (args.size() > 3)
        options.sales = args.at(3).toInt();

    Database db;
    db.configureForTesting(args.at(1));
    if (!db.initialize(false)) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(db.getLastError()));
        return 1;
    }
    const SalesFillResult result = fillSalesDatabase(db, options);
    if (!result.ok) {
        std::fprintf(stderr, "fill failed: %s\n", qPrintable(result.error));
        return 1;
    }
    QSqlQuery unposted(db.connection());
    const bool counted = unposted.exec(QStringLiteral(
                             "SELECT COUNT(*) FROM sales s WHERE NOT EXISTS (SELECT 1 FROM gl_entries e "
                             "WHERE e.source = 'sale' AND e.memo = 'Sale #' || s.id)"))
        && unposted.next();
    const qint64 missing = counted ? unposted.value(0).toLongLong() : -1;
    std::printf("%d products, %d sales, %lld sale lines, %lld sales without a journal\n", options.products,
                options.sales, static_cast<long long>(result.saleLines), static_cast<long long>(missing));
    if (missing != 0) {
        std::printf("FAILED: the filled file is not a till's file\n");
        return 1;
    }
    return 0;
}
