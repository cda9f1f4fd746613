#include "access/permissionsviewdialog.h"
#include "app/colorscheme.h"
#include "support/testenv.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

Q_DECLARE_METATYPE(UserRole)

class TestPermissionsViewDialog : public QObject
{
    Q_OBJECT
private slots:
    void listsWhatTheRoleHolds_data()
    {
        QTest::addColumn<UserRole>("role");
        QTest::addColumn<QStringList>("descriptions");
        QStringList all;
        for (int p = 0; p <= 21; ++p)
            all << RoleManager::getPermissionDescription(Permission(p));
        QTest::newRow("Admin") << UserRole::Admin << all;
        QTest::newRow("Cashier") << UserRole::Cashier
                                 << QStringList{QStringLiteral("Make Sales"), QStringLiteral("View Sales"),
                                                QStringLiteral("Apply Discounts"), QStringLiteral("View Inventory")};
        QTest::newRow("Accountant") << UserRole::Accountant
                                    << QStringList{QStringLiteral("View Sales"), QStringLiteral("View Inventory"),
                                                   QStringLiteral("View Reports"), QStringLiteral("View Analytics"),
                                                   QStringLiteral("Export Reports"),
                                                   QStringLiteral("View Finance (Expenses, Ledger, VAT)"),
                                                   QStringLiteral("View Payroll")};
    }

    void listsWhatTheRoleHolds()
    {
        QFETCH(UserRole, role);
        QFETCH(QStringList, descriptions);
        const QString roleText = RoleManager::roleToString(role);
        PermissionsViewDialog dialog(role);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Role Permissions - ") + roleText);
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.size(), QSize(550, 450));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("permTitle"))->text(),
                 QStringLiteral("Permissions for %1 Role").arg(roleText));

        auto* table = dialog.findChild<QTableWidget*>();
        QCOMPARE(table->columnCount(), 2);
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Permission"));
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Access"));
        QVERIFY(!table->verticalHeader()->isVisible());
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QStringList shown;
        for (int row = 0; row < table->rowCount(); ++row) {
            shown << table->item(row, 0)->text();
            const QTableWidgetItem* access = table->item(row, 1);
            QCOMPARE(access->text(), QStringLiteral("Granted"));
            QVERIFY(access->font().bold());
            QCOMPARE(access->textAlignment(), int(Qt::AlignCenter));
            QCOMPARE(access->foreground().color(), QColor(ThemeManager::instance()->scheme().success));
        }
        QCOMPARE(shown, descriptions);

        const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->text(), QStringLiteral("Close"));
    }
};

QUORVANE_TEST_MAIN(TestPermissionsViewDialog)
#include "tst_permissionsviewdialog.moc"
