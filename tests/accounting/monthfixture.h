#pragma once

// One shop month, November 2026 (Nairobi time), stored through the till's
// own pricing and sale store, then dated. Standard rate 16 %.
// Products (price, cost, rate, code):
//   Flour 199.99 150.00 shop rate  standard
//   Gas  1080.00 900.00  8 %       standard
//   Milk   60.00  45.00  0 %       zero
//   Book  500.00 400.00  0 %       exempt
// Sales, figures worked by hand:
//   S1  2 Nov  prices with VAT  Flour x1                      total 199.99
//              16 %: net 172.41 (199.99 / 1.16), VAT 27.58
//   S2  5 Nov  prices with VAT  Gas x1 + Milk x2 = 1200.00, discount 100.00
//              the discount by value: Gas 90.00, Milk 10.00   total 1100.00
//              8 %: net 916.67 (990.00 / 1.08), VAT 73.33; 0 %: 110.00
//   S3 10 Nov  prices before VAT  Flour x2 = 399.98, 15 % off = 60.00
//              (59.997); 16 %: net 339.98, VAT 54.40 (54.3968) total 394.38
//   S4 12 Nov  prices with VAT  Book x1, exempt               total 500.00
//   S5 15 Nov  prices with VAT  Flour x1 + Milk x1            total 259.99
//              16 %: net 172.41, VAT 27.58; 0 %: 60.00
//              refunded whole on 20 Nov
//   P  30 Oct 18:00  pushed by a terminal: Flour x1, prices with VAT
//              total 199.99, 16 %: net 172.41, VAT 27.58 (October's)
// November's VAT-3:
//   16 %  net 172.41 + 339.98 + 172.41 - 172.41 = 512.39
//         VAT  27.58 +  54.40 +  27.58 -  27.58 =  81.98
//    8 %  net 916.67, VAT 73.33
//   zero-rated 110.00 + 60.00 - 60.00 = 110.00; exempt 500.00
//   no purchases: net VAT payable 81.98 + 73.33 = 155.31
// November's profit and loss (revenue = total - VAT):
//   revenue 172.41 + 1026.67 + 339.98 + 500.00 + 232.41 - 232.41 = 2039.06
//   cost    150.00 +  990.00 + 300.00 + 400.00 + 195.00 - 195.00 = 1840.00
//   gross profit 199.06, margin 199.06 / 2039.06 = 9.8 %
//   (the lines' price less cost would say 459.96: VAT and discounts kept)

#include "access/settingsmanager.h"
#include "accounting/vat.h"
#include "data/database.h"
#include "data/refundrepository.h"
#include "quarterfixture.h"

namespace HandWorkedMonth {

inline const QDate first(2026, 11, 1);
inline const QDate last(2026, 11, 30);

inline BusinessSettings shop(bool inclusive)
{
    BusinessSettings s = QuarterFixture::vatShop();
    s.taxInclusive = inclusive;
    return s;
}

inline int sell(Database& db, const QList<QuarterFixture::Item>& lines, Money discount, bool inclusive,
                const QString& localWhen)
{
    return QuarterFixture::sell(db, lines, discount, localWhen, shop(inclusive));
}

struct Month
{
    int flour = 0, gas = 0, milk = 0, book = 0;
    int s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, pushed = 0;
    bool ok = false;
};

inline Month seed(Database& db)
{
    Month m;
    QSqlDatabase c = db.connection();
    Vat vat(c);
    if (!vat.initSchema() || !vat.setStandardRate(0.16))
        return m;
    using QuarterFixture::addProduct;
    m.flour = addProduct(c, QStringLiteral("Flour"), 19999, -1, QStringLiteral("standard"), 15000);
    m.gas = addProduct(c, QStringLiteral("Gas"), 108000, 800, QStringLiteral("standard"), 90000);
    m.milk = addProduct(c, QStringLiteral("Milk"), 6000, 0, QStringLiteral("zero"), 4500);
    m.book = addProduct(c, QStringLiteral("Book"), 50000, 0, QStringLiteral("exempt"), 40000);
    using Line = QuarterFixture::Item;
    const Line flour{m.flour, QStringLiteral("Flour"), 1, 19999, -1, 15000};
    const Line milk{m.milk, QStringLiteral("Milk"), 1, 6000, 0, 4500};
    auto times = [](Line l, int n) { l.quantity = n; return l; };

    m.s1 = sell(db, {flour}, 0, true, QStringLiteral("2026-11-02 10:00"));
    m.s2 = sell(db, {{m.gas, QStringLiteral("Gas"), 1, 108000, 800, 90000}, times(milk, 2)}, 10000, true,
                QStringLiteral("2026-11-05 10:00"));
    m.s3 = sell(db, {times(flour, 2)}, 6000, false, QStringLiteral("2026-11-10 10:00"));
    m.s4 = sell(db, {{m.book, QStringLiteral("Book"), 1, 50000, 0, 40000}}, 0, true,
                QStringLiteral("2026-11-12 10:00"));
    m.s5 = sell(db, {flour, milk}, 0, true, QStringLiteral("2026-11-15 10:00"));
    m.pushed = sell(db, {flour}, 0, true, QStringLiteral("2026-10-30 18:00"));
    bool refunded = db.refunds()->processRefund(m.s5, QStringLiteral("Returned"), QStringLiteral("manager1"));
    refunded = refunded
        && QuarterFixture::exec(c, QStringLiteral("UPDATE refunds SET refund_date = ? WHERE sale_id = ?"),
                                {QuarterFixture::utcOf(QStringLiteral("2026-11-20 10:00")), m.s5});
    m.ok = m.flour > 0 && m.gas > 0 && m.milk > 0 && m.book > 0 && m.s1 > 0 && m.s2 > 0 && m.s3 > 0 && m.s4 > 0
        && m.s5 > 0 && m.pushed > 0 && refunded;
    return m;
}

} // namespace HandWorkedMonth
