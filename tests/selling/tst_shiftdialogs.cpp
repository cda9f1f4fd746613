#include "selling/shiftdialogs.h"

#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "support/testenv.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

ShiftRecord openShift(double discounts)
{
    ShiftRecord shift;
    shift.shiftId = 3;
    shift.cashierName = QStringLiteral("Amina");
    shift.openingFloat = 2000;
    shift.totalSales = 1730.5;
    shift.cashSales = 1730.5;
    shift.totalDiscounts = discounts;
    shift.transactionCount = 2;
    shift.openedAt = QDateTime(QDate(2026, 3, 1), QTime(14, 5));
    shift.isOpen = true;
    return shift;
}

// "Label: value" for each summary row, in order.
QStringList summaryRows(const CloseShiftDialog& dialog)
{
    auto* form = qobject_cast<QFormLayout*>(dialog.findChild<QGroupBox*>("summary")->layout());
    QStringList rows;
    for (int r = 0; r < form->rowCount(); ++r) {
        auto* label = qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::LabelRole)->widget());
        auto* value = qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::FieldRole)->widget());
        rows << label->text() + " " + value->text();
    }
    return rows;
}

void useFormat(int decimals, const QString& numberFormat)
{
    BusinessSettings settings;
    settings.currencyDecimals = decimals;
    settings.numberFormat = numberFormat;
    applyMoneyFormat(settings);
}

} // namespace

class TestShiftDialogs : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { useFormat(2, QStringLiteral("plain")); }

    void openForm_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("floatText");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("openingFloat");
        QTest::newRow("name and float") << "  Amina Njeri " << "2000.5" << "Amina Njeri" << 2000.5;
        QTest::newRow("only spaces, no float") << "   " << "" << "" << 0.0;
        QTest::newRow("a busy drawer's float") << "Amina" << "130000" << "Amina" << 130000.0;
    }
    void openForm()
    {
        QFETCH(QString, typed);
        QFETCH(QString, floatText);
        QFETCH(QString, name);
        QFETCH(double, openingFloat);
        OpenShiftDialog dialog;
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Open Shift"));
        QTest::keyClicks(dialog.findChild<QLineEdit*>("cashierName"), typed);
        auto* amount = dialog.findChild<QDoubleSpinBox*>("openingFloat");
        amount->selectAll();
        QTest::keyClicks(amount, floatText);
        QTest::mouseClick(dialog.findChild<QPushButton*>("primaryButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.cashierName(), name);
        QCOMPARE(dialog.openingFloat(), openingFloat);
    }

    void summary_data()
    {
        QTest::addColumn<double>("discounts");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("no discounts")
            << 0.0
            << QStringList{"Opened At: 02:05 PM", "Transactions: 2", "Total Sales: KSh 1,730.50",
                           "Opening Float: KSh 2,000.00", "Expected Cash: KSh 3,730.50"};
        QTest::newRow("a cent of discount")
            << 0.01
            << QStringList{"Opened At: 02:05 PM", "Transactions: 2", "Total Sales: KSh 1,730.50",
                           "Discounts Given: -KSh 0.01", "Opening Float: KSh 2,000.00", "Expected Cash: KSh 3,730.50"};
    }
    void summary()
    {
        QFETCH(double, discounts);
        QFETCH(QStringList, rows);
        useFormat(2, QStringLiteral("us"));
        CloseShiftDialog dialog(openShift(discounts), QStringLiteral("KSh"));
        QCOMPARE(summaryRows(dialog), rows);
        QCOMPARE(dialog.findChild<QGroupBox*>("summary")->title(), QStringLiteral("Shift Summary — Amina"));
    }

    void wholeUnitsAtZeroDecimals()
    {
        useFormat(0, QStringLiteral("us"));
        CloseShiftDialog dialog(openShift(0), QStringLiteral("KSh"));
        QCOMPARE(summaryRows(dialog).last(), QStringLiteral("Expected Cash: KSh 3,731"));
        QCOMPARE(dialog.findChild<QDoubleSpinBox*>("closingFloat")->decimals(), 0);
    }

    void closeForm()
    {
        CloseShiftDialog dialog(openShift(0), QStringLiteral("KSh"));
        dialog.show();
        QCOMPARE(dialog.findChild<QDoubleSpinBox*>("closingFloat")->value(), 0.0);
        auto* counted = dialog.findChild<QDoubleSpinBox*>("closingFloat");
        counted->selectAll();
        QTest::keyClicks(counted, "3700");
        QTest::keyClicks(dialog.findChild<QPlainTextEdit*>("notes"), "  short by 30.50 ");
        auto* close = dialog.findChild<QPushButton*>("primaryButton");
        QCOMPARE(close->property("kind").toString(), QStringLiteral("danger"));
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.closingFloat(), 3700.0);
        QCOMPARE(dialog.notes(), QStringLiteral("short by 30.50"));
    }

    void cancelRejects()
    {
        OpenShiftDialog dialog;
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
};

QUORVANE_TEST_MAIN(TestShiftDialogs)
#include "tst_shiftdialogs.moc"
