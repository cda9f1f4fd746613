// A hub till without windows, run as its own process by the two-till tests:
//   tillpeer --instance NAME [--product barcode:name:price:cost:stock]...
//            [--kill-after-sales N]
// prints "READY <port> <pin> <database path>" once it serves, and with
// --kill-after-sales ends itself by SIGKILL right after committing its Nth
// pushed sale, before the reply goes out.

#include "access/settingsmanager.h"
#include "data/database.h"
#include "data/productrepository.h"
#include "network/posapiserver.h"
#include "network/tillinstance.h"
#include "selling/cartservice.h"
#include "selling/inventorymanager.h"

#include <QCoreApplication>
#include <QSqlDatabase>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvanePOS"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOS"));
    const QStringList args = app.arguments();
    if (const auto name = TillInstance::fromArguments(args); !name || !TillInstance::apply(*name))
        return 2;

    Database database;
    if (!database.initialize(false))
        return 3;
    ProductRepository* products = database.products();
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args.at(i) != QLatin1String("--product"))
            continue;
        const QStringList f = args.at(i + 1).split(QLatin1Char(':'));
        if (f.size() != 5 || products->getProductByBarcode(f.at(0)).id > 0)
            continue;
        products->ensureCategory(QStringLiteral("General"));
        Product p;
        p.barcode = f.at(0);
        p.name = f.at(1);
        p.category = QStringLiteral("General");
        p.price = f.at(2).toLongLong();
        p.costPrice = f.at(3).toLongLong();
        p.profitMargin = marginForPrice(p.price, p.costPrice);
        p.stockQuantity = f.at(4).toInt();
        products->addProduct(p);
    }

    InventoryManager inventory(database);
    CartService carts;
    SettingsManager settings(QSqlDatabase::database());
    // Shelf prices include 16 % VAT, as the terminal's do in the tests.
    settings.settings().taxEnabled = true;
    settings.settings().taxRate = 0.16;
    settings.settings().taxInclusive = true;
    settings.save();
    PosApiServer server(database, inventory, carts, settings);
    const qsizetype killAt = args.indexOf(QStringLiteral("--kill-after-sales"));
    const int killAfter = killAt >= 0 ? args.value(killAt + 1).toInt() : 0;
    int recorded = 0;
    server.syncRecordedHook = [&](int) {
        if (killAfter > 0 && ++recorded >= killAfter)
            std::raise(SIGKILL);
    };
    if (!server.listen(0))
        return 4;
    std::printf("READY %u %s %s\n", unsigned(server.port()), qPrintable(server.pin()),
                qPrintable(database.databasePath()));
    std::fflush(stdout);
    return app.exec();
}
