/*
 * Checks the catalogue that keeps a KRA class code and a zero-rate kind for a product in
 * etims_item. The static checks for codes and kinds run from data tables and need no database. The
 * other tests write with set(), read back with get() and look at lastError() to see how text is
 * normalised, refused or lost to a database failure.
 */
#include "etims/etimscatalog.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QSqlQuery>

class TestEtimsCatalog : public QObject
{
    Q_OBJECT

private slots:
    void classCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        QTest::newRow("8 digits") << "99010000" << true;
        QTest::newRow("spaces around") << "  99010000 " << true;
        QTest::newRow("10 digits") << "5010230012" << true;
        QTest::newRow("7 digits") << "9901000" << false;
        QTest::newRow("11 digits") << "50102300123" << false;
        QTest::newRow("letter") << "9901000A" << false;
        QTest::newRow("inner space") << "9901 0000" << false;
        // Eight characters that Unicode also counts as digits, so a test with QChar::isDigit()
        // alone would accept them. Only 0 to 9 may pass.
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("٩٩٠١٠٠٠٠") << false;
        QTest::newRow("empty") << "" << false;
    }

    void classCodes()
    {
        QFETCH(QString, code);
        QTEST(EtimsCatalog::isValidClassCode(code), "valid");
    }

    void zeroKinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::newRow("empty") << "" << int(Etims::ZeroKind::ZeroRated);
        QTest::newRow("zero") << "ZERO" << int(Etims::ZeroKind::ZeroRated);
        QTest::newRow("exempt") << "Exempt" << int(Etims::ZeroKind::Exempt);
        QTest::newRow("nonvat mixed, spaces") << "  NonVat " << int(Etims::ZeroKind::NonVat);
        // Reading is lenient: an unknown word becomes zero-rated. set() is strict and refuses the
        // same word, as setAndGet() shows.
        QTest::newRow("other word") << "outside" << int(Etims::ZeroKind::ZeroRated);
    }

    void zeroKinds()
    {
        QFETCH(QString, text);
        QTEST(int(EtimsCatalog::zeroKindFrom(text)), "kind");
    }

    void setAndGet()
    {
        TestDatabase db;
        EtimsCatalog catalog(QSqlDatabase::database());
        // A product without an entry reads as empty fields, not as an error.
        QVERIFY(catalog.get(5).classCode.isEmpty());
        QVERIFY(catalog.set(5, QStringLiteral(" 99010000 "), QStringLiteral("ZERO")));
        EtimsItemInfo info = catalog.get(5);
        QCOMPARE(info.classCode, QStringLiteral("99010000"));
        QCOMPARE(info.zeroKind, QStringLiteral("zero"));
        // set() replaces the whole entry: leaving the code out clears the 99010000 stored before,
        // it does not keep it.
        QVERIFY(catalog.set(5, QString(), QStringLiteral(" Exempt")));
        info = catalog.get(5);
        // Comparing with an empty string would also pass for a null one, so both states are
        // checked.
        QVERIFY(info.classCode.isEmpty() && !info.classCode.isNull());
        QCOMPARE(info.zeroKind, QStringLiteral("exempt"));
        QVERIFY(catalog.lastError().isEmpty());

        // Refusals leave the entry as it was; a bad code is reported first.
        QVERIFY(!catalog.set(5, QStringLiteral("123"), QStringLiteral("outside")));
        QCOMPARE(catalog.lastError(), QStringLiteral("A KRA classification code is 8 to 10 digits."));
        QVERIFY(!catalog.set(5, QStringLiteral("99010000"), QStringLiteral(" Outside ")));
        // The message quotes the text as it was given, with its spaces and capital, not the
        // trimmed lower-case form used for matching.
        QCOMPARE(catalog.lastError(), QStringLiteral("Unknown tax kind ' Outside '."));
        QCOMPARE(catalog.get(5).zeroKind, QStringLiteral("exempt"));

        // Both empty removes the entry, also when there is none.
        QVERIFY(catalog.set(5, QString(), QString()));
        // A code of spaces counts as empty after trimming, so this is a removal and not a bad
        // code.
        QVERIFY(catalog.set(6, QStringLiteral(" "), QString()));
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM etims_item")) && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QVERIFY(!catalog.lastError().isEmpty()); // never cleared by a success
    }

    void databaseFailure()
    {
        TestDatabase db;
        QSqlQuery q;
        // The code used below is valid, so set() gets past its own checks and the failure comes
        // from the database.
        QVERIFY(q.exec(QStringLiteral("DROP TABLE etims_item")));
        EtimsCatalog catalog(QSqlDatabase::database());
        QVERIFY(!catalog.set(1, QStringLiteral("99010000"), QString()));
        QVERIFY(catalog.lastError().contains(QStringLiteral("etims_item")));
        // get() has no way to report the failure through its result: it looks the same as a
        // product without an entry.
        QVERIFY(catalog.get(1).classCode.isEmpty());
    }
};

QUORVANE_TEST_MAIN(TestEtimsCatalog)
#include "tst_etimscatalog.moc"
