/*
 * Checks how a helper attached to a table view shares the viewport's width among the visible
 * columns. The fixture builds a view over a small model, attaches the helper and resizes the view.
 * The tests then change the view, the model or the header and compare the section widths with the
 * viewport. Rebalancing runs from the event loop, so results are polled with QTRY macros or read
 * after processEvents. A press, a section resize and a release together count as a drag by the
 * user and end the balancing.
 */
#include "app/balancedcolumns.h"

#include "support/testenv.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>

#include <numeric>

namespace {

// The model starts with no rows and takes ownership of the items through appendRow. The parent
// deletes the model. Header labels count up from 'A', so column 2 reads "C".
QStandardItemModel* makeModel(QObject* parent, const QList<QStringList>& rows, int columns)
{
    auto* model = new QStandardItemModel(0, columns, parent);
    for (int c = 0; c < columns; ++c)
        model->setHeaderData(c, Qt::Horizontal, QString(QChar(u'A' + c)));
    for (const QStringList& row : rows) {
        QList<QStandardItem*> items;
        for (const QString& text : row)
            items << new QStandardItem(text);
        model->appendRow(items);
    }
    return model;
}

int sectionSum(QTableView& view)
{
    int sum = 0;
    for (int c = 0; c < view.horizontalHeader()->count(); ++c) {
        if (!view.isColumnHidden(c))
            sum += view.horizontalHeader()->sectionSize(c);
    }
    return sum;
}

// A table of three short columns inside a view wider than its content.
struct Fixture {
    // The model is a child of the view even while it is not set on it, so the view's destruction
    // frees it in both constructor modes.
    QTableView view;
    QStandardItemModel* model;

    explicit Fixture(bool attachModelFirst = true, int minimumWidth = 60)
    {
        model = makeModel(&view, {{"Bread", "12", "x"}, {"Sugar 2kg bag", "3", "y"}}, 3);
        if (attachModelFirst)
            view.setModel(model);
        BalancedColumns::attach(&view, minimumWidth);
        view.resize(640, 300);
    }

    bool show()
    {
        view.show();
        return QTest::qWaitForWindowExposed(&view);
    }

    // The match is exact to the pixel: a rounding remainder left over from sharing out the width
    // would fail it.
    bool balanced() { return sectionSum(view) == view.viewport()->width(); }

    // The width is set by code between a real press and release, so it is exact and does not
    // depend on where the divider lies. The press at (5, 5) only supplies the button state.
    void dragDivider(int column, int width)
    {
        QWidget* headerViewport = view.horizontalHeader()->viewport();
        QTest::mousePress(headerViewport, Qt::LeftButton, {}, QPoint(5, 5));
        view.horizontalHeader()->resizeSection(column, width);
        QTest::mouseRelease(headerViewport, Qt::LeftButton, {}, QPoint(5, 5));
    }
};

} // namespace

class TestBalancedColumns : public QObject {
    Q_OBJECT
private slots:
    void attachSetsUpTheHeader();
    void attachNullDoesNothing();
    void attachTwiceKeepsTheFirst();
    void fillsTheViewAndFollowsResizes();
    void narrowColumnsGetTheMinimum();
    void followsModelChanges();
    void hiddenColumnsAreSkipped();
    void allHiddenOrNoColumns();
    void changesInOneTurnCostOneRebalance();
    void userDragStopsBalancing_data();
    void userDragStopsBalancing();
    void clickWithoutResizeKeepsBalancing();
    void ownRebalanceWithButtonDownKeepsBalancing();
    void viewWithoutModelAtAttach();
};

void TestBalancedColumns::attachSetsUpTheHeader()
{
    QTableView view;
    // Switched on first, so that the check below proves attach turned it off.
    view.horizontalHeader()->setStretchLastSection(true);
    view.setModel(makeModel(&view, {{"a", "b"}}, 2));
    BalancedColumns::attach(&view, 60);
    QVERIFY(!view.horizontalHeader()->stretchLastSection());
    for (int c = 0; c < 2; ++c)
        QCOMPARE(view.horizontalHeader()->sectionResizeMode(c), QHeaderView::Interactive);
    // The helper is a direct child of the view, which is how the tests count attachments.
    QCOMPARE(view.findChildren<BalancedColumns*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

// There is nothing to compare; the test passes if the call returns.
void TestBalancedColumns::attachNullDoesNothing()
{
    BalancedColumns::attach(nullptr, 60);
}

// The third column holds single letters, so its width is the minimum in force: 60 from the first
// attach, 300 if the second had replaced it.
void TestBalancedColumns::attachTwiceKeepsTheFirst()
{
    Fixture f(true, 60);
    BalancedColumns::attach(&f.view, 300);
    QCOMPARE(f.view.findChildren<BalancedColumns*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    // Narrow the view below the content so the natural widths show.
    f.view.resize(100, 300);
    QVERIFY(f.show());
    QTRY_COMPARE(f.view.horizontalHeader()->sectionSize(2), 60);
}

void TestBalancedColumns::fillsTheViewAndFollowsResizes()
{
    Fixture f;
    QVERIFY(f.show());
    QTRY_VERIFY(f.balanced());
    // The wide text column gets the largest share.
    QVERIFY(f.view.horizontalHeader()->sectionSize(0) > f.view.horizontalHeader()->sectionSize(1));

    f.view.resize(900, 300);
    QTRY_VERIFY(f.balanced());
    // Rules out that the balance above was met at the old width.
    QCOMPARE(f.view.viewport()->width() > 800, true);
}

void TestBalancedColumns::narrowColumnsGetTheMinimum()
{
    Fixture f;
    // Three columns of at least 60 need 180 px, far more than this view offers, so no spare width
    // hides the minimum.
    f.view.resize(60, 300);
    QVERIFY(f.show());
    QTRY_COMPARE(f.view.horizontalHeader()->sectionSize(2), 60);
    QCOMPARE(f.view.horizontalHeader()->sectionSize(1), 60);
    QVERIFY(f.view.horizontalHeader()->sectionSize(0) > 60);
}

void TestBalancedColumns::followsModelChanges()
{
    Fixture f;
    QVERIFY(f.show());
    QTRY_VERIFY(f.balanced());
    // Column 2 starts with one-letter texts, so the long text appended next has to widen it.
    const int before = f.view.horizontalHeader()->sectionSize(2);

    f.model->appendRow({new QStandardItem("x"), new QStandardItem("1"),
                        new QStandardItem("a much longer text in the last column")});
    QTRY_VERIFY(f.view.horizontalHeader()->sectionSize(2) > before);
    QVERIFY(f.balanced());

    // Three items match the three rows present by now: two from the fixture and the one appended
    // above.
    f.model->insertColumn(3, {new QStandardItem("d"), new QStandardItem("e"), new QStandardItem("f")});
    QTRY_VERIFY(f.balanced());
}

void TestBalancedColumns::hiddenColumnsAreSkipped()
{
    Fixture f;
    f.view.setColumnHidden(1, true);
    QVERIFY(f.show());
    QTRY_VERIFY(f.balanced());
    // Adds up the two visible columns directly, without relying on the hidden-column check in
    // sectionSum.
    QCOMPARE(f.view.horizontalHeader()->sectionSize(0) + f.view.horizontalHeader()->sectionSize(2),
             f.view.viewport()->width());
}

void TestBalancedColumns::allHiddenOrNoColumns()
{
    Fixture hidden;
    for (int c = 0; c < 3; ++c)
        hidden.view.setColumnHidden(c, true);
    QVERIFY(hidden.show());
    // Created after the view is shown, so it counts just what the resize below causes.
    QSignalSpy resized(hidden.view.horizontalHeader(), &QHeaderView::sectionResized);
    hidden.view.resize(700, 300);
    // The second pass gives a rebalance queued during the first one a chance to run before the
    // count is read.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(resized.count(), 0);

    QTableView empty;
    empty.setModel(new QStandardItemModel(3, 0, &empty));
    BalancedColumns::attach(&empty, 60);
    empty.show();
    QVERIFY(QTest::qWaitForWindowExposed(&empty));
    QCoreApplication::processEvents();
    QCOMPARE(empty.horizontalHeader()->count(), 0);
}

void TestBalancedColumns::changesInOneTurnCostOneRebalance()
{
    Fixture f;
    QVERIFY(f.show());
    QTRY_VERIFY(f.balanced());
    // Drains what is still queued, so that the baseline count holds a single rebalance.
    QCoreApplication::processEvents();

    // Each rebalance first shrinks every column to its content and then
    // widens it again, so its cost shows in the header's resize signals.
    QSignalSpy resized(f.view.horizontalHeader(), &QHeaderView::sectionResized);
    const QModelIndex cell = f.model->index(0, 0);
    emit f.model->dataChanged(cell, cell);
    QCoreApplication::processEvents();
    const int one = resized.count();
    // Without this, a helper that ignores dataChanged would pass the final comparison with 0 equal
    // to 0.
    QVERIFY(one > 0);

    resized.clear();
    for (int i = 0; i < 10; ++i)
        emit f.model->dataChanged(cell, cell);
    QCOMPARE(resized.count(), 0); // nothing runs inside the call stack
    QCoreApplication::processEvents();
    // Ten separate rebalances would give ten times the baseline; an equal count shows they were
    // merged into one.
    QCOMPARE(resized.count(), one);
}

void TestBalancedColumns::userDragStopsBalancing_data()
{
    QTest::addColumn<bool>("withQueuedRebalance");
    QTest::newRow("idle") << false;
    QTest::newRow("rebalance already queued") << true;
}

void TestBalancedColumns::userDragStopsBalancing()
{
    QFETCH(bool, withQueuedRebalance);
    Fixture f;
    QVERIFY(f.show());
    QTRY_VERIFY(f.balanced());

    // No events are processed before the drag, so the rebalance is still pending when the user
    // takes over. It must not overwrite the 333 px afterwards.
    if (withQueuedRebalance)
        f.model->appendRow({new QStandardItem("queued"), new QStandardItem("9"), new QStandardItem("z")});
    f.dragDivider(0, 333);
    QCoreApplication::processEvents();
    QCOMPARE(f.view.horizontalHeader()->sectionSize(0), 333);

    // Tries both triggers, a view resize and a model change, after the drag.
    f.view.resize(800, 300);
    f.model->appendRow({new QStandardItem("later"), new QStandardItem("1"), new QStandardItem("q")});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(f.view.horizontalHeader()->sectionSize(0), 333);
    QVERIFY(!f.balanced());
}

void TestBalancedColumns::clickWithoutResizeKeepsBalancing()
{
    Fixture f;
    QVERIFY(f.show());
    QTRY_VERIFY(f.balanced());
    // A press and release with no section resize between them must not count as a drag.
    QTest::mouseClick(f.view.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    f.view.resize(820, 300);
    // The width is part of the condition because the balance alone could hold at the old size.
    QTRY_VERIFY(f.view.viewport()->width() > 780 && f.balanced());
}

void TestBalancedColumns::ownRebalanceWithButtonDownKeepsBalancing()
{
    Fixture f;
    QVERIFY(f.show());
    QTRY_VERIFY(f.balanced());
    QWidget* headerViewport = f.view.horizontalHeader()->viewport();
    // The button stays down while the helper resizes the sections itself. Those resizes must not
    // be mistaken for the user's drag.
    QTest::mousePress(headerViewport, Qt::LeftButton, {}, QPoint(5, 5));
    f.view.resize(760, 300);
    QTRY_VERIFY(f.view.viewport()->width() > 720 && f.balanced());
    QTest::mouseRelease(headerViewport, Qt::LeftButton, {}, QPoint(5, 5));

    // Balancing must also go on after the release.
    f.view.resize(560, 300);
    QTRY_VERIFY(f.view.viewport()->width() < 560 && f.balanced());
}

void TestBalancedColumns::viewWithoutModelAtAttach()
{
    Fixture f(false);
    QVERIFY(f.show());
    QCoreApplication::processEvents();
    f.view.setModel(f.model);
    // Setting the model may resize the viewport (the header appears); let
    // that rebalance pass, then put a column off balance from code.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // 40 lies below the fixture's minimum of 60, so a rebalance would visibly change it.
    f.view.horizontalHeader()->resizeSection(0, 40);
    f.model->appendRow({new QStandardItem("row"), new QStandardItem("2"), new QStandardItem("w")});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Model changes alone do not reach the balancer.
    QCOMPARE(f.view.horizontalHeader()->sectionSize(0), 40);

    // A view resize still reaches the helper, which then balances the model that was set late.
    f.view.resize(700, 300);
    QTRY_VERIFY(f.balanced());
}

// The Q_OBJECT class is defined in a .cpp, so its moc output is included after it.
QUORVANE_TEST_MAIN(TestBalancedColumns)
#include "tst_balancedcolumns.moc"
