/*
 * Tests the status bar panel through its public accessors, signals and the widgets it puts into a
 * real QStatusBar. Most cases build a Fixture, which pairs a QMainWindow with a fresh panel, then
 * drive the panel and read back label texts, the "kind" property and signal counts. Cases that
 * check visibility must show the window first, because a widget inside an unshown window reports
 * isVisible() as false. The shift and user cases also create a TestDatabase before touching the
 * default SQL connection, and the user case goes through the shared UserManager singleton.
 */
#include "app/statusbarpanel.h"

#include "access/passwordhasher.h"
#include "access/usermanager.h"
#include "selling/shiftmanager.h"

#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

namespace {

// A window whose status bar the panel fills, wide enough for every item.
struct Fixture
{
    QMainWindow window;
    StatusBarPanel* panel = nullptr;

    explicit Fixture(ShiftManager* shifts = nullptr)
    {
        panel = new StatusBarPanel(window.statusBar(), shifts, window.statusBar());
        window.resize(1366, 768);
    }

    // Matches the whole text exactly and returns the first hit at any depth below the status bar,
    // or null when no button has that text, so callers check the result before using it.
    QPushButton* button(const QString& text) const
    {
        for (QPushButton* b : window.statusBar()->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
};

// What a shown status bar reads from left to right: label texts, button
// texts and "|" for the divider line.
QStringList visibleItems(QStatusBar* bar)
{
    // Only direct children count, so widgets nested inside an item are not listed as items of
    // their own.
    QList<QWidget*> widgets;
    for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible() && (qobject_cast<QLabel*>(w) || qobject_cast<QPushButton*>(w) || qobject_cast<QFrame*>(w)))
            widgets << w;
    // Child order follows creation and parenting, not the screen, so the x position decides what
    // reads as left to right.
    std::sort(widgets.begin(), widgets.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    QStringList out;
    for (QWidget* w : widgets) {
        // QLabel derives from QFrame, so the label test has to come first; otherwise every label
        // would be reported as a divider. What is neither label nor button is a bare frame and
        // becomes "<divider>".
        if (auto* l = qobject_cast<QLabel*>(w))
            out << l->text();
        else if (auto* b = qobject_cast<QPushButton*>(w))
            out << b->text();
        else
            out << QStringLiteral("<divider>");
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in declaration order and calls a slot once per row of the
// matching _data slot.
class TestStatusBarPanel : public QObject
{
    Q_OBJECT

private slots:
    void itemsInOrder();
    void clockFormatAndTick();
    void shiftLabelFollowsTheShift();
    void userLabel();
    void etimsChip_data();
    void etimsChip();
    void shortcutButtonsAsk_data();
    void shortcutButtonsAsk();
    void statusMessageShowsOutsideTextAsPlainText();
};

void TestStatusBarPanel::itemsInOrder()
{
    Fixture f;
    f.panel->addCurrentUserLabel();
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));

    // The size check comes before at(2), since a failed QCOMPARE leaves the function and so
    // prevents an out-of-range index.
    QStringList items = visibleItems(f.window.statusBar());
    QCOMPARE(items.size(), 9);
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                .match(items.at(2)).hasMatch());
    // The clock text differs on each run, so once its shape is verified it is replaced by a fixed
    // word and the whole list can be compared.
    items[2] = QStringLiteral("<clock>");
    // No terminal line: no separator standing next to the divider.
    QCOMPARE(items, QStringList({"Ready", " | ", "<clock>", "No shift open", "<divider>", "Inventory", "Sales",
                                 "Analytics", "Not logged in"}));
    f.panel->terminalLabel()->setText(QStringLiteral("Terminal: Front"));
    f.panel->terminalLabel()->show();
    // Showing a widget moves its neighbours only when the layout runs in the event loop, hence the
    // retrying compare. mid(3, 4) takes indexes 3 to 6, from the shift label up to the divider:
    // the terminal text brings one extra " | " with it.
    QTRY_COMPARE(visibleItems(f.window.statusBar()).mid(3, 4),
                 QStringList({"No shift open", " | ", "Terminal: Front", "<divider>"}));
    f.panel->terminalLabel()->hide();
    QTRY_COMPARE(visibleItems(f.window.statusBar()).size(), 9);

    QVERIFY(!f.panel->terminalLabel()->isVisible());
    QVERIFY(!f.panel->etimsChip()->isVisible());
    QCOMPARE(f.panel->etimsChip()->property("kind").toString(), QStringLiteral("warning"));
    QCOMPARE(f.panel->etimsChip()->toolTip(),
             QStringLiteral("KRA eTIMS: invoices waiting to be filed, or needing attention. Click to open the queue."));
    QCOMPARE(f.panel->currentUserLabel()->objectName(), QStringLiteral("currentUserLabel"));

    // A second call refills the label instead of adding another.
    f.panel->addCurrentUserLabel();
    QCOMPARE(f.window.statusBar()->findChildren<QLabel*>(QStringLiteral("currentUserLabel")).size(), 1);
}

void TestStatusBarPanel::clockFormatAndTick()
{
    // Single-digit month, day, minute and second are zero-padded, and 14 shows the 24-hour form;
    // the second sample pins midnight as 00, not 24 or 12.
    QCOMPARE(StatusBarPanel::clockText(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))),
             QStringLiteral("2026-03-05 14:07:09"));
    QCOMPARE(StatusBarPanel::clockText(QDateTime(QDate(2026, 12, 31), QTime(0, 0, 0))),
             QStringLiteral("2026-12-31 00:00:00"));

    Fixture f;
    QVERIFY(f.panel->clockTimer()->isActive());
    QCOMPARE(f.panel->clockTimer()->interval(), 1000);
    // Clearing the label first means that any text seen afterwards was written by a timer tick.
    // Three seconds leave room for a late 1000 ms tick.
    f.panel->clockLabel()->clear();
    QTRY_VERIFY_WITH_TIMEOUT(!f.panel->clockLabel()->text().isEmpty(), 3000);
    const QDateTime shown =
        QDateTime::fromString(f.panel->clockLabel()->text(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QVERIFY(shown.isValid());
    // The label can be almost a tick old and drops the milliseconds, so a difference of up to two
    // seconds is accepted.
    QVERIFY(qAbs(shown.secsTo(QDateTime::currentDateTime())) <= 2);
}

void TestStatusBarPanel::shiftLabelFollowsTheShift()
{
    {
        // The panel also accepts no shift manager at all and then reads the same as with no shift
        // open.
        Fixture f(nullptr);
        QCOMPARE(f.panel->shiftLabel()->text(), QStringLiteral("No shift open"));
    }

    TestDatabase t;
    QSqlDatabase db = QSqlDatabase::database();
    ShiftManager shifts(db);
    // Declared after the manager it points to, so the fixture is destroyed first.
    Fixture f(&shifts);
    QCOMPARE(f.panel->shiftLabel()->text(), QStringLiteral("No shift open"));

    QVERIFY(shifts.openShift(QStringLiteral("Wanjiku"), 500.0));
    // The label is refreshed by an explicit call after each change of shift.
    f.panel->updateShiftLabel();
    QCOMPARE(f.panel->shiftLabel()->text(), QStringLiteral("Shift open: Wanjiku"));

    QVERIFY(shifts.closeShift(500.0, QString()));
    f.panel->updateShiftLabel();
    QCOMPARE(f.panel->shiftLabel()->text(), QStringLiteral("No shift open"));
}

void TestStatusBarPanel::userLabel()
{
    TestDatabase t;
    QSqlQuery q;
    q.prepare(QStringLiteral("INSERT INTO users (username, password_hash, full_name, email, role, is_active, "
                             "created_by) VALUES ('mgr', ?, 'Otieno Baraka', '', 'Manager', 1, 'test')"));
    // Login checks the password against a stored hash, so the row gets the hash and not the plain
    // text.
    q.addBindValue(PasswordHasher::hash(QStringLiteral("Manager-pass1")));
    QVERIFY(q.exec());

    Fixture f;
    f.panel->addCurrentUserLabel();
    QCOMPARE(f.panel->currentUserLabel()->text(), QStringLiteral("Not logged in"));

    QVERIFY(UserManager::instance()->login(QStringLiteral("mgr"), QStringLiteral("Manager-pass1")));
    f.panel->showCurrentUserInfo();
    QCOMPARE(f.panel->currentUserLabel()->text(), QStringLiteral("Otieno Baraka (Manager)"));
    // The singleton outlives this test; logging out lets later tests start with nobody signed in.
    UserManager::instance()->logout();
}

void TestStatusBarPanel::etimsChip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("attention");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("kind");
    // Empty text hides the chip and leaves "kind" at its initial "warning". With text, attention
    // alone picks between "info" and "danger".
    QTest::newRow("nothing to report") << QString() << false << false << "warning";
    QTest::newRow("waiting") << "eTIMS: 3 waiting" << false << true << "info";
    QTest::newRow("rejected") << "eTIMS: 1 need attention" << true << true << "danger";
    QTest::newRow("key refused") << "eTIMS: API key refused" << true << true << "danger";
}

void TestStatusBarPanel::etimsChip()
{
    QFETCH(QString, text);
    QFETCH(bool, attention);
    QFETCH(bool, shown);
    QFETCH(QString, kind);
    Fixture f;
    f.window.show();
    QPushButton* chip = f.panel->etimsChip();
    f.panel->showEtimsChip(text, attention);
    QCOMPARE(chip->isVisible(), shown);
    QCOMPARE(chip->property("kind").toString(), kind);
    if (shown)
        QCOMPARE(chip->text(), text);

    // A chip that reported attention turns back to info, and hides once
    // there is nothing left.
    f.panel->showEtimsChip(QStringLiteral("eTIMS: 2 waiting"), false);
    QCOMPARE(chip->property("kind").toString(), QStringLiteral("info"));
    f.panel->showEtimsChip(QString(), false);
    QVERIFY(!chip->isVisible());

    QSignalSpy clicks(f.panel, &StatusBarPanel::etimsChipClicked);
    // click() works on a hidden button as long as it is enabled, so the signal can be tested after
    // the chip has gone.
    chip->click();
    QCOMPARE(clicks.count(), 1);
}

void TestStatusBarPanel::shortcutButtonsAsk_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind");
    // Position of the expected signal in the list of three counts that the test compares: 0
    // inventory, 1 sales, 2 analytics.
    QTest::addColumn<int>("which");
    QTest::newRow("inventory") << "Inventory" << "info" << 0;
    QTest::newRow("sales") << "Sales" << "info" << 1;
    QTest::newRow("analytics") << "Analytics" << "primary" << 2;
}

void TestStatusBarPanel::shortcutButtonsAsk()
{
    QFETCH(QString, text);
    QFETCH(QString, kind);
    QFETCH(int, which);
    Fixture f;
    QSignalSpy inventory(f.panel, &StatusBarPanel::inventoryRequested);
    QSignalSpy sales(f.panel, &StatusBarPanel::salesHistoryRequested);
    QSignalSpy analytics(f.panel, &StatusBarPanel::analyticsRequested);
    QPushButton* b = f.button(text);
    QVERIFY(b);
    QCOMPARE(b->property("kind").toString(), kind);
    QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
    b->click();
    // The comparisons turn into 0 or 1, so which = 1 expects {0, 1, 0}. This also proves that the
    // other two signals stayed silent.
    QCOMPARE(QList<int>({int(inventory.count()), int(sales.count()), int(analytics.count())}),
             QList<int>({which == 0, which == 1, which == 2}));
}

void TestStatusBarPanel::statusMessageShowsOutsideTextAsPlainText()
{
    Fixture f;
    QLabel* status = f.panel->statusLabel();
    f.panel->setStatusMessage(QStringLiteral("Unknown barcode: <img src=x>"));
    // QLabel::text() returns the string as it was set in either text format, so this shows only
    // that nothing was stripped or escaped; the width check below shows how it is drawn.
    QCOMPARE(status->text(), QStringLiteral("Unknown barcode: <img src=x>"));
    f.panel->setStatusMessage(QStringLiteral("<b></b>"));
    const int markupWidth = status->sizeHint().width();
    // The empty message gives the baseline width to compare with.
    f.panel->setStatusMessage(QString());
    // Read as markup the tags would take no room at all.
    QVERIFY(markupWidth > status->sizeHint().width());
}

QUORVANE_TEST_MAIN(TestStatusBarPanel)
#include "tst_statusbarpanel.moc"
