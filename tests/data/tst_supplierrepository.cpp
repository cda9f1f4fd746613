/*
 * Writes suppliers through the repository and reads them back, to pin what is stored, how lists
 * are sorted and filtered, and what a failed call reports. The write calls report only success or
 * failure, so the tests find a new supplier's id by name through idOf(). Retiring a supplier
 * clears a flag and deletes nothing: the record leaves the active list but can still be read by id
 * or in the full list. For failures, the table is dropped before the calls are made.
 */
#include "data/database.h"
#include "data/supplierrepository.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

// Leaves the id at its default. The contact person has spaces on both sides, so any trimming on
// the way to the database and back would show.
Supplier supplier(const QString& name, bool active = true)
{
    Supplier s;
    s.name = name;
    s.contactPerson = QStringLiteral("  Jane Wanjiru ");
    s.phone = QStringLiteral("+254700000001");
    s.email = QStringLiteral("orders@example.test");
    s.address = QStringLiteral("P.O. Box 1, Nairobi");
    s.isActive = active;
    return s;
}

// Keeps the list's order, so the comparisons check the sorting as well as the contents.
QStringList names(const QList<Supplier>& list)
{
    QStringList out;
    for (const Supplier& s : list)
        out << s.name;
    return out;
}

// Searches inactive suppliers too, since several tests look up a retired one. With equal names the
// first in the list wins; 0 means not found.
int idOf(SupplierRepository* repo, const QString& name)
{
    for (const Supplier& s : repo->getAllSuppliers(true))
        if (s.name == name)
            return s.id;
    return 0;
}

} // namespace

class TestSupplierRepository : public QObject
{
    Q_OBJECT

private slots:
    void storesEveryFieldUnchanged()
    {
        TestDatabase t;
        SupplierRepository* repo = t->suppliers();
        // Inactive on purpose: a default record is active, so reading false back shows that the
        // stored flag was used.
        QVERIFY(repo->addSupplier(supplier(QStringLiteral(" Acme Wholesale "), false)));

        const int id = idOf(repo, QStringLiteral(" Acme Wholesale "));
        QVERIFY(id > 0);
        const Supplier read = repo->getSupplierById(id);
        QCOMPARE(read.id, id);
        QCOMPARE(read.name, QStringLiteral(" Acme Wholesale "));
        QCOMPARE(read.contactPerson, QStringLiteral("  Jane Wanjiru "));
        QCOMPARE(read.phone, QStringLiteral("+254700000001"));
        QCOMPARE(read.email, QStringLiteral("orders@example.test"));
        QCOMPARE(read.address, QStringLiteral("P.O. Box 1, Nairobi"));
        QCOMPARE(read.isActive, false);
    }

    void unknownIdGivesDefaultRecord()
    {
        TestDatabase t;
        const Supplier none = t->suppliers()->getSupplierById(4711);
        // An id of 0 is the sign that nothing was found. The active flag is no help, as it reads
        // true even here.
        QCOMPARE(none.id, 0);
        QVERIFY(none.name.isEmpty());
        QCOMPARE(none.isActive, true);
    }

    void activeListIsSortedByNameAndAllowsSameNames()
    {
        TestDatabase t;
        SupplierRepository* repo = t->suppliers();
        // Added out of order, and one name twice: names need not be unique, and both records are
        // listed.
        for (const char* name : {"Zeta Foods", "Alpha Traders", "Mid Supplies", "Alpha Traders"})
            QVERIFY(repo->addSupplier(supplier(QString::fromLatin1(name))));
        QVERIFY(repo->addSupplier(supplier(QStringLiteral("Beta Retired"), false)));

        QCOMPARE(names(repo->getAllSuppliers(false)),
                 QStringList({"Alpha Traders", "Alpha Traders", "Mid Supplies", "Zeta Foods"}));
        // The inactive supplier is sorted in among the others, not put at the end.
        QCOMPARE(names(repo->getAllSuppliers(true)),
                 QStringList({"Alpha Traders", "Alpha Traders", "Beta Retired", "Mid Supplies", "Zeta Foods"}));
    }

    void retiringHidesFromActiveListOnly_data()
    {
        // Both ways of retiring a supplier must leave the same state behind, so they share one
        // test body.
        QTest::addColumn<bool>("throughUpdate");
        QTest::newRow("deactivateSupplier") << false;
        QTest::newRow("updateSupplier with isActive false") << true;
    }

    void retiringHidesFromActiveListOnly()
    {
        QFETCH(bool, throughUpdate);
        TestDatabase t;
        SupplierRepository* repo = t->suppliers();
        QVERIFY(repo->addSupplier(supplier(QStringLiteral("Keep"))));
        QVERIFY(repo->addSupplier(supplier(QStringLiteral("Retire"))));
        const int id = idOf(repo, QStringLiteral("Retire"));

        if (throughUpdate) {
            // updateSupplier() writes every field, so the record is loaded first and only the flag
            // is changed; a fresh Supplier would overwrite the rest.
            Supplier s = repo->getSupplierById(id);
            s.isActive = false;
            QVERIFY(repo->updateSupplier(s));
        } else {
            QVERIFY(repo->deactivateSupplier(id));
        }

        QCOMPARE(names(repo->getAllSuppliers(false)), QStringList({"Keep"}));
        QCOMPARE(names(repo->getAllSuppliers(true)), QStringList({"Keep", "Retire"}));
        const Supplier still = repo->getSupplierById(id);
        QCOMPARE(still.id, id);
        QCOMPARE(still.isActive, false);
    }

    void updateWritesEveryFieldAndReactivates()
    {
        TestDatabase t;
        SupplierRepository* repo = t->suppliers();
        // Starts out inactive, so that setting isActive to true below is a real change.
        QVERIFY(repo->addSupplier(supplier(QStringLiteral("Old Name"), false)));
        Supplier s = repo->getSupplierById(idOf(repo, QStringLiteral("Old Name")));
        s.name = QStringLiteral("New Name");
        s.contactPerson = QStringLiteral("Otieno");
        s.phone = QString();
        s.email = QStringLiteral("new@example.test");
        s.address = QStringLiteral("Mombasa");
        s.isActive = true;
        QVERIFY(repo->updateSupplier(s));

        const Supplier read = repo->getSupplierById(s.id);
        QCOMPARE(read.name, QStringLiteral("New Name"));
        QCOMPARE(read.contactPerson, QStringLiteral("Otieno"));
        // The phone was cleared with a null string. isEmpty() accepts null and empty alike, so the
        // test doesn't depend on which of them comes back.
        QVERIFY(read.phone.isEmpty());
        QCOMPARE(read.email, QStringLiteral("new@example.test"));
        QCOMPARE(read.address, QStringLiteral("Mombasa"));
        QCOMPARE(read.isActive, true);
    }

    // An SQL UPDATE that matches no row is not an error, so both calls return true. Success
    // therefore doesn't prove that the supplier exists, and no record is created for the unknown
    // id.
    void writesOnUnknownIdSucceedWithoutChange()
    {
        TestDatabase t;
        SupplierRepository* repo = t->suppliers();
        QVERIFY(repo->addSupplier(supplier(QStringLiteral("Only"))));
        Supplier ghost = supplier(QStringLiteral("Ghost"));
        ghost.id = 999;
        QVERIFY(repo->updateSupplier(ghost));
        QVERIFY(repo->deactivateSupplier(999));
        QCOMPARE(names(repo->getAllSuppliers(true)), QStringList({"Only"}));
    }

    void failedWritesReportTheirOwnText_data()
    {
        // The number picks the call in the test body: 0 adds, 1 updates and anything else
        // deactivates, so a new operation needs a branch there too.
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("add") << 0 << QStringLiteral("Failed to add supplier: ");
        QTest::newRow("update") << 1 << QStringLiteral("Failed to update supplier: ");
        QTest::newRow("deactivate") << 2 << QStringLiteral("Failed to deactivate supplier: ");
    }

    void failedWritesReportTheirOwnText()
    {
        QFETCH(int, operation);
        QFETCH(QString, prefix);
        TestDatabase t;
        SupplierRepository* repo = t->suppliers();
        // Without the table each statement fails in the database itself, whatever the supplier's
        // data.
        QSqlQuery drop(t->connection());
        QVERIFY(drop.exec(QStringLiteral("DROP TABLE suppliers")));

        Supplier s = supplier(QStringLiteral("X"));
        s.id = 1;
        const bool ok = operation == 0 ? repo->addSupplier(s)
                      : operation == 1 ? repo->updateSupplier(s)
                                       : repo->deactivateSupplier(1);
        QVERIFY(!ok);
        QVERIFY2(repo->getLastError().startsWith(prefix), qPrintable(repo->getLastError()));
        // Longer than the prefix means that a reason follows it.
        QVERIFY(repo->getLastError().size() > prefix.size());
        // Failed reads look just like missing data: an empty list and a default record with id 0.
        QVERIFY(repo->getAllSuppliers(true).isEmpty());
        QCOMPARE(repo->getSupplierById(1).id, 0);
    }
};

QUORVANE_TEST_MAIN(TestSupplierRepository)
#include "tst_supplierrepository.moc"
