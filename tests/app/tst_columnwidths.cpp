/*
 * Checks how balancedColumnWidths spreads a view's width over columns with given natural widths.
 * QtTest calls widths() once for each row of widths_data(), which holds the natural widths, the
 * available width and the expected result. Besides the exact numbers, a row with width to spare
 * must add up to the available width, so no pixel is lost to rounding.
 */
#include "app/columnwidths.h"

#include "support/testenv.h"

#include <numeric>

class TestColumnWidths : public QObject {
    Q_OBJECT
private slots:
    void widths_data();
    void widths();
};

void TestColumnWidths::widths_data()
{
    QTest::addColumn<QList<int>>("natural");
    QTest::addColumn<int>("available");
    QTest::addColumn<QList<int>>("expected");

    // The expected values fit half the spare width shared equally and half by natural width,
    // rounded down, with leftover pixels going to the widest first: 200 spare gives 100+33+50 =
    // 183 and twice 50+33+25 = 108, and the one pixel left makes 184.
    QTest::newRow("one wide, two narrow") << QList<int>{100, 50, 50} << 400 << QList<int>{184, 108, 108};
    QTest::newRow("equal widths, remainder left first") << QList<int>{60, 60, 60} << 200 << QList<int>{67, 67, 66};
    QTest::newRow("remainder to the widest, ties in order") << QList<int>{80, 120, 120, 60} << 383
                                                            << QList<int>{81, 121, 121, 60};
    QTest::newRow("much spare width") << QList<int>{72, 160, 90} << 1000 << QList<int>{260, 442, 298};
    QTest::newRow("content wider than the view") << QList<int>{72, 160, 90} << 300 << QList<int>{72, 160, 90};
    QTest::newRow("content exactly as wide") << QList<int>{72, 160, 90} << 322 << QList<int>{72, 160, 90};
    QTest::newRow("single column takes all") << QList<int>{60} << 500 << QList<int>{500};
    QTest::newRow("no columns") << QList<int>{} << 500 << QList<int>{};
    QTest::newRow("zero content") << QList<int>{0, 0} << 500 << QList<int>{0, 0};
    QTest::newRow("one pixel spare") << QList<int>{60, 60} << 121 << QList<int>{61, 60};
    // The spare width times 62 no longer fits a 32-bit int.
    QTest::newRow("huge view stays exact") << QList<int>{60, 61, 62} << 2000000000
                                           << QList<int>{661202185, 666666666, 672131149};
}

void TestColumnWidths::widths()
{
    QFETCH(QList<int>, natural);
    QFETCH(int, available);
    QFETCH(QList<int>, expected);

    const QList<int> widths = balancedColumnWidths(natural, available);
    QCOMPARE(widths, expected);
    const qint64 naturalSum = std::accumulate(natural.begin(), natural.end(), qint64(0));
    // Zero content stays zero and content that is too wide keeps its widths, so neither has to
    // fill the view.
    if (!natural.isEmpty() && naturalSum > 0 && available > naturalSum)
        QCOMPARE(std::accumulate(widths.begin(), widths.end(), qint64(0)), qint64(available));
}

QUORVANE_TEST_MAIN(TestColumnWidths)
#include "tst_columnwidths.moc"
