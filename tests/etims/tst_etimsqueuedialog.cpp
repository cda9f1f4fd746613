/*
 * Opens the queue window on a filing service and checks what the user reads there and what the
 * buttons do to the queue. A test usually puts rows in the service's queue with enqueue,
 * enqueueRejected or apply, builds the dialog, selects rows by their stored id, clicks a button by
 * its label, and reads the result from the table, the summary, the recorded message boxes or the
 * queue itself. init gives each test a new fixture with the admin logged in and the server down,
 * and cleanup takes both away. Filing is off until a test calls fileOn, and a MessageBoxWatcher
 * has to exist before the click whose boxes it records.
 */
#include "etims/etimsqueuedialog.h"
#include "filingfixture.h"

#include "access/accountfixture.h"
#include "access/usermanager.h"
#include "data/database.h"
#include "data/workclaim.h"
#include "support/messageboxwatcher.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QSqlQuery>

class TestEtimsQueueDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<FilingFixture> f;

    // Matches the exact visible label and returns the first hit, so a renamed button gives nullptr
    // here instead of being found some other way. Labels used by the tests must therefore change
    // together with the dialog's.
    static QPushButton* button(QWidget& w, const QString& text)
    {
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    static QString cell(EtimsQueueDialog& d, int row, int column)
    {
        QTableWidgetItem* item = d.table()->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }

    // Finds rows by the queue id kept under Qt::UserRole in column 0, so tests do not depend on
    // the sort order. Select adds to the selection, which is why the old one is cleared first;
    // with two ids both rows end up selected.
    static void selectRowsOf(EtimsQueueDialog& d, const QList<int>& ids)
    {
        d.table()->clearSelection();
        for (int r = 0; r < d.table()->rowCount(); ++r)
            if (ids.contains(d.table()->item(r, 0)->data(Qt::UserRole).toInt()))
                d.table()->selectionModel()->select(d.table()->model()->index(r, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Builds an answer as the sender would hand it to the queue. Only a non-empty id fills in the
    // sale part, with receipt number 57, which rowsAndSummary later reads back from column 3.
    Digitax::Result result(Digitax::ResultKind kind, const QString& id = QString())
    {
        Digitax::Result r;
        r.kind = kind;
        r.message = QStringLiteral("from DigiTax");
        if (!id.isEmpty()) {
            r.sale.ok = true;
            r.sale.id = id;
            r.sale.receiptNumber = 57;
        }
        return r;
    }

private slots:
    void init()
    {
        f = std::make_unique<FilingFixture>(true);
        QVERIFY(UserManager::instance()->login(QStringLiteral("admin"), Database::startingAdminPassword()));
        f->server.down = true; // nothing leaves the till unless a test says so
    }

    void cleanup()
    {
        // Logs out while the fixture still exists, and leaves no user logged in for the next init.
        UserManager::instance()->logout();
        f.reset();
    }

    void statusWords_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("pending") << "pending" << "Waiting to send";
        QTest::newRow("waiting") << "waiting" << "Sent, waiting for KRA";
        QTest::newRow("accepted") << "accepted" << "Filed with KRA";
        QTest::newRow("rejected") << "rejected" << "Needs attention";
        QTest::newRow("needs_support") << "needs_support" << "Check with DigiTax";
        // A status without wording of its own comes back unchanged, so an unexpected value stays
        // visible in the table.
        QTest::newRow("other") << "odd" << "odd";
    }

    void statusWords()
    {
        QFETCH(QString, status);
        QTEST(EtimsQueueDialog::statusText(status), "text");
    }

    void emptyQueue()
    {
        EtimsQueueDialog d(f->service.get(), nullptr);
        QCOMPARE(d.windowTitle(), QStringLiteral("KRA eTIMS queue"));
        QVERIFY(!d.isModal());
        QCOMPARE(d.table()->rowCount(), 0);
        QCOMPARE(d.summary()->text(), QStringLiteral("0 waiting to be filed, 0 need attention, 0 filed with KRA.\n"
                                                     "KRA eTIMS is switched off."));
        QCOMPARE(d.summary()->textFormat(), Qt::PlainText);
        // Switched on while the window is already open: the second line of the summary must go
        // without the test refreshing the dialog.
        f->fileOn();
        QCOMPARE(d.summary()->text(), QStringLiteral("0 waiting to be filed, 0 need attention, 0 filed with KRA."));
    }

    void rowsAndSummary()
    {
        f->fileOn();
        EtimsQueue& q = f->service->queue();
        const int filed = q.enqueue(3, "sale", "QP-3", "{}", 0, f->now);
        // Sale 3 is filed first, then its credit note is queued and sale 4 is refused. That gives
        // one row for each of the three counts in the summary.
        q.apply(filed, result(Digitax::ResultKind::Accepted, "s3"), f->now);
        q.enqueue(3, "credit_note", "QP-CN-3", "{}", 3, f->now);
        const int refused = q.enqueueRejected(4, "sale", "QP-4", "<b>'Beer'</b> is taxed at 12.5%", 0, f->now);
        EtimsQueueDialog d(f->service.get(), nullptr);
        QCOMPARE(d.table()->rowCount(), 2); // the filed invoice is hidden
        // Rows are listed newest first: the refusal of sale 4 was queued last and is row 0, the
        // credit note is row 1, and the filed sale becomes row 2 once it is shown.
        QCOMPARE(cell(d, 0, 0), QStringLiteral("#4"));
        QCOMPARE(cell(d, 0, 2), QStringLiteral("Needs attention"));
        QCOMPARE(cell(d, 0, 4), QStringLiteral("<b>'Beer'</b> is taxed at 12.5%")); // plain text, as stored
        QCOMPARE(cell(d, 0, 5), QStringLiteral("2026-03-14 12:00")); // 09:00 UTC in Nairobi
        QCOMPARE(cell(d, 1, 0), QStringLiteral("#3"));
        QCOMPARE(cell(d, 1, 1), QStringLiteral("Refund (credit note)"));
        QCOMPARE(cell(d, 1, 3), QString());
        // The queue id is stored in column 3 as well as in column 0.
        QCOMPARE(d.table()->item(0, 3)->data(Qt::UserRole).toInt(), refused);
        // The count of filed invoices includes the row the table is hiding.
        QCOMPARE(d.summary()->text(), QStringLiteral("1 waiting to be filed, 1 need attention, 1 filed with KRA."));
        d.showFiled()->setChecked(true);
        QCOMPARE(d.table()->rowCount(), 3);
        QCOMPARE(cell(d, 2, 1), QStringLiteral("Sale"));
        QCOMPARE(cell(d, 2, 2), QStringLiteral("Filed with KRA"));
        QCOMPARE(cell(d, 2, 3), QStringLiteral("57"));
        // The window follows the service.
        q.enqueueRejected(9, "sale", "QP-9", "x", 0, f->now);
        // The row above went straight into the queue, past the service, so the signal is sent by
        // hand. The filed row is still shown, hence 4 rows and not 3.
        emit f->service->changed();
        QCOMPARE(d.table()->rowCount(), 4);
    }

    void showsTheNewest300()
    {
        f->fileOn();
        QSqlQuery q;
        // One transaction around the 320 inserts spares the test a commit for each row.
        QVERIFY(QSqlDatabase::database().transaction());
        for (int sale = 1; sale <= 320; ++sale)
            f->service->queue().enqueue(sale, "sale", QStringLiteral("QP-%1").arg(sale), "{}", 0, f->now);
        QVERIFY(QSqlDatabase::database().commit());
        EtimsQueueDialog d(f->service.get(), nullptr);
        // The table stops at 300 rows, here sales 320 down to 21, while the summary still counts
        // all 320 waiting rows.
        QCOMPARE(d.table()->rowCount(), 300);
        QCOMPARE(cell(d, 0, 0), QStringLiteral("#320"));
        QVERIFY(d.summary()->text().startsWith(QStringLiteral("320 waiting")));
    }

    void keyRefusedSummary()
    {
        f->fileOn();
        // init leaves the server down, and a 401 can only come from a server that answers.
        f->server.down = false;
        f->server.scriptPost("QP-1", {DigitaxServer::error(401)});
        f->service->queue().enqueue(1, "sale", "QP-1", R"({"trader_invoice_number":"QP-1"})", 0, f->now);
        QVERIFY(f->tickAndWait());
        QVERIFY(f->service->keyRefused());
        f->settings.country = QStringLiteral("GB"); // the refusal wins over the inactive reason
        EtimsQueueDialog d(f->service.get(), nullptr);
        QVERIFY(d.summary()->text().endsWith(QStringLiteral(
            "\nDigiTax refused the API key: nothing is being sent until it is corrected in Settings > Preferences > "
            "KRA eTIMS.")));
    }

    // The window open while the lock file becomes unusable and usable
    // again follows it: the reason, naming the file, then the counts alone.
    void unusableLockFileSummary()
    {
        f->fileOn();
        EtimsQueueDialog d(f->service.get(), nullptr);
        const QString lock = WorkClaim::lockPathFor(f->db.path(), QStringLiteral("filing-sender"));
        // A directory at the lock file's own path keeps it from being opened as a file.
        QVERIFY(QDir().mkpath(lock));
        f->service->queue().enqueue(1, "sale", "QP-1", R"({"trader_invoice_number":"QP-1"})", 0, f->now);
        QVERIFY(f->tickAndWait());
        QVERIFY2(d.summary()->text().startsWith(QStringLiteral("1 waiting to be filed")), qPrintable(d.summary()->text()));
        QVERIFY2(d.summary()->text().contains(QStringLiteral("Nothing is sent until the lock file ") + lock),
                 qPrintable(d.summary()->text()));
        // With the directory gone the next tick can use the lock again. The server is still down,
        // so the invoice stays counted as waiting and only the reason disappears.
        QVERIFY(QDir(lock).removeRecursively());
        QVERIFY(f->tickAndWait());
        QCOMPARE(d.summary()->text(), QStringLiteral("1 waiting to be filed, 0 need attention, 0 filed with KRA."));
    }

    void retrySelectedNeedsARefusedRow()
    {
        f->fileOn();
        EtimsQueue& q = f->service->queue();
        // A pending row is already on its way out, so selecting it counts as selecting nothing to
        // retry.
        const int pending = q.enqueue(1, "sale", "QP-1", "{}", 0, f->now);
        EtimsQueueDialog d(f->service.get(), nullptr);
        d.show();
        MessageBoxWatcher boxes;
        selectRowsOf(d, {pending});
        button(d, "Retry selected")->click();
        // Polls for the title, since the box may be recorded a little after click returns.
        QTRY_COMPARE(boxes.titles, QStringList{"Nothing to retry"});
        QCOMPARE(boxes.texts, QStringList{"Select a row that needs attention."});
    }

    void retrySelectedAsksBeforeResendingHeldInvoices_data()
    {
        // The button is carried through the data table as an int and cast back to StandardButton
        // when the watcher is made.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("retried");
        QTest::newRow("No") << int(QMessageBox::No) << false;
        QTest::newRow("Yes") << int(QMessageBox::Yes) << true;
    }

    void retrySelectedAsksBeforeResendingHeldInvoices()
    {
        QFETCH(int, answer);
        QFETCH(bool, retried);
        f->fileOn();
        const int saleA = f->recordSale();
        const int saleB = f->recordSale();
        EtimsQueue& q = f->service->queue();
        const int rejected = q.enqueueRejected(saleA, "sale", "QP-1", "was bad", 0, f->now);
        const int support = q.enqueue(saleB, "sale", "QP-2", "{}", 0, f->now);
        // A Duplicate answer puts the second row in needs_support. This is the row that makes the
        // dialog ask; the rejected one beside it would be retried without a question.
        q.apply(support, result(Digitax::ResultKind::Duplicate), f->now);
        EtimsQueueDialog d(f->service.get(), nullptr);
        d.show();
        MessageBoxWatcher boxes(static_cast<QMessageBox::StandardButton>(answer));
        selectRowsOf(d, {rejected, support});
        button(d, "Retry selected")->click();
        QTRY_COMPARE(boxes.titles.size(), 1);
        QCOMPARE(boxes.titles.first(), QStringLiteral("Check DigiTax first"));
        // One answer covers the whole selection: No also leaves the plain rejected row untouched,
        // and Yes queues both again.
        QCOMPARE(q.byId(rejected).status, retried ? QStringLiteral("pending") : QStringLiteral("rejected"));
        QCOMPARE(q.byId(support).status, retried ? QStringLiteral("pending") : QStringLiteral("needs_support"));
    }

    void retryAllRefused()
    {
        f->fileOn();
        EtimsQueue& q = f->service->queue();
        const int support = q.enqueue(f->recordSale(), "sale", "QP-1", "{}", 0, f->now);
        // An unreadable reply leaves the invoice in needs_support, as DigiTax may have it already.
        q.apply(support, result(Digitax::ResultKind::Unreadable), f->now);
        EtimsQueueDialog d(f->service.get(), nullptr);
        d.show();
        MessageBoxWatcher boxes;
        button(d, "Retry all refused")->click();
        // Retry all passes over held rows without asking about them, so with nothing else in the
        // queue it reports that nothing was queued.
        QTRY_COMPARE(boxes.texts, QStringList{"Nothing could be queued again. The reasons are shown on each row."});
        QCOMPARE(q.byId(support).status, QStringLiteral("needs_support"));

        const int fixable = q.enqueueRejected(f->recordSale(), "sale", "QP-2", "was bad", 0, f->now);
        button(d, "Retry all refused")->click();
        QTRY_COMPARE(boxes.texts.size(), 2);
        QCOMPARE(boxes.titles.last(), QStringLiteral("Retry"));
        // Two rows need attention by now, but the count is 1: the held row is again left out.
        QCOMPARE(boxes.texts.last(), QStringLiteral("1 invoice(s) queued again."));
        QCOMPARE(q.byId(fixable).status, QStringLiteral("pending"));
    }

    void heldCreditNoteIsRetriedWithItsSale()
    {
        f->fileOn();
        // The sale is recorded at rate 1250, which the service does not accept for filing, so its
        // row needs attention and the credit note has to wait behind it.
        const int sale = f->recordSale(1, 1250);
        f->service->saleRecorded(sale);
        f->service->saleRefunded(sale);
        EtimsQueueDialog d(f->service.get(), nullptr);
        d.show();
        // Both calls to the service queued a row. The credit note came second and is therefore row
        // 0.
        QCOMPARE(d.table()->rowCount(), 2);
        QCOMPARE(cell(d, 0, 1), QStringLiteral("Refund (credit note)"));
        QCOMPARE(cell(d, 0, 2), QStringLiteral("Needs attention"));
        QCOMPARE(cell(d, 0, 4), QStringLiteral("Waits for sale #%1, which needs attention: retry the sale.").arg(sale));
        QSqlQuery q;
        // Both the item rate and the sale's tax total are corrected, so that they agree when the
        // sale is retried.
        QVERIFY(q.exec(QStringLiteral("UPDATE sale_items SET tax_rate_bp = 1600")));
        QVERIFY(q.exec(QStringLiteral("UPDATE sale_tax SET rate_bp = 1600")));
        MessageBoxWatcher boxes;
        // Only the credit note is selected, yet the sale's row is the one checked for pending:
        // retrying the note has to retry the sale it waits for.
        selectRowsOf(d, {f->creditRow(sale).id});
        button(d, "Retry selected")->click();
        QCOMPARE(f->saleRow(sale).status, QStringLiteral("pending"));
        // Retry selected stays silent when it succeeds, unlike Retry all refused, which reports a
        // count.
        QVERIFY(boxes.titles.isEmpty());
    }

    // Retrying changes no setting: the roles that see the filing figures
    // (a Manager whom the chip tells "need attention") may do it.
    void retriesAskViewFinance_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("Cashier") << "Cashier" << false;
        QTest::newRow("Manager") << "Manager" << true;
        QTest::newRow("Accountant") << "Accountant" << true;
    }

    void retriesAskViewFinance()
    {
        QFETCH(QString, role);
        QFETCH(bool, allowed);
        // init logged in the admin, who must be out before the account under test logs in.
        UserManager::instance()->logout();
        AccountFixture::Account account;
        account.role = role;
        account.username = role.toLower() + QStringLiteral("1");
        account.password = QStringLiteral("pw-") + account.username;
        // The role name gives the login, so Cashier becomes user cashier1 with password
        // pw-cashier1.
        QVERIFY(AccountFixture::insert(account) > 0);
        QVERIFY(UserManager::instance()->login(account.username, account.password));
        f->fileOn();
        const int rejected = f->service->queue().enqueueRejected(f->recordSale(), "sale", "QP-1", "bad", 0, f->now);
        EtimsQueueDialog d(f->service.get(), nullptr);
        d.show();
        MessageBoxWatcher boxes;
        selectRowsOf(d, {rejected});
        button(d, "Retry selected")->click();
        if (!allowed) {
            // The buttons stay clickable for a Cashier and the refusal comes as a box, one for
            // each button, so two titles are expected in the end. The row must still be rejected
            // after both.
            QTRY_COMPARE(boxes.titles, QStringList{"Access Denied"});
            button(d, "Retry all refused")->click();
            QTRY_COMPARE(boxes.titles.size(), 2);
            QCOMPARE(f->service->queue().byId(rejected).status, QStringLiteral("rejected"));
            return;
        }
        QCOMPARE(f->service->queue().byId(rejected).status, QStringLiteral("pending"));
        QVERIFY(boxes.titles.isEmpty());
    }

    // A sale DigiTax may hold as QP-1 (sent before the till stopped) is sent
    // under the till's new number only after the owner says so.
    void retryUnderANewNumberAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        // The number expected on the row afterwards: No keeps QP-1, Yes renumbers it to TILL2-1.
        QTest::addColumn<QString>("number");
        QTest::newRow("No") << int(QMessageBox::No) << "QP-1";
        QTest::newRow("Yes") << int(QMessageBox::Yes) << "TILL2-1";
    }

    void retryUnderANewNumberAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(QString, number);
        f->fileOn();
        EtimsQueue& q = f->service->queue();
        const int sale = f->recordSale();
        const int id = q.enqueue(sale, "sale", "QP-1", R"({"trader_invoice_number":"QP-1"})", 0, f->now);
        QSqlQuery sent;
        // The send count has to be raised before the Duplicate answer is applied. With an earlier
        // send on record, the conflict may be about this very sale, and the row's message says so.
        QVERIFY(sent.exec(QStringLiteral("UPDATE etims_queue SET sends = 2"))); // the first answer never came back
        q.apply(id, result(Digitax::ResultKind::Duplicate), f->now);
        f->config.invoicePrefix = QStringLiteral("TILL2");
        // The new prefix is set in the config and fileOn is called again before the dialog opens.
        // The queued row keeps QP-1 until the retry is confirmed.
        f->fileOn();
        EtimsQueueDialog d(f->service.get(), nullptr);
        d.show();
        QCOMPARE(cell(d, 0, 4), QStringLiteral("DigiTax may already hold this sale as QP-1, sent before the till "
                                               "stopped: check it there."));
        MessageBoxWatcher boxes(static_cast<QMessageBox::StandardButton>(answer));
        selectRowsOf(d, {id});
        button(d, "Retry selected")->click();
        QTRY_COMPARE(boxes.titles, QStringList{"Check DigiTax first"});
        QCOMPARE(boxes.texts.first(),
                 QStringLiteral("DigiTax may already hold sale #%1 as QP-1: it was sent before the till stopped. "
                                "Sending it again as TILL2-1 would file one sale twice under two numbers.\n\nCheck "
                                "QP-1 in your DigiTax dashboard first. Send it as TILL2-1 anyway?")
                     .arg(sale));
        // Looked up by the same id: the existing row takes the new number, and no second row has
        // to be found.
        QCOMPARE(q.byId(id).traderInvoiceNo, number);
    }

    void withoutAService()
    {
        // Without a service the dialog still opens, with no rows and no summary, and both retry
        // buttons do nothing.
        EtimsQueueDialog d(nullptr, nullptr);
        QCOMPARE(d.table()->rowCount(), 0);
        QVERIFY(d.summary()->text().isEmpty());
        MessageBoxWatcher boxes;
        button(d, "Retry selected")->click();
        button(d, "Retry all refused")->click();
        // Gives a late box time to appear, so that the empty list below means something.
        QTest::qWait(50);
        QVERIFY(boxes.titles.isEmpty());
    }

    void fitsSmallScreens_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1024x768") << QSize(1024, 768);
    }

    void fitsSmallScreens()
    {
        QFETCH(QSize, screen);
        f->fileOn();
        // A long reason, three times over, puts pressure on the layout: a window that grew with
        // its text would no longer fit.
        f->service->queue().enqueueRejected(
            1, "sale", "QP-1", QStringLiteral("The sale's tax totals do not cover the 8% rate used by 'Cooking oil 5 litre family pack'. ").repeated(3), 0, f->now);
        EtimsQueueDialog d(f->service.get(), nullptr);
        // boundedTo only ever shrinks the size. The layout's minimum can still force the window
        // larger, which is why the size is measured again after it is shown.
        d.resize(d.size().boundedTo(screen));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(d.width() <= screen.width() && d.height() <= screen.height());
        for (const QString& text : {QStringLiteral("Retry selected"), QStringLiteral("Retry all refused"),
                                    QStringLiteral("Close")}) {
            QPushButton* b = button(d, text);
            QVERIFY2(b, qPrintable(text));
            // The button's corner is mapped to dialog coordinates because its own position is
            // relative to its parent. contains then demands that the whole button lies inside the
            // window.
            const QRect r(b->mapTo(&d, QPoint(0, 0)), b->size());
            QVERIFY2(d.rect().contains(r), qPrintable(text));
        }
        // Pictures are saved only when the variable names a directory, for example as
        // queue-1366x768.png; an ordinary run writes nothing.
        if (qEnvironmentVariableIsSet("QUORVANE_SHOTS"))
            d.grab().save(QStringLiteral("%1/queue-%2x%3.png").arg(qEnvironmentVariable("QUORVANE_SHOTS")).arg(screen.width()).arg(screen.height()));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included below.
QUORVANE_TEST_MAIN(TestEtimsQueueDialog)
#include "tst_etimsqueuedialog.moc"
