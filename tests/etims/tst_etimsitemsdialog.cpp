/*
 * Drives the window where KRA codes and zero-rate kinds are set for products, against real
 * products and etims_item rows. Before each test init() makes three active products and one
 * inactive one, with different catalogue entries. The tests edit the table, use Fill blanks or
 * Save, and then read the catalogue to see what was stored. Rows are found by product name, so
 * their order does not matter; the columns are name, tax rate, class code and kind.
 */
#include "etims/etimsitemsdialog.h"
#include "etims/etimscatalog.h"
#include "support/messageboxwatcher.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>

class TestEtimsItemsDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    int rice = 0, salt = 0, beer = 0, old = 0;

    // The rate is in hundredths of a percent, so 1250 is 12.5%. A null QVariant is stored as NULL,
    // which puts the product on the shop's default rate. Returns -1 if the insert fails.
    static int addProduct(const QString& name, const QVariant& rateBp, bool active = true)
    {
        QSqlQuery q;
        q.prepare(QStringLiteral("INSERT INTO products (name, category, price, cost_price, stock_quantity, "
                                 "tax_rate_bp, is_active) VALUES (?, 'General', 100, 0, 5, ?, ?)"));
        q.addBindValue(name);
        q.addBindValue(rateBp);
        q.addBindValue(active ? 1 : 0);
        return q.exec() ? q.lastInsertId().toInt() : -1;
    }

    // Returns -1 for a product that is not listed, which is how a test sees that the inactive one
    // is left out.
    static int rowOf(EtimsItemsDialog& d, const QString& name)
    {
        for (int r = 0; r < d.table()->rowCount(); ++r)
            if (d.table()->item(r, 0)->text() == name)
                return r;
        return -1;
    }

    // The kind is a widget set into the cell, not a table item, so it has to be fetched with
    // cellWidget().
    static QComboBox* kindBox(EtimsItemsDialog& d, int row)
    {
        return qobject_cast<QComboBox*>(d.table()->cellWidget(row, 3));
    }

    // Finds a button by its exact caption, so a caption changed in the dialog must be changed in
    // these tests too.
    static QPushButton* button(QWidget& w, const QString& text)
    {
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

private slots:
    void init()
    {
        db = std::make_unique<TestDatabase>();
        QSqlQuery q;
        // The products made below use this category; OR IGNORE accepts a database that already has
        // it.
        QVERIFY(q.exec(QStringLiteral("INSERT OR IGNORE INTO categories (name) VALUES ('General')")));
        rice = addProduct(QStringLiteral("Rice"), QVariant());
        salt = addProduct(QStringLiteral("Salt"), 0);
        beer = addProduct(QStringLiteral("Beer"), 1250);
        old = addProduct(QStringLiteral("Old stock"), 1600, false);
        // Salt has a code and a kind, Beer a kind only, and Rice no entry. The inactive product
        // has a full entry, so a save that touched it would show.
        EtimsCatalog catalog(QSqlDatabase::database());
        QVERIFY(catalog.set(salt, QStringLiteral("10101501"), QStringLiteral("zero")));
        QVERIFY(catalog.set(beer, QString(), QStringLiteral("nonvat")));
        QVERIFY(catalog.set(old, QStringLiteral("12345678"), QStringLiteral("exempt")));
    }

    void cleanup() { db.reset(); }

    void showsActiveProducts()
    {
        EtimsItemsDialog d(QSqlDatabase::database(), QStringLiteral("99010000"), nullptr);
        QCOMPARE(d.windowTitle(), QStringLiteral("KRA codes for products"));
        QCOMPARE(d.table()->rowCount(), 3);
        QCOMPARE(rowOf(d, "Old stock"), -1);
        // The three forms of a rate: NULL names the shop default, 0 is a real rate of 0%, and 1250
        // keeps its half percent.
        QCOMPARE(d.table()->item(rowOf(d, "Rice"), 1)->text(), QStringLiteral("shop default"));
        QCOMPARE(d.table()->item(rowOf(d, "Salt"), 1)->text(), QStringLiteral("0%"));
        QCOMPARE(d.table()->item(rowOf(d, "Beer"), 1)->text(), QStringLiteral("12.5%"));
        QCOMPARE(d.table()->item(rowOf(d, "Salt"), 2)->text(), QStringLiteral("10101501"));
        QCOMPARE(kindBox(d, rowOf(d, "Salt"))->currentText(), QStringLiteral("Zero-rated (default)"));
        QCOMPARE(kindBox(d, rowOf(d, "Beer"))->currentText(), QStringLiteral("Not in VAT"));
        bool mentionsDefault = false;
        for (QLabel* l : d.findChildren<QLabel*>())
            mentionsDefault = mentionsDefault || l->text().contains(QStringLiteral("your default (99010000)"));
        QVERIFY(mentionsDefault);
        // A second window without a default code, to see that the hint says so and does not leave
        // empty brackets.
        EtimsItemsDialog unset(QSqlDatabase::database(), QString(), nullptr);
        bool notSet = false;
        for (QLabel* l : unset.findChildren<QLabel*>())
            notSet = notSet || l->text().contains(QStringLiteral("your default (not set)"));
        QVERIFY(notSet);
    }

    void fillBlanks()
    {
        EtimsItemsDialog d(QSqlDatabase::database(), QStringLiteral("99010000"), nullptr);
        // isVisible() at the end proves something only if the window was shown first.
        d.show();
        // Created before the first click, so that it is already watching when a message box opens.
        MessageBoxWatcher boxes;
        button(d, "Fill blanks")->click();
        QTRY_COMPARE(boxes.texts, QStringList{"A KRA classification code is 8 to 10 digits."});
        // A bad code is still not blank, so Fill blanks must leave it alone; only Rice is filled.
        d.table()->item(rowOf(d, "Beer"), 2)->setText(QStringLiteral("12ab"));
        d.fillEdit()->setText(QStringLiteral(" 99010000 "));
        button(d, "Fill blanks")->click();
        QCOMPARE(d.table()->item(rowOf(d, "Rice"), 2)->text(), QStringLiteral("99010000"));
        QCOMPARE(d.table()->item(rowOf(d, "Salt"), 2)->text(), QStringLiteral("10101501"));
        QCOMPARE(d.table()->item(rowOf(d, "Beer"), 2)->text(), QStringLiteral("12ab"));
        // Save stops on the bad cell and writes nothing.
        button(d, "Save")->click();
        QTRY_COMPARE(boxes.texts.size(), 2);
        QCOMPARE(boxes.titles.last(), QStringLiteral("Classification code"));
        QCOMPARE(boxes.texts.last(), QStringLiteral("\"12ab\" is not a KRA classification code (8 to 10 digits)."));
        QCOMPARE(d.table()->currentRow(), rowOf(d, "Beer"));
        QCOMPARE(d.table()->currentColumn(), 2);
        // Rice had a valid code in the table by now. That it is not stored shows that Save checks
        // the codes before it writes.
        QVERIFY(EtimsCatalog(QSqlDatabase::database()).get(rice).classCode.isEmpty());
        QVERIFY(d.isVisible());
    }

    void saveWritesEveryRow()
    {
        EtimsItemsDialog d(QSqlDatabase::database(), QStringLiteral("99010000"), nullptr);
        d.table()->item(rowOf(d, "Rice"), 2)->setText(QStringLiteral("  50102300 "));
        kindBox(d, rowOf(d, "Rice"))->setCurrentIndex(1); // Exempt
        d.table()->item(rowOf(d, "Beer"), 2)->setText(QString());
        kindBox(d, rowOf(d, "Beer"))->setCurrentIndex(0); // zero-rated, no code: entry removed
        // The spy must be connected before save(), or it would miss the signal.
        QSignalSpy accepted(&d, &QDialog::accepted);
        d.save();
        QCOMPARE(accepted.count(), 1);
        EtimsCatalog catalog(QSqlDatabase::database());
        QCOMPARE(catalog.get(rice).classCode, QStringLiteral("50102300"));
        QCOMPARE(catalog.get(rice).zeroKind, QStringLiteral("exempt"));
        QCOMPARE(catalog.get(salt).zeroKind, QString()); // "zero" is written back as empty
        QCOMPARE(catalog.get(salt).classCode, QStringLiteral("10101501"));
        QSqlQuery q;
        // Counts rows instead of calling get(), which gives empty fields both for a removed entry
        // and for a missing product.
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM etims_item WHERE product_id = %1").arg(beer)) && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QCOMPARE(catalog.get(old).zeroKind, QStringLiteral("exempt")); // inactive: untouched
    }

    void emptyCatalogueSavesAtOnce()
    {
        QSqlQuery q;
        // With no active product there is no row to check or write, and save() must still close
        // the window as accepted.
        QVERIFY(q.exec(QStringLiteral("UPDATE products SET is_active = 0")));
        EtimsItemsDialog d(QSqlDatabase::database(), QStringLiteral("99010000"), nullptr);
        QCOMPARE(d.table()->rowCount(), 0);
        QSignalSpy accepted(&d, &QDialog::accepted);
        d.save();
        QCOMPARE(accepted.count(), 1);
    }

    void databaseFailureKeepsTheWindow()
    {
        EtimsItemsDialog d(QSqlDatabase::database(), QStringLiteral("99010000"), nullptr);
        d.show();
        QSqlQuery q;
        // Dropped only after the dialog has been built from the table, so it is the save that
        // fails and not the loading.
        QVERIFY(q.exec(QStringLiteral("DROP TABLE etims_item")));
        MessageBoxWatcher boxes;
        d.save();
        QTRY_COMPARE(boxes.titles, QStringList{"Could not save"});
        // The window stays open after the failure, so what was typed is not lost.
        QVERIFY(d.isVisible());
    }
};

QUORVANE_TEST_MAIN(TestEtimsItemsDialog)
#include "tst_etimsitemsdialog.moc"
