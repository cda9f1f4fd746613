/*
 * Exercises DiscountManager from PIN check through discount arithmetic to the DiscountLog table.
 * Every test builds its own TestDatabase and hands its connection to a new manager, so log rows
 * and PIN changes don't pass from one test to the next. Two things do outlive a manager, the
 * installation settings store and the currency symbol, and the tests that change them put them
 * back or clear them themselves. Amounts go in as doubles in major units and are compared as whole
 * cents where rounding matters. The log tests run logDiscount, then read the table back with SQL
 * and count the discountApplied signals.
 */
#include "access/installationsettings.h"
#include "access/moneyformat.h"
#include "selling/discount.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "fileconnection.h"
#include "tablesnapshot.h"

#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <cmath>

namespace {

// Sets the installation's discount PIN in the settings store while it lives.
class InstallationPin
{
public:
    // Must be alive before the DiscountManager under test is built, so that the manager starts out
    // with this PIN.
    explicit InstallationPin(const QString& pin)
    {
        QSettings store(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
        store.setValue(QLatin1String(InstallationSettings::kDefaultDiscountPinKey), pin);
    }
    // Removes the key rather than restoring an earlier value, so two of these must not overlap:
    // the first to go would take the other's PIN with it.
    ~InstallationPin()
    {
        QSettings store(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
        store.remove(QLatin1String(InstallationSettings::kDefaultDiscountPinKey));
    }
};

// Fills a result by hand instead of through applyPercentage or applyFixedAmount, so the log tests
// can use types and values those calls are not asked for here, such as type 9 or a NaN. Value and
// amount are both doubles, so swapping them compiles: 50.0 then 20.0 means 50 asked for and 20
// taken off.
DiscountResult resultOf(int type, double value, double amount, const QString& label, const QString& by)
{
    DiscountResult r;
    r.type = type;
    r.value = value;
    r.amount = amount;
    r.label = label;
    r.appliedBy = by;
    return r;
}

} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row, so
// the two names must change together. The database is made inside the test body, which gives each
// row a new one too.
class TestDiscount : public QObject
{
    Q_OBJECT

private slots:
    void tableAppearsOnlyWithTheManagerAndTouchesNothingElse();
    void startingPinIsTheInstallationSetting();
    void emptyInstallationPinLetsNothingThrough();
    void verifyPin_data();
    void verifyPin();
    void setPinReplacesTheOldPin();
    void requirePinStartsOn();
    void defaultPresetsUseTheCurrencySymbol();
    void percentage_data();
    void percentage();
    void percentageSweepMatchesWholeCents_data();
    void percentageSweepMatchesWholeCents();
    void fixedAmount_data();
    void fixedAmount();
    void logRoundTripsThroughTheFile();
    void failedLogStillAnnouncesTheDiscount();
};

void TestDiscount::tableAppearsOnlyWithTheManagerAndTouchesNothingElse()
{
    // The manager is built and destroyed inside the lambda, so the table comparison covers exactly
    // what its constructor and destructor do to the database.
    TestDatabase t(true, true);
    QSqlDatabase db = t->connection();
    checkOnlyTablesAppear(db, {QStringLiteral("DiscountLog")}, [&db] { DiscountManager manager(db); });
}

void TestDiscount::startingPinIsTheInstallationSetting()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    {
        // First with the store as it stands: a manager built without any set-up accepts whatever
        // defaultDiscountPin returns.
        DiscountManager built(db);
        QVERIFY(built.verifyPin(InstallationSettings::defaultDiscountPin()));
    }

    // Picks a PIN that differs from the current default, otherwise the check below would also pass
    // for a manager that ignored the store. If the default is already 4821, 5930 is used.
    const QString pin = InstallationSettings::defaultDiscountPin() == QLatin1String("4821") ? QStringLiteral("5930")
                                                                                           : QStringLiteral("4821");
    InstallationPin installed(pin);
    DiscountManager manager(db);
    QVERIFY(manager.verifyPin(pin));
    // Held only as a salted hash, never as the digits themselves.
    QVERIFY(manager.pinHash().startsWith(QStringLiteral("pbkdf2-sha256$")));
    QVERIFY(!manager.pinHash().contains(pin));
    // The manager keeps its PIN in memory only.
    QSqlQuery q(db);
    // The query succeeding shows that the table exists; the zero count shows that neither building
    // the manager nor checking a PIN writes a row.
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM DiscountLog")) && q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

void TestDiscount::emptyInstallationPinLetsNothingThrough()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    // Braces are needed here: with round brackets the line would declare a function instead of an
    // object, and no PIN would be set.
    InstallationPin installed{QString()};
    DiscountManager manager(db);
    // The empty text equals the stored setting, yet it must be refused. An empty PIN means that no
    // entry is accepted, not that no PIN is needed.
    QVERIFY(!manager.verifyPin(QString()));
    QVERIFY(!manager.verifyPin(QStringLiteral("0000")));
}

void TestDiscount::verifyPin_data()
{
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right") << "2468" << "2468" << true;
    // The typed text is compared as it is: a blank at either end is not trimmed away, and a
    // matching beginning such as 246 is not enough.
    QTest::newRow("trailing blank") << "2468" << "2468 " << false;
    QTest::newRow("leading blank") << "2468" << " 2468" << false;
    QTest::newRow("one digit short") << "2468" << "246" << false;
    QTest::newRow("one digit more") << "2468" << "24680" << false;
    QTest::newRow("empty") << "2468" << "" << false;
    QTest::newRow("case matters") << "abCD" << "abcd" << false;
    QTest::newRow("same case") << "abCD" << "abCD" << true;
    // Here both sides are equal and the answer is still false, so setPin with an empty text locks
    // the check just as an empty installation setting does.
    QTest::newRow("empty PIN set lets nothing through") << "" << "" << false;
}

void TestDiscount::verifyPin()
{
    QFETCH(QString, pin);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    TestDatabase t;
    QSqlDatabase db = t->connection();
    DiscountManager manager(db);
    manager.setPin(pin);
    QCOMPARE(manager.verifyPin(typed), accepted);
}

void TestDiscount::setPinReplacesTheOldPin()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    DiscountManager manager(db);
    const QString starting = InstallationSettings::defaultDiscountPin();
    // Must differ from the starting PIN, or the check that the old one is refused would contradict
    // the check that the new one is accepted.
    const QString next = starting == QLatin1String("7391") ? QStringLiteral("1937") : QStringLiteral("7391");
    manager.setPin(next);
    QVERIFY(manager.verifyPin(next));
    QVERIFY(!manager.verifyPin(starting));
    QVERIFY(!manager.pinHash().contains(next));

    const QString first = manager.pinHash();
    // Setting the same PIN again must change the hash but not the outcome, so two hashes can't be
    // compared to find out whether two PINs are equal; verifyPin has to be used.
    manager.setPin(next);
    QVERIFY(manager.pinHash() != first); // a fresh salt each time
    QVERIFY(manager.verifyPin(next));
}

void TestDiscount::requirePinStartsOn()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    DiscountManager manager(db);
    // A new manager asks for the PIN until told otherwise.
    QVERIFY(manager.requirePin());
    manager.setRequirePin(false);
    QVERIFY(!manager.requirePin());
}

void TestDiscount::defaultPresetsUseTheCurrencySymbol()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    DiscountManager manager(db);
    // Flattens each preset to name, type and value, so one comparison covers content and order.
    // The number is written in its shortest form: 0.10 becomes 0.1 and 2.0 becomes 2.
    const auto describe = [](const QList<DiscountPreset>& presets) {
        QStringList out;
        for (const DiscountPreset& p : presets)
            out << QStringLiteral("%1|%2|%3").arg(p.name).arg(p.type).arg(p.value);
        return out;
    };
    QCOMPARE(describe(manager.presets()),
             (QStringList{"5% Off|1|0.05", "10% Off|1|0.1", "15% Off|1|0.15", "20% Off|1|0.2", "Staff 25%|1|0.25",
                          "KSh 2 Off|2|2", "KSh 5 Off|2|5", "KSh 10 Off|2|10"}));

    // The symbol is shared by the whole process. It is put back before the first comparison
    // because a failing QCOMPARE returns from the function at once and would leave the euro sign
    // to later tests.
    const QString saved = currencySymbolStore();
    currencySymbolStore() = QStringLiteral("€");
    manager.loadDefaultPresets();
    currencySymbolStore() = saved;
    // Still 8 and not 16: loading the defaults replaces the list the constructor filled. Five
    // percentages come first, so the fixed amounts that carry the symbol sit at positions 5 to 7.
    QCOMPARE(manager.presets().size(), 8);
    QCOMPARE(manager.presets().at(5).name, QStringLiteral("€ 2 Off"));
    QCOMPARE(manager.presets().at(7).name, QStringLiteral("€ 10 Off"));
}

void TestDiscount::percentage_data()
{
    QTest::addColumn<double>("subtotal");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("label");
    QTest::newRow("15 %") << 200.0 << 0.15 << 30.0 << "15% Off";
    // Only the label is rounded to a whole percent. The amount comes from the exact 0.125, giving
    // 25.00; 13 % would have given 26.00.
    QTest::newRow("12.5 % shows 13") << 200.0 << 0.125 << 25.0 << "13% Off";
    QTest::newRow("nothing off") << 80.0 << 0.0 << 0.0 << "0% Off";
    // applyPercentage may return more than the subtotal, unlike applyFixedAmount, so a caller that
    // needs a limit has to apply one.
    QTest::newRow("above the subtotal, not clamped") << 100.0 << 1.5 << 150.0 << "150% Off";
    QTest::newRow("odd subtotal, to the cent") << 19.99 << 0.1 << 2.0 << "10% Off";
    // The exact product is 46.905. Binary doubles can't hold such halves exactly, so a plain
    // multiply and round could land on 46.90.
    QTest::newRow("15 % of 312.70") << 312.70 << 0.15 << 46.91 << "15% Off";
    QTest::newRow("half cent rounds up") << 0.10 << 0.05 << 0.01 << "5% Off";
    // 0.09 x 0.05 is 0.0045, less than half a cent, so nothing comes off although the label still
    // says 5 %.
    QTest::newRow("just under a half") << 0.09 << 0.05 << 0.0 << "5% Off";
    QTest::newRow("staff 25 % of 0.02") << 0.02 << 0.25 << 0.01 << "25% Off";
}

void TestDiscount::percentage()
{
    QFETCH(double, subtotal);
    QFETCH(double, fraction);
    QFETCH(double, amount);
    QFETCH(QString, label);
    TestDatabase t;
    QSqlDatabase db = t->connection();
    DiscountManager manager(db);
    const DiscountResult r = manager.applyPercentage(subtotal, fraction, QStringLiteral("amina"));
    QCOMPARE(r.type, 1);
    // The value stays the fraction that was passed in, 0.15 for 15 %, not 15.
    QCOMPARE(r.value, fraction);
    QCOMPARE(moneyFromMajor(r.amount), moneyFromMajor(amount));
    // Comparing in cents alone could let an unrounded 46.905 pass as 46.91, so the double itself
    // is compared as well.
    QCOMPARE(r.amount, moneyToMajor(moneyFromMajor(amount))); // a whole number of cents
    QCOMPARE(r.label, label);
    QCOMPARE(r.appliedBy, QStringLiteral("amina"));
}

void TestDiscount::percentageSweepMatchesWholeCents_data()
{
    // The percentage in ten-thousandths of a percent, as typed.
    QTest::addColumn<qint64>("tenThousandths");
    QTest::newRow("15 %") << qint64(150000);
    QTest::newRow("5 %") << qint64(50000);
    QTest::newRow("7.5 %") << qint64(75000);
    QTest::newRow("12.5 %") << qint64(125000);
    QTest::newRow("33.33 %") << qint64(333300);
    QTest::newRow("2.75 %") << qint64(27500);
    QTest::newRow("99.99 %") << qint64(999900);
}

void TestDiscount::percentageSweepMatchesWholeCents()
{
    QFETCH(qint64, tenThousandths);
    TestDatabase t;
    QSqlDatabase db = t->connection();
    DiscountManager manager(db);
    // 150000 ten-thousandths of a percent are 15 %, and divided by a million give the fraction
    // 0.15.
    const double fraction = double(tenThousandths) / 1000000.0;
    // Every subtotal from 0.01 to 2,000.00 against the discount worked in
    // whole numbers: cents x percentage, halves away from zero.
    QStringList wrong;
    for (qint64 cents = 1; cents <= 200000; ++cents) {
        // Adding half the divisor before the whole-number division rounds halves up. For 31270
        // cents at 15 %: 4690500000 + 500000 = 4691000000, which gives 4691. The largest product,
        // 200000 x 999900, fits easily in 64 bits.
        const qint64 exact = (cents * tenThousandths + 500000) / 1000000;
        const Money got = moneyFromMajor(manager.applyPercentage(moneyToMajor(cents), fraction, QString()).amount);
        // The loop runs on after a mismatch but notes only the first five, which keeps the failure
        // message readable when a whole range is off.
        if (got != exact && wrong.size() < 5)
            wrong << QStringLiteral("%1: %2 not %3").arg(formatMoney(cents), formatMoney(got), formatMoney(exact));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
}

void TestDiscount::fixedAmount_data()
{
    QTest::addColumn<double>("subtotal");
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("label");
    // Only the amount is held to the subtotal. The label and the value keep the 50 that was asked
    // for.
    QTest::newRow("more than the subtotal") << 20.0 << 50.0 << 20.0 << "KSh 50.00 Off";
    QTest::newRow("within the subtotal") << 100.0 << 5.0 << 5.0 << "KSh 5.00 Off";
    QTest::newRow("equal to the subtotal") << 7.5 << 7.5 << 7.5 << "KSh 7.50 Off";
    QTest::newRow("cents") << 30.0 << 2.5 << 2.5 << "KSh 2.50 Off";
}

void TestDiscount::fixedAmount()
{
    QFETCH(double, subtotal);
    QFETCH(double, requested);
    QFETCH(double, amount);
    QFETCH(QString, label);
    TestDatabase t;
    QSqlDatabase db = t->connection();
    DiscountManager manager(db);
    const DiscountResult r = manager.applyFixedAmount(subtotal, requested, QStringLiteral("juma"));
    QCOMPARE(r.type, 2);
    QCOMPARE(r.value, requested);
    QCOMPARE(r.amount, amount);
    QCOMPARE(r.label, label);
    QCOMPARE(r.appliedBy, QStringLiteral("juma"));
}

void TestDiscount::logRoundTripsThroughTheFile()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    // Value, amount and subtotal differ within the first and third rows, so a mix-up of columns
    // shows. Type 9 has no name of its own and is expected in the table as None.
    const QList<DiscountResult> results = {
        resultOf(1, 0.15, 30.0, QStringLiteral("15% Off"), QStringLiteral("amina")),
        resultOf(2, 50.0, 20.0, QStringLiteral("KSh 50.00 Off"), QStringLiteral("juma")),
        resultOf(3, 4.0, 1.5, QStringLiteral("Price"), QString()),
        resultOf(9, 0.0, 0.0, QString(), QStringLiteral("amina")),
    };
    // A stored time in whole seconds loses its fraction: 12:00:00.7 reads back as 12:00:00,
    // earlier than the moment the test began. The second of slack allows for that.
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    {
        DiscountManager manager(db);
        // The spy must be connected before the first logDiscount, as it records only signals sent
        // after it exists.
        QSignalSpy applied(&manager, &DiscountManager::discountApplied);
        manager.logDiscount(3, results.at(0), QStringLiteral("cart-1"), 200.0);
        manager.logDiscount(3, results.at(1), QStringLiteral("cart-2"), 20.0);
        manager.logDiscount(4, results.at(2), QString(), 6.0);
        manager.logDiscount(0, results.at(3), QStringLiteral("cart-9"), 0.0);
        QCOMPARE(applied.size(), 4);
        const auto second = qvariant_cast<DiscountResult>(applied.at(1).at(0));
        QCOMPARE(second.label, QStringLiteral("KSh 50.00 Off"));
        QCOMPARE(second.amount, 20.0);
        QCOMPARE(second.appliedBy, QStringLiteral("juma"));
    }

    {
        // Reads through a second connection to the same file, with the manager already gone, so
        // the rows must really have been committed.
        FileConnection file(t.path(), QStringLiteral("reader"));
        QVERIFY(file.isOpen());
        QSqlDatabase& other = file.db();
        QSqlQuery q(other);
        QVERIFY(q.exec(QStringLiteral("SELECT ShiftID, CartID, DiscountType, DiscountValue, DiscountAmount, Subtotal, "
                                      "AppliedBy, AppliedAt FROM DiscountLog ORDER BY LogID")));
        QStringList rows;
        while (q.next()) {
            rows << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                        .arg(q.value(0).toInt())
                        .arg(q.value(1).toString(), q.value(2).toString())
                        .arg(q.value(3).toDouble())
                        .arg(q.value(4).toDouble())
                        .arg(q.value(5).toDouble())
                        .arg(q.value(6).toString());
            const QDateTime at = QDateTime::fromString(q.value(7).toString(), Qt::ISODate);
            QVERIFY(at.isValid());
            QVERIFY(at >= started && at <= QDateTime::currentDateTime().addSecs(1));
        }
        // The rows come back by LogID and must match the order of the calls. A missing cart and a
        // missing cashier both read as empty text, and shift 0 is stored as 0.
        QCOMPARE(rows, (QStringList{"3|cart-1|Percentage|0.15|30|200|amina", "3|cart-2|Fixed|50|20|20|juma",
                                    "4||Price|4|1.5|6|", "0|cart-9|None|0|0|0|amina"}));
    }
}

void TestDiscount::failedLogStillAnnouncesTheDiscount()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    DiscountManager manager(db);
    QSignalSpy applied(&manager, &DiscountManager::discountApplied);
    // SQLite stores a NaN as NULL, which the NOT NULL value column refuses.
    const DiscountResult broken = resultOf(1, std::nan(""), 0.0, QStringLiteral("?"), QStringLiteral("amina"));
    // Has to be announced before the call that logs it. If the message never comes, Qt Test fails
    // the test, so this also checks that the failure is reported.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[DiscountManager\\] log failed:")));
    manager.logDiscount(1, broken, QStringLiteral("cart-1"), 10.0);
    // The signal goes out although no row was written, so a receiver can't take discountApplied as
    // proof that the discount is in the log.
    QCOMPARE(applied.size(), 1);
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM DiscountLog")) && q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

// The class has Q_OBJECT inside a .cpp file, so the moc output must be included after it, under
// this file's own name.
QUORVANE_TEST_MAIN(TestDiscount)
#include "tst_discount.moc"
