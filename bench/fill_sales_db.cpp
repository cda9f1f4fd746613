// Builds a till database with a generated catalogue and sales history:
//   fill_sales_db FILE [PRODUCTS] [SALES]
#include "salesfill.h"

#include "data/database.h"

#include <QCoreApplication>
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
    std::printf("%d products, %d sales, %lld sale lines\n", options.products, options.sales,
                static_cast<long long>(result.saleLines));
    return 0;
}
