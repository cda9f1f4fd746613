/*
 * Drives the eTIMS filing service from sale to receipt against a scripted HTTP server, with a
 * fresh fixture for each test. Most tests follow one road: the fixture stores a sale, the service
 * queues a row for it, the sender posts that row from the event loop, and the answer changes the
 * row status, the chip text and the receipt block. The fixture holds what the steps share:
 * settings, config, a clock moved by hand, the server and the service. Order matters, since server
 * answers are scripted before the sale is queued, and config edits take hold through fileOn(). The
 * first sale in a fresh fixture has id 1, which is why the scripts and expectations speak of QP-1.
 */
#include "filingfixture.h"

#include "access/moneyformat.h"
#include "accounting/monthfixture.h"
#include "data/salesfixture.h"
#include "data/workclaim.h"
#include "selling/checkoutservice.h"
#include "selling/inventorymanager.h"
#include "output/receiptprinter.h"
#include "output/qrcode.h"
#include "../output/zbardecode.h"
#include "support/goldenfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>

using Answer = DigitaxServer::Answer;

// Each private slot is one test, and a slot with a twin ending in _data runs once per row of that
// twin. The helpers above the slots are not run as tests, because only private slots are.
class TestEtimsService : public QObject
{
    Q_OBJECT

    std::unique_ptr<FilingFixture> f;

    // Lets the kicks run and waits until the sender is idle again.
    bool settle(int requests)
    {
        // Requests are counted from the start of the test, not from the last call, so a second
        // step asks for 2 and not for 1. Both conditions are needed: a request is counted when it
        // reaches the server, while its row changes only once the sender has dealt with the
        // answer. On a timeout this returns false, so callers wrap it in QVERIFY.
        return QTest::qWaitFor(
            [&] { return f->server.http.requests.size() >= requests && !f->service->sender()->isInFlight(); },
            15000);
    }

    // One soda at 16 %, as the cart holds it.
    CartItem sodaLine() const
    {
        // Prices are in cents and rates in basis points: 8000 is KSh 80.00 and 1600 is 16 %. The
        // product id comes from the fixture, so the line can also go through a real checkout,
        // which one test does.
        CartItem item;
        item.productId = f->soda;
        item.productName = QStringLiteral("Soda 500ml");
        item.price = 8000;
        item.quantity = 1;
        item.taxRateBp = 1600;
        return item;
    }

    Receipt receiptFor(int saleId)
    {
        // A receipt built by hand, so the printed text does not hang on the clock or on stored
        // data. The date is fixed because the output is compared with a golden file.
        Receipt r;
        r.saleId = saleId;
        r.dateTime = QDateTime(QDate(2026, 3, 14), QTime(12, 0));
        r.items = {sodaLine()};
        r.subtotal = r.total = r.amountPaid = 8000;
        // The price includes the tax: 8000 x 1600 / 11600 = 1103.4, rounded to 1103, which leaves
        // 8000 - 1103 = 6897 net. The amounts must add up to the total set above.
        r.taxes = {{1600, 6897, 1103}};
        r.taxTotal = 1103;
        r.defaultRateBp = 1600;
        r.paymentMethod = QStringLiteral("Cash");
        r.cashierName = QStringLiteral("Otieno");
        return r;
    }

    QString qrOf(const QString& html)
    {
        // Takes the first inline PNG in the HTML, turns the base64 back into an image and lets
        // ZBar read it, so the tests check what a scanner would see and not which text was handed
        // to the encoder.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("<img src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\">")).match(html);
        // A readable marker instead of an empty string, so a receipt without a picture shows up
        // plainly in the failed comparison.
        if (!m.hasMatch())
            return QStringLiteral("<no picture>");
        QImage picture;
        picture.loadFromData(QByteArray::fromBase64(m.captured(1).toLatin1()), "PNG");
        return QString::fromUtf8(decodeWithZbar(picture));
    }

private slots:
    void init()
    {
        // Money format and currency symbol live in process-wide stores, so they are set before
        // every test. The golden receipts depend on them.
        moneyFormatStore() = MoneyFormat{2, QLatin1Char('.'), QLatin1Char(','), false};
        currencySymbolStore() = QStringLiteral("KSh");
        f = std::make_unique<FilingFixture>();
    }

    // Destroys the service, server and database of this test before init() builds the next set, so
    // no queue row or scripted answer is carried over.
    void cleanup() { f.reset(); }

    void current()
    {
        QCOMPARE(EtimsService::current(), f->service.get());
        // Destroying the service must also clear the pointer that current() hands out, or later
        // callers would reach a dead object.
        f->service.reset();
        QCOMPARE(EtimsService::current(), nullptr);
    }

    void inactiveReasons_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("reason");
        QTest::newRow("Kenya, on, key") << "KE" << true << "k" << "";
        // The country code is compared with its case: "ke" gets the same refusal as "GB".
        QTest::newRow("lower-case ke") << "ke" << true << "k"
                                       << "KRA eTIMS applies to Kenyan businesses. Set the country to Kenya in "
                                          "Settings > Preferences > Business.";
        QTest::newRow("UK") << "GB" << true << "k"
                            << "KRA eTIMS applies to Kenyan businesses. Set the country to Kenya in Settings > "
                               "Preferences > Business.";
        QTest::newRow("switched off") << "KE" << false << "k" << "KRA eTIMS is switched off.";
        // A key made of spaces counts as no key at all.
        QTest::newRow("blank key") << "KE" << true << "   " << "Enter your DigiTax API key to start filing.";
    }

    void inactiveReasons()
    {
        QFETCH(QString, country);
        QFETCH(bool, enabled);
        QFETCH(QString, key);
        QFETCH(QString, reason);
        f->settings.country = country;
        f->config.enabled = enabled;
        f->config.apiKey = key;
        // The three inputs are put in place first, and fileOn() then brings the service up with
        // them.
        f->fileOn();
        QCOMPARE(f->service->inactiveReason(), reason);
        // An empty reason is the one sign of an active service. isActive(), wouldFile(), the
        // running sender and the queuing of a sale must all agree with it, so a new reason for
        // inactivity has to reach each of them.
        QCOMPARE(f->service->isActive(), reason.isEmpty());
        QCOMPARE(f->service->wouldFile(), reason.isEmpty());
        QCOMPARE(f->service->sender()->isRunning(), reason.isEmpty());
        const int sale = f->recordSale();
        f->service->saleRecorded(sale);
        // saleRow() gives a row with id 0 when the sale has none, so this reads: a row exists
        // exactly when filing is active.
        QCOMPARE(f->saleRow(sale).id != 0, reason.isEmpty());
        // One direction only: an inactive service must leave the chip empty, while an active one
        // may show text, as it does here with a sale just queued.
        QVERIFY(f->service->chipText().isEmpty() || reason.isEmpty());
    }

    void saleIdsBelowOneQueueNothing()
    {
        // Zero and negative ids stand for no sale. They must be dropped before the queue, even
        // though filing is on, and for refunds as well as sales.
        f->fileOn();
        f->service->saleRecorded(0);
        f->service->saleRecorded(-4);
        f->service->saleRefunded(0);
        QVERIFY(f->service->queue().recent(10, true).isEmpty());
    }

    // The whole road of the chip: waiting, filed, a refused invoice, a
    // refused key, and the key put right.
    void chipThroughTheSenderStates()
    {
        f->fileOn();
        QVERIFY(f->service->chipText().isEmpty());
        // PENDING means the server took the invoice but has not finished with it. The row then
        // goes to "waiting" rather than "accepted" and needs a later tick to settle.
        f->server.scriptPost("QP-1", {DigitaxServer::sale(201, "QP-1", "PENDING")});
        const int first = f->recordSale();
        QSignalSpy changed(f->service.get(), &EtimsService::changed);
        f->service->saleRecorded(first);
        QCOMPARE(f->service->chipText(), QStringLiteral("eTIMS: 1 waiting"));
        QVERIFY(settle(1));
        QCOMPARE(f->saleRow(first).status, QStringLiteral("waiting"));
        // The text is the same before and after the reply: the chip counts a row not yet sent
        // ("pending") and a row the server is still working on ("waiting") together.
        QCOMPARE(f->service->chipText(), QStringLiteral("eTIMS: 1 waiting"));
        QVERIFY(changed.count() >= 2); // queued, then the reply

        // The row is due again only after some time, so the test moves the fixture's clock instead
        // of sleeping, then runs one tick by hand.
        f->advance(30);
        QVERIFY(f->tickAndWait());
        QCOMPARE(f->saleRow(first).status, QStringLiteral("accepted"));
        QVERIFY(f->service->chipText().isEmpty());
        QCOMPARE(f->service->counts().accepted, 1);

        // A line at 12.5 % cannot be built: refused at once, no request.
        const int bad = f->recordSale(1, 1250);
        f->service->saleRecorded(bad);
        // Checked with no wait in between: the body is built inside saleRecorded(), so an
        // impossible rate is rejected before control returns.
        QCOMPARE(f->saleRow(bad).status, QStringLiteral("rejected"));
        QVERIFY(f->saleRow(bad).message.contains(QStringLiteral("12.5%")));
        QCOMPARE(f->service->chipText(), QStringLiteral("eTIMS: 1 need attention"));

        f->server.scriptPost("QP-3", {DigitaxServer::error(401)});
        const int third = f->recordSale();
        f->service->saleRecorded(third);
        // The third request is this sale's post. The first was the post of QP-1 and the second its
        // follow-up in the tick; the 12.5 % sale added none.
        QVERIFY(settle(3));
        QVERIFY(f->service->keyRefused());
        // The rejected 12.5 % sale is still there, yet the chip speaks of the key: a refused key
        // holds up every sale and so outranks the count of rows needing attention.
        QCOMPARE(f->service->chipText(), QStringLiteral("eTIMS: API key refused"));

        f->server.scriptPost("QP-3", {DigitaxServer::sale(201, "QP-3", "COMPLETED")});
        f->service->clearKeyRefusal();
        QVERIFY(!f->service->keyRefused());
        // With the refusal cleared the third sale is merely waiting again, while the rejected one
        // still needs a person. Attention outranks waiting, so the chip counts 1 and leaves the
        // waiting sale out.
        QCOMPARE(f->service->chipText(), QStringLiteral("eTIMS: 1 need attention"));
        f->advance(300);
        QVERIFY(f->tickAndWait());
        QCOMPARE(f->saleRow(third).status, QStringLiteral("accepted"));
    }

    // A filing server that takes requests and never finishes answering is
    // named in the chip (as needing attention) until an answer comes again.
    void chipNamesAFilingServerThatDoesNotAnswer()
    {
        DigitaxHttpTransport transport;
        transport.setBaseUrl(f->server.baseUrl());
        transport.setApiKey(f->config.apiKey);
        // A short deadline makes the sender give up on the dribbling answer well within the time
        // settle() allows.
        transport.setDeadline(1500);
        f->service = std::make_unique<EtimsService>(QSqlDatabase::database(), [this] { return f->settings; },
                                                    nullptr, &transport);
        // The service built here replaces the fixture's own, so it has to be given the fixture's
        // clock again. Without that, advance() below would not make the row due.
        f->service->sender()->setClock([this] { return f->now; });
        f->service->start();
        f->fileOn();
        f->server.scriptPost("QP-1", {ScriptedHttpServer::Answer::dribble(201, 200),
                                      DigitaxServer::sale(201, "QP-1", "COMPLETED")});
        const int sale = f->recordSale();
        f->service->saleRecorded(sale);
        QVERIFY(settle(1));
        // No complete answer is no refusal: the row stays "pending" and is sent again later under
        // the same number.
        QCOMPARE(f->saleRow(sale).status, QStringLiteral("pending"));
        // The reason replaces the plain "1 waiting", since the delay lies with the server and not
        // with the queue.
        QCOMPARE(f->service->chipText(), QStringLiteral("eTIMS: filing server not answering"));

        f->advance(30);
        QVERIFY(f->tickAndWait());
        QCOMPARE(f->saleRow(sale).status, QStringLiteral("accepted"));
        QVERIFY(f->service->chipText().isEmpty());
        // The service holds a pointer to the transport, which is a local of this test. It must go
        // first, because cleanup() runs only after the transport has been destroyed.
        f->service.reset();
    }

    void threePendingRowsReadWaiting()
    {
        f->server.down = true;
        f->fileOn();
        for (int i = 0; i < 3; ++i)
            f->service->saleRecorded(f->recordSale());
        // Read straight after queuing, with no wait: the count comes from the stored rows and
        // needs no network traffic.
        QCOMPARE(f->service->chipText(), QStringLiteral("eTIMS: 3 waiting"));
    }

    void offlineSaleThenDrain()
    {
        f->server.down = true;
        f->fileOn();
        const int sale = f->recordSale();
        QElapsedTimer clock;
        clock.start();
        f->service->saleRecorded(sale);
        QVERIFY(clock.elapsed() < 2000); // queuing never waits for the network
        // saleRecorded() only schedules the send. Nothing can be in flight until the event loop
        // runs, which happens in settle() below.
        QVERIFY(!f->service->sender()->isInFlight());
        QVERIFY(settle(1));
        EtimsQueueRow row = f->saleRow(sale);
        QCOMPARE(row.status, QStringLiteral("pending"));
        QCOMPARE(row.attempts, 0); // the connection dropped after the request: no answer counted
        // Two counters with different meanings: sends counts the times the row went out, attempts
        // the answers that came back. Here the request left and the line dropped, giving 1 and 0,
        // so an outage does not use up attempts.
        QCOMPARE(row.sends, 1);
        const TaxInvoiceInfo provisional = f->service->taxInvoiceInfo(sale);
        // Until the server has accepted the invoice, the block ends with a note that this copy is
        // not the final one.
        QCOMPARE(provisional.lines.last(), QStringLiteral("Being filed with KRA - reprint for the final copy"));

        f->server.down = false;
        f->advance(30);
        QVERIFY(f->tickAndWait());
        // The row is a copy taken from the database, so it has to be read again after the tick.
        row = f->saleRow(sale);
        QCOMPARE(row.status, QStringLiteral("accepted"));
        const TaxInvoiceInfo final = f->service->taxInvoiceInfo(sale);
        QCOMPARE(final.lines.first(), QStringLiteral("KRA eTIMS TAX INVOICE"));
        // Once accepted, the QR holds the address from the server's reply and no longer the one
        // put together on the till.
        QCOMPARE(final.qrUrl, QStringLiteral("https://etims.example.test/receipt?inv=QP-1"));
    }

    void receiptBlocks_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("golden");
        QTest::addColumn<QString>("qr");
        // The provisional QR is built on the till from the site root, the business id and the
        // invoice number, so a receipt can carry one before any answer has come.
        QTest::newRow("provisional") << false << "receipt_provisional" << Digitax::kReceiptSiteRoot + "/r/biz-42/QP-1";
        QTest::newRow("final") << true << "receipt_final" << "https://etims.example.test/receipt?inv=QP-1";
    }

    void receiptBlocks()
    {
        QFETCH(bool, accepted);
        QFETCH(QString, golden);
        QFETCH(QString, qr);
        f->fileOn();
        // A stalled answer keeps the sale from being accepted while the receipt is printed, which
        // gives the provisional block without racing the server.
        if (!accepted)
            f->server.scriptPost("QP-1", {ScriptedHttpServer::Answer::stall()});
        const int sale = f->recordSale();
        f->service->saleRecorded(sale);
        if (accepted)
            QVERIFY(settle(1));
        ReceiptPrinter printer;
        printer.setCompanyInfo(QStringLiteral("Duka Bora"), QStringLiteral("Moi Avenue 12"),
                               QStringLiteral("+254 700 000 111"), QStringLiteral("P051234567X"));
        printer.taxLabel = QStringLiteral("VAT");
        EtimsService* service = f->service.get();
        // The printer knows nothing of the service and asks for the block through this function,
        // by sale id. The captured pointer stays valid because the printer is a local and goes
        // before the fixture does.
        printer.taxInvoiceProvider = [service](int id) { return service->taxInvoiceInfo(id); };
        const Receipt r = receiptFor(sale);
        QVERIFY(matchesGolden(printer.generateReceiptText(r).toUtf8(), golden + QStringLiteral(".txt")));
        const QString html = printer.generateReceiptHTML(r);
        const TaxInvoiceInfo info = service->taxInvoiceInfo(sale);
        QVERIFY(html.contains(QStringLiteral("<div style=\"font-weight:bold;\">KRA eTIMS TAX INVOICE</div>")));
        for (qsizetype i = 1; i < info.lines.size(); ++i)
            QVERIFY2(html.contains(QStringLiteral("<div>") + info.lines[i].toHtmlEscaped() + QStringLiteral("</div>")),
                     qPrintable(info.lines[i]));
        // The accepted invoice adds details from the server's reply to the block: 6 lines against
        // the 3 of the provisional one.
        QCOMPARE(info.lines.size(), accepted ? 6 : 3);
        QCOMPARE(qrOf(html), qr);
        // Lets go of the answer held back in the provisional case, so no connection is left
        // hanging when the fixture is torn down.
        f->server.http.releaseStalled();
    }

    void invoiceBlockEdges()
    {
        f->fileOn();
        EtimsQueue& q = f->service->queue();
        QVERIFY(f->service->taxInvoiceInfo(0).lines.isEmpty());
        QVERIFY(f->service->taxInvoiceInfo(77).lines.isEmpty()); // never queued
        // The rows are put in the queue directly, which allows states a real sale would not easily
        // reach. The argument before the time is the original sale id: 0 for a sale, the refunded
        // sale for a credit note.
        const int id = q.enqueue(5, "sale", "QP-5", "{}", 0, f->now);
        Digitax::Result accepted;
        accepted.kind = Digitax::ResultKind::Accepted;
        accepted.sale.ok = true;
        accepted.sale.id = QStringLiteral("s5");
        accepted.sale.receiptNumber = 57;
        accepted.sale.offlineUrl = QStringLiteral("https://r.example.test/x");
        // Applies a made-up acceptance as if the server had sent it, with just a few fields filled
        // in.
        q.apply(id, accepted, f->now);
        TaxInvoiceInfo info = f->service->taxInvoiceInfo(5);
        // Details the reply did not give are left out rather than printed empty: only the receipt
        // number came, so the block has the title, that number and the invoice number.
        QCOMPARE(info.lines, (QStringList{"KRA eTIMS TAX INVOICE", "CU invoice no: 57", "Invoice: QP-5"}));
        // The offline address is the only one in this reply, so it becomes the QR.
        QCOMPARE(info.qrUrl, QStringLiteral("https://r.example.test/x"));
        // A credit note never has a block; a rejected invoice has none either.
        q.enqueue(6, "credit_note", "QP-CN-6", "{}", 6, f->now);
        QVERIFY(f->service->taxInvoiceInfo(6).lines.isEmpty());
        q.enqueueRejected(7, "sale", "QP-7", "bad", 0, f->now);
        QVERIFY(f->service->taxInvoiceInfo(7).lines.isEmpty());
        // Provisional without a business id: three lines, no QR.
        f->config.businessId.clear();
        f->fileOn();
        q.enqueue(8, "sale", "QP-8", "{}", 0, f->now.addDays(1));
        info = f->service->taxInvoiceInfo(8);
        QCOMPARE(info.lines.size(), 3);
        QVERIFY(info.qrUrl.isEmpty());
        // Switching filing off keeps the blocks of filed sales.
        f->config.enabled = false;
        f->fileOn();
        // The block of a filed sale is read from its queue row, not from the current switch, so
        // old receipts can still be reprinted in full.
        QCOMPARE(f->service->taxInvoiceInfo(5).lines.size(), 3);
    }

    void refundsQueueOneCreditNote()
    {
        f->fileOn();
        const int sale = f->recordSale();
        f->service->saleRecorded(sale);
        QVERIFY(settle(1));
        QSignalSpy changed(f->service.get(), &EtimsService::changed);
        f->service->saleRefunded(sale);
        f->service->saleRefunded(sale);
        // Both calls announce a change, but the counts below show that the second refund added no
        // row.
        QCOMPARE(changed.count(), 2);
        const EtimsQueueRow credit = f->creditRow(sale);
        QCOMPARE(credit.originalSaleId, sale);
        QCOMPARE(credit.traderInvoiceNo, QStringLiteral("QP-CN-1"));
        // Two rows in all: the sale and a single credit note.
        QCOMPARE(f->service->queue().recent(10, true).size(), 2);
        QVERIFY(settle(2));
        QCOMPARE(f->server.http.last().path, QStringLiteral("/credit-notes/express"));
        // The credit note names the sale by the id the server gave it, not by the till's own id.
        // That id is known only after the sale was answered, hence the wait before refunding.
        QVERIFY(f->server.http.last().body.contains("\"sale_id\":\"dt-QP-1\""));
        QCOMPARE(f->creditRow(sale).status, QStringLiteral("accepted"));

        // A sale this till never queued gets no credit note.
        const int other = f->recordSale();
        f->service->saleRefunded(other);
        // Id 0 again means no row. Without a filed sale there is nothing a credit note could refer
        // to.
        QCOMPARE(f->creditRow(other).id, 0);
    }

    // The program stopped after a refund was stored and before its credit
    // note was queued: the next start queues and files it, once.
    void aRefundLeftWithoutItsCreditNoteIsFiledAtTheNextStart()
    {
        f->fileOn();
        const int sale = f->recordSale();
        f->service->saleRecorded(sale);
        QVERIFY(settle(1));
        QSqlQuery insert(QSqlDatabase::database());
        // Writes the refund straight to the table, past saleRefunded(), which leaves the data as a
        // till would that stopped between the two steps.
        QVERIFY(insert.exec(QStringLiteral("INSERT INTO refunds (sale_id, total_refunded, reason, processed_by) "
                                           "VALUES (%1, 11600, 'damaged', 'admin')").arg(sale)));
        QCOMPARE(f->creditRow(sale).id, 0);

        f->restart();
        // The row is there right after the restart: starting up compares the stored refunds with
        // the queue and adds what is lacking.
        QCOMPARE(f->creditRow(sale).traderInvoiceNo, QStringLiteral("QP-CN-1"));
        QVERIFY(settle(2));
        QCOMPARE(f->creditRow(sale).status, QStringLiteral("accepted"));
        // A second start sees the same refund again and must find that its credit note exists. The
        // two counts below prove it was neither queued nor posted twice.
        f->restart();
        QCOMPARE(f->service->queue().recent(10, true).size(), 2);
        QCOMPARE(f->server.posts(QStringLiteral("/credit-notes/express")), 1);
    }

    void refusedSaleHoldsItsCreditNote()
    {
        f->fileOn();
        const int sale = f->recordSale(1, 1250); // cannot be built: refused
        f->service->saleRecorded(sale);
        f->service->saleRefunded(sale);
        const EtimsQueueRow credit = f->creditRow(sale);
        // The credit note is not refused itself. It stays "pending", but cannot go out as long as
        // its sale is rejected.
        QCOMPARE(credit.status, QStringLiteral("pending"));
        // heldBySaleRow() gives the id of the queue row that blocks the credit note, or 0 once
        // nothing does.
        QCOMPARE(f->service->heldBySaleRow(credit), f->saleRow(sale).id);
        const EtimsQueueCounts counts = f->service->counts();
        // A held credit note counts under attention and not under waiting, because time alone will
        // not move it: 1 rejected sale + 1 held note = 2, and 0 waiting.
        QCOMPARE(counts.attention, 2);
        QCOMPARE(counts.waiting, 0);
        QCOMPARE(f->service->chipText(), QStringLiteral("eTIMS: 2 need attention"));
        // Put the line right; retrying the sale lets its credit note follow.
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("UPDATE sale_items SET tax_rate_bp = 1600")));
        QVERIFY(q.exec(QStringLiteral("UPDATE sale_tax SET rate_bp = 1600")));
        // retry() builds the body anew from the stored sale, so the corrected rate is picked up.
        QVERIFY(f->service->retry(f->saleRow(sale).id));
        // One request is enough here, since the refused sale never reached the server.
        QVERIFY(settle(1));
        QCOMPARE(f->saleRow(sale).status, QStringLiteral("accepted"));
        QCOMPARE(f->service->heldBySaleRow(f->creditRow(sale)), 0);
        // The sale's acceptance frees the credit note, and the next tick sends it.
        QVERIFY(f->tickAndWait());
        QCOMPARE(f->creditRow(sale).status, QStringLiteral("accepted"));
        QVERIFY(f->service->chipText().isEmpty());
    }

    void retryOnlyRefusedRows()
    {
        f->server.scriptPost("QP-1", {DigitaxServer::sale(201, "QP-1", "PENDING")});
        f->fileOn();
        const int waiting = f->recordSale();
        f->service->saleRecorded(waiting);
        QVERIFY(settle(1));
        // Goes down only now, so the first sale has its PENDING answer and the second gets none.
        // That gives one "waiting" and one "pending" row.
        f->server.down = true;
        const int pending = f->recordSale();
        f->service->saleRecorded(pending);
        QVERIFY(settle(2));
        // Both rows are still on their way, and sending them by hand could file them twice. An
        // unknown id is turned down the same way, by returning false.
        QVERIFY(!f->service->retry(f->saleRow(waiting).id));
        QVERIFY(!f->service->retry(f->saleRow(pending).id));
        QVERIFY(!f->service->retry(9999));
        QCOMPARE(f->saleRow(waiting).status, QStringLiteral("waiting"));

        // A rejected row whose body still cannot be built keeps the reason.
        const int bad = f->recordSale(1, 1250);
        f->service->saleRecorded(bad);
        // The rebuild fails on the same 12.5 % line, so retry() reports false and the row stays
        // rejected instead of going back into the queue.
        QVERIFY(!f->service->retry(f->saleRow(bad).id));
        QCOMPARE(f->saleRow(bad).status, QStringLiteral("rejected"));
    }

    void switchingOffAndOn()
    {
        f->fileOn();
        QVERIFY(f->service->sender()->isRunning());
        f->config.enabled = false;
        f->fileOn();
        // The sender follows the switch: once filing is off it must stop, not just skip rows.
        QVERIFY(!f->service->sender()->isRunning());
        // A row waiting from before goes as soon as filing is back on.
        f->service->queue().enqueue(f->recordSale(), "sale", "QP-1",
                                    R"({"trader_invoice_number":"QP-1","items":[]})", 0, f->now);
        f->config.enabled = true;
        f->fileOn();
        // No tick and no clock change here: switching filing on must be enough to send the row
        // left in the queue.
        QVERIFY(settle(1));
        QCOMPARE(f->saleRow(1).status, QStringLiteral("accepted"));
    }

    void countryChangeStopsSending()
    {
        f->fileOn();
        // The country changes without a call to fileOn(), so the sender keeps running. The service
        // has to read the settings afresh when it is about to send.
        f->settings.country = QStringLiteral("GB");
        f->service->queue().enqueue(1, "sale", "QP-1", R"({"trader_invoice_number":"QP-1"})", 0, f->now);
        f->service->sender()->tick();
        // Proving that nothing is sent needs a turn of the event loop, as a wrongly started
        // request would only arrive then.
        QTest::qWait(50);
        QVERIFY(f->server.http.requests.isEmpty());
        // Still running but silent: the country stops the sending, not the sender.
        QVERIFY(f->service->sender()->isRunning());
        QVERIFY(f->service->chipText().isEmpty());
    }

    void terminalsFileUnderTheirOwnPrefix()
    {
        TerminalConfig terminal;
        terminal.enabled = true;
        terminal.bearerToken = QStringLiteral("tok");
        terminal.terminalId = QStringLiteral("0f0e0d0c-aaaa-4000-8000-000000000001");
        f->service->setTerminal(terminal);
        f->fileOn();
        const int sale = f->recordSale();
        f->service->saleRecorded(sale);
        // A paired terminal adds T and the first eight characters of its id, in capitals:
        // 0f0e0d0c-... gives QP-T0F0E0D0C-1. Sale ids can repeat from till to till, so the prefix
        // keeps the invoice numbers apart.
        QCOMPARE(f->saleRow(sale).traderInvoiceNo, QStringLiteral("QP-T0F0E0D0C-1"));
    }

    // A refused number is retried under this till's new prefix: the row, the
    // body sent, both receipt blocks and the QR all carry the new number.
    void retriedInvoiceKeepsOneNumberEverywhere_data()
    {
        QTest::addColumn<bool>("pairTerminal");
        QTest::addColumn<QString>("number");
        // The number is the prefix, a dash and the sale id, so a changed prefix gives sale 1 a new
        // number without touching the sale.
        QTest::newRow("prefix changed to TILL2") << false << "TILL2-1";
        QTest::newRow("till became a paired terminal") << true << "QP-T0F0E0D0C-1";
    }

    void retriedInvoiceKeepsOneNumberEverywhere()
    {
        QFETCH(bool, pairTerminal);
        QFETCH(QString, number);
        f->server.scriptPost("QP-1", {DigitaxServer::error(409, R"({"message":"duplicate"})")});
        f->fileOn();
        const int sale = f->recordSale();
        f->service->saleRecorded(sale);
        QVERIFY(settle(1));
        EtimsQueueRow row = f->saleRow(sale);
        // A number already taken is no ordinary rejection. Sending the same number again would
        // fail again, so the row is parked until a person steps in.
        QCOMPARE(row.status, QStringLiteral("needs_support"));
        QCOMPARE(row.message, QStringLiteral("DigiTax already has an invoice numbered QP-1. Check the DigiTax "
                                             "dashboard before sending it again."));
        QVERIFY(!f->service->retryRenumbersHeldSale(row)); // another till's number: no question

        // Two ways to the same end: pairing reaches the service through setTerminal() alone, while
        // a prefix typed into the config needs fileOn().
        if (pairTerminal) {
            TerminalConfig terminal;
            terminal.enabled = true;
            terminal.bearerToken = QStringLiteral("tok");
            terminal.terminalId = QStringLiteral("0f0e0d0c-aaaa-4000-8000-000000000001");
            f->service->setTerminal(terminal);
        } else {
            f->config.invoicePrefix = QStringLiteral("TILL2");
            f->fileOn();
        }
        QVERIFY(f->service->retry(row.id));
        row = f->saleRow(sale);
        // Row, stored body and provisional block are checked before the event loop runs, so
        // retry() itself must renumber all of them. Changing only some would print a number other
        // than the one filed.
        QCOMPARE(row.traderInvoiceNo, number);
        QCOMPARE(QJsonDocument::fromJson(row.requestJson).object().value("trader_invoice_number").toString(), number);
        TaxInvoiceInfo info = f->service->taxInvoiceInfo(sale);
        QVERIFY2(info.lines.contains(QStringLiteral("Invoice: ") + number), qPrintable(info.lines.join('|')));
        QVERIFY2(info.qrUrl.endsWith(QStringLiteral("/") + number), qPrintable(info.qrUrl));

        QVERIFY(settle(2));
        // The body that really went over the wire, not the stored copy checked above.
        QCOMPARE(QJsonDocument::fromJson(f->server.http.last().body).object().value("trader_invoice_number").toString(),
                 number);
        QCOMPARE(f->saleRow(sale).status, QStringLiteral("accepted"));
        info = f->service->taxInvoiceInfo(sale);
        QVERIFY2(info.lines.contains(QStringLiteral("Invoice: ") + number), qPrintable(info.lines.join('|')));
        QCOMPARE(info.qrUrl, QStringLiteral("https://etims.example.test/receipt?inv=") + number);

        // Its refund names the sale by the number DigiTax holds.
        f->service->saleRefunded(sale);
        QVERIFY(f->creditRow(sale).requestJson.contains(QStringLiteral("Refund of sale %1").arg(number).toUtf8()));
    }

    // The checkout writes the queue row in the sale's own transaction: a
    // till that stops right after the commit still files the sale, and a
    // sale that fails leaves no row.
    void everyRecordedSaleReachesTheQueue()
    {
        f->fileOn();
        InventoryManager inventory(f->db.db());
        CheckoutService checkout(f->db.db(), &inventory, nullptr, OperatorContext{});
        FilingFixture* till = f.get();
        // The hook runs inside the checkout's transaction, and returning false with an error
        // undoes the sale. It captures the fixture and not the service, so it uses whichever
        // service the fixture holds at the time of the call.
        checkout.withinSaleHook = [till](int saleId, QString* error) {
            return till->service->queueWithinSale(saleId, error);
        };
        // No sale-recorded hook: the till stops before it would run.
        Cart cart;
        cart.id = 1;
        cart.items = {sodaLine()};
        const CartTotals totals = computeCartTotals(cart.taxInputs(), 0, f->settings);
        const SaleResult sold = checkout.finalizeSale(cart, totals, QStringLiteral("Cash"), QString(), totals.total, 0,
                                                      0, 0, {}, QString(), QString());
        QVERIFY2(sold.ok, qPrintable(sold.error));
        EtimsQueueRow row = f->saleRow(sold.saleId);
        QCOMPARE(row.status, QStringLiteral("pending"));
        QCOMPARE(row.traderInvoiceNo, QStringLiteral("QP-%1").arg(sold.saleId));
        // Only the number is fixed during the sale. The body is built later by the sender, which
        // keeps the checkout's transaction short.
        QVERIFY(row.requestJson.isEmpty()); // built off the sale's path
        // The receipt can already show the invoice number, although no body has been built yet.
        QCOMPARE(f->service->taxInvoiceInfo(sold.saleId).lines.value(1), QStringLiteral("Invoice: ") + row.traderInvoiceNo);

        // The new start finds the committed row and files it, though nothing told the service of
        // the sale after the commit.
        f->restart();
        QVERIFY(f->tickAndWait());
        QCOMPARE(f->server.posts(QStringLiteral("/sales-with-items")), 1);
        QCOMPARE(QJsonDocument::fromJson(f->server.http.last().body).object().value("trader_invoice_number").toString(),
                 row.traderInvoiceNo);
        QCOMPARE(f->saleRow(sold.saleId).status, QStringLiteral("accepted"));

        // A sale that cannot be queued is not stored unqueued.
        QSqlQuery q;
        // The trigger makes every insert into the queue fail, while all other tables still accept
        // writes.
        QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER queue_full BEFORE INSERT ON etims_queue "
                                      "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END")));
        const QVariant salesBefore = SalesFixture::scalar(QSqlDatabase::database(), "SELECT COUNT(*) FROM sales");
        const SaleResult failed = checkout.finalizeSale(cart, totals, QStringLiteral("Cash"), QString(), totals.total,
                                                        0, 0, 0, {}, QString(), QString());
        QVERIFY(!failed.ok);
        QVERIFY2(failed.error.contains(QStringLiteral("disk trouble")), qPrintable(failed.error));
        // The same number of sales as before shows that the whole transaction was rolled back, not
        // just the queue row.
        QCOMPARE(SalesFixture::scalar(QSqlDatabase::database(), "SELECT COUNT(*) FROM sales"), salesBefore);
    }

    // A folder in the place of the sender's lock file (as another account's
    // file would) stops filing: the chip and the queue window say so and
    // name the file, instead of counting the sales as a short wait; once the
    // folder is gone the waiting sales are filed.
    void anUnusableLockFileIsToldAndFilingResumesOnceMended()
    {
        const QString lock = WorkClaim::lockPathFor(f->db.path(), QStringLiteral("filing-sender"));
        // Made before filing is switched on, so the sender never gets hold of the lock.
        QVERIFY(QDir().mkpath(lock));
        f->fileOn();
        QSignalSpy changed(f->service.get(), &EtimsService::changed);
        QList<int> sales;
        for (int i = 0; i < 3; ++i) {
            sales << f->recordSale();
            f->service->saleRecorded(sales.last());
        }
        QVERIFY(f->tickAndWait());
        // Each saleRecorded() also schedules a send of its own. Those must have had their turn
        // before the request count is worth checking.
        QTest::qWait(50); // the kicks
        QCOMPARE(f->server.http.requests.size(), 0);
        QVERIFY(changed.count() > 0);
        const QString problem = f->service->claimProblem();
        QVERIFY2(problem.contains(lock), qPrintable(problem));
        QVERIFY2(problem.contains(QStringLiteral("remove it")), qPrintable(problem));
        QCOMPARE(f->service->chipText(), QStringLiteral("eTIMS: not filing - lock file unusable"));
        QCOMPARE(f->saleRow(sales.first()).status, QStringLiteral("pending"));
        // Nothing was sent, so the failed claims must not count as attempts against the sale.
        QCOMPARE(f->saleRow(sales.first()).attempts, 0);

        QVERIFY(QDir(lock).removeRecursively());
        // One tick for each sale, so all three rows get their turn.
        for (int i = 0; i < sales.size(); ++i)
            QVERIFY(f->tickAndWait());
        QCOMPARE(f->server.posts(QStringLiteral("/sales-with-items")), 3);
        for (int sale : sales)
            QCOMPARE(f->saleRow(sale).status, QStringLiteral("accepted"));
        // The problem text clears by itself once the lock can be taken, with no restart or switch
        // needed.
        QVERIFY(f->service->claimProblem().isEmpty());
        QVERIFY(f->service->chipText().isEmpty());
    }

    // The till sent QP-1 and stopped before DigiTax's answer came back; sent
    // again, DigiTax says the number is taken: it most likely holds this very
    // sale, and a retry under a new number asks first.
    void saleSentBeforeTheTillStopped()
    {
        f->server.scriptPost("QP-1", {ScriptedHttpServer::Answer::stall()});
        f->fileOn();
        const int sale = f->recordSale();
        f->service->saleRecorded(sale);
        // settle() would not do here: the answer never comes, so the sender stays in flight.
        // Waiting for the request to arrive is enough.
        QTRY_COMPARE_WITH_TIMEOUT(f->server.http.requests.size(), 1, 15000);
        // Ends the service with its request still open. What stays behind is a row that was sent
        // but never answered.
        f->restart();
        f->server.scriptPost("QP-1", {DigitaxServer::error(409, R"({"message":"duplicate"})")});
        // The stopped till's claim ended with it: the row goes again at once.
        QVERIFY(f->tickAndWait());
        QCOMPARE(f->server.posts(QStringLiteral("/sales-with-items")), 2);
        EtimsQueueRow row = f->saleRow(sale);
        QCOMPARE(row.status, QStringLiteral("needs_support"));
        // The wording differs from that for a number refused on its first send. There the invoice
        // may be another till's, while here it is probably this very sale.
        QCOMPARE(row.message, QStringLiteral("DigiTax may already hold this sale as QP-1, sent before the till "
                                             "stopped: check it there."));
        QVERIFY(row.mayBeHeldFromEarlierSend());

        f->config.invoicePrefix = QStringLiteral("TILL2");
        f->fileOn();
        // The question is due when two things hold: the row may be held from an earlier send, and
        // a retry would change its number.
        QVERIFY(f->service->retryRenumbersHeldSale(f->saleRow(sale)));
        // Tells the number a retry would use, so it can be shown before anyone agrees. The row
        // itself stays as it is.
        QCOMPARE(f->service->retryNumber(row), QStringLiteral("TILL2-1"));
        // Without consent retry() must change nothing, as the next two checks show. A silent
        // renumbering could file one sale twice, as QP-1 and as TILL2-1.
        QVERIFY(!f->service->retry(row.id)); // not without asking
        QCOMPARE(f->saleRow(sale).traderInvoiceNo, QStringLiteral("QP-1"));
        QCOMPARE(f->saleRow(sale).status, QStringLiteral("needs_support"));
        QVERIFY(f->service->retry(row.id, true));
        QCOMPARE(f->saleRow(sale).traderInvoiceNo, QStringLiteral("TILL2-1"));
        // The count starts over with the new number, since TILL2-1 itself has not been sent yet.
        QCOMPARE(f->saleRow(sale).sends, 0);
        f->server.http.releaseStalled();
    }

    // A refused sale at the shop rate is retried after the shop's rate went
    // from 16 % to 8 %: its line goes out at the 16 % it was charged.
    void retryAfterTheShopRateChanged()
    {
        f->fileOn();
        // Two answers in order: the first post is refused for a reason outside the sale, the
        // second goes through.
        f->server.scriptPost("QP-1", {DigitaxServer::error(400, R"({"message":"branch not active"})"),
                                      DigitaxServer::sale(201, "QP-1", "COMPLETED")});
        const int sale = f->recordShopRateSale();
        f->service->saleRecorded(sale);
        QVERIFY(settle(1));
        QCOMPARE(f->saleRow(sale).status, QStringLiteral("rejected"));
        // The shop setting is a fraction, 0.08 for 8 %, unlike the basis points on sale lines. The
        // sale has to keep the rate stored with it.
        f->settings.taxRate = 0.08;
        QVERIFY2(f->service->retry(f->saleRow(sale).id), qPrintable(f->saleRow(sale).message));
        QVERIFY(settle(2));
        const QJsonObject body = QJsonDocument::fromJson(f->server.http.last().body).object();
        // Code B is the 16 % class. Had the retry used the shop's present rate, the line would
        // have gone out under another code.
        QCOMPARE(body.value("items").toArray().first().toObject().value("item_tax_type_code").toString(),
                 QStringLiteral("B"));
        QCOMPARE(f->saleRow(sale).status, QStringLiteral("accepted"));
    }

    // A refused sale retried after the shop switched between prices with
    // and before VAT goes out as the customer paid it.
    void retryAfterTheShopSwitchedTaxMode_data()
    {
        QTest::addColumn<QString>("sale");
        QTest::addColumn<QString>("filed"); // unit price, total, discount
        // Unit price, line total and discount, as joined further down. In the second row 463.98 is
        // 2 x 231.99, and 69.6 is printed without its last zero because QString::number drops it.
        QTest::newRow("sold with VAT, retried before VAT") << "s1" << "199.99 199.99 0";
        QTest::newRow("sold before VAT, retried with VAT") << "s3" << "231.99 463.98 69.6";
    }
    void retryAfterTheShopSwitchedTaxMode()
    {
        QFETCH(QString, sale);
        QFETCH(QString, filed);
        const HandWorkedMonth::Month month = HandWorkedMonth::seed(f->db.db());
        QVERIFY(month.ok);
        const int saleId = sale == QLatin1String("s1") ? month.s1 : month.s3;
        const bool soldInclusive = saleId == month.s1;
        // The first send runs in the mode the sale was made in. Only the retry sees the other one.
        f->settings.taxInclusive = soldInclusive;
        f->fileOn();
        // The seeded month holds several sales, so the number is put together from the real id
        // instead of being taken as QP-1.
        const QString number = QStringLiteral("QP-%1").arg(saleId);
        f->server.scriptPost(number, {DigitaxServer::error(400, R"({"message":"branch not active"})"),
                                      DigitaxServer::sale(201, number, "COMPLETED")});
        f->service->saleRecorded(saleId);
        QVERIFY(settle(1));
        QCOMPARE(f->saleRow(saleId).status, QStringLiteral("rejected"));
        // Flips the shop's mode between refusal and retry. Amounts worked out from the current
        // setting would now come out with VAT added or taken off wrongly.
        f->settings.taxInclusive = !soldInclusive;
        QVERIFY2(f->service->retry(f->saleRow(saleId).id), qPrintable(f->saleRow(saleId).message));
        QVERIFY(settle(2));
        const QJsonObject item =
            QJsonDocument::fromJson(f->server.http.last().body).object().value("items").toArray().first().toObject();
        QCOMPARE(QStringLiteral("%1 %2 %3")
                     .arg(QString::number(item.value("unit_price").toDouble()),
                          QString::number(item.value("total_amount").toDouble()),
                          QString::number(item.value("discount_amount").toDouble())),
                 filed);
        QCOMPARE(f->saleRow(saleId).status, QStringLiteral("accepted"));
    }

    void connectionTest_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("businessId");
        QTest::newRow("branch and PIN") << Answer::json(200, R"({"business_id":"biz-42","tax_pin":"P051234567X","branch_office_name":"Main"})")
                                        << true << "Connected: Main (PIN P051234567X)." << "biz-42";
        // The business id alone makes the answer valid. Name and PIN only lengthen the message.
        QTest::newRow("id only") << Answer::json(200, R"({"business_id":"biz-42"})") << true << "Connected." << "biz-42";
        // A status of 200 is not proof enough: a hotel login page answers 200 too, so the body
        // must hold the business details.
        QTest::newRow("captive portal page") << Answer::json(200, "<html>Log in to the hotel Wi-Fi</html>") << false
                                             << "The answer did not come from DigiTax (it holds no business details). "
                                                "Check the internet connection and the API address."
                                             << "";
        QTest::newRow("JSON without details") << Answer::json(200, R"({"status":"ok"})") << false
                                              << "The answer did not come from DigiTax (it holds no business "
                                                 "details). Check the internet connection and the API address."
                                              << "";
        QTest::newRow("403") << Answer::json(403, {}) << false << "DigiTax did not accept this API key." << "";
        QTest::newRow("500") << Answer::json(500, {}) << false << "DigiTax answered with an error (HTTP 500)." << "";
        // Any status but 200 is an error here, even when the body does hold a business id.
        QTest::newRow("201") << Answer::json(201, R"({"business_id":"x"})") << false
                             << "DigiTax answered with an error (HTTP 201)." << "";
        QTest::newRow("unreachable") << ScriptedHttpServer::Answer::reset() << false
                                     << "Could not reach DigiTax. Check the internet connection." << "";
    }

    void connectionTest()
    {
        QFETCH(Answer, answer);
        f->server.etimsInfo = answer;
        // Works on a copy, as a settings form would with values typed but not yet saved. The test
        // call must use these and leave the service's own config alone.
        EtimsConfig typed = f->config;
        typed.apiKey = QStringLiteral(" typed-key ");
        // Spaces around the key and the address are typical of pasted text. The request has to
        // arrive all the same, and with the key trimmed, as the header check below shows.
        typed.baseUrl = QStringLiteral("  ") + f->server.baseUrl() + QStringLiteral("  ");
        int calls = 0;
        bool ok = false;
        QString message;
        QString businessId;
        f->service->testConnection(typed, [&](bool o, const QString& m, const QString& b) {
            ++calls;
            ok = o;
            message = m;
            businessId = b;
        });
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 15000);
        // QTEST compares with the column of that name in the current data row, so these three
        // values need no QFETCH.
        QTEST(ok, "ok");
        QTEST(message, "message");
        QTEST(businessId, "businessId");
        QCOMPARE(f->server.http.requests.first().path, QStringLiteral("/etims-info"));
        QCOMPARE(f->server.http.requests.first().headers.value("x-api-key"), QByteArray("typed-key"));
        QVERIFY(f->service->queue().recent(5, true).isEmpty()); // nothing else changes
    }

    void connectionTestNeedsAKey()
    {
        EtimsConfig typed = f->config;
        typed.apiKey = QStringLiteral("   ");
        int calls = 0;
        QString message;
        f->service->testConnection(typed, [&](bool ok, const QString& m, const QString&) {
            ++calls;
            message = m;
            QVERIFY(!ok);
        });
        // Checked without running the event loop: a blank key is answered at once, from within
        // testConnection().
        QCOMPARE(calls, 1);
        QCOMPARE(message, QStringLiteral("Enter your DigiTax API key first."));
        QTest::qWait(50);
        QVERIFY(f->server.http.requests.isEmpty());
    }
};


// The class is declared in a .cpp file, so its moc output has to be included here, after the full
// declaration.
QUORVANE_TEST_MAIN(TestEtimsService)
#include "tst_etimsservice.moc"
