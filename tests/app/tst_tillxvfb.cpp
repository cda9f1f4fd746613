// One sale on a real X display with real input: the test starts its own
// Xvfb, runs the till in a child process on it (this same program started
// with --till) and types and clicks through xdotool, as a cashier would.
// The child reports where things are and takes screenshots; the test
// checks the recorded sale in the database afterwards. It skips when Xvfb
// or xdotool is not installed.

#include "access/accountfixture.h"
#include "app/mainwindow.h"
#include "app/productspanel.h"
#include "app/startup.h"
#include "app/statusbarpanel.h"
#include "app/toast.h"
#include "data/database.h"
#include "selling/barcodereader.h"
#include "selling/cartservice.h"
#include "selling/paymentdialog.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testsql.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <cstdio>

namespace {

const QString kProduct = QStringLiteral("Chocolate Bar");
constexpr int ProductNameRole = Qt::UserRole + 2;

// ---- The child: the till on the X display, with a probe that says where
// the cashier has to click and keeps screenshots of each stage.

class TillProbe : public QObject
{
public:
    explicit TillProbe(QString shots)
        : m_shots(std::move(shots))
    {
        connect(&m_timer, &QTimer::timeout, this, &TillProbe::look);
        m_timer.start(100);
    }

private:
    void say(const QString& line)
    {
        std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
    }

    void shoot(const QString& name)
    {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(m_shots + QLatin1Char('/') + name);
    }

    static QPoint centreOf(QWidget* w, const QRect& local)
    {
        return w->mapToGlobal(local.center());
    }

    void look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!m_stages.contains("signin") && modal && modal->isVisible() && modal->inherits("LoginDialog")) {
            m_stages << "signin";
            QTimer::singleShot(300, this, [this] {
                shoot(QStringLiteral("1-signin.png"));
                say(QStringLiteral("SIGNIN"));
            });
        }
        MainWindow* till = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<MainWindow*>(w); m && m->isVisible())
                till = m;
        if (!till)
            return;
        // Every new status line, for the test's failure report.
        const QString status = till->statusArea()->statusLabel()->text();
        if (status != m_status) {
            m_status = status;
            say(QStringLiteral("STATUS ") + status);
        }
        QWindow* focus = QGuiApplication::focusWindow();
        if (focus != m_focus) {
            m_focus = focus;
            say(QStringLiteral("FOCUS ") + (focus ? focus->title() : QStringLiteral("none")));
        }
        if (modal && modal != m_modal) {
            m_modal = modal;
            say(QStringLiteral("MODAL ") + modal->windowTitle());
        }
        if (!m_stages.contains("till") && till->barcodes()) {
            m_stages << "till";
            m_till = till;
            connect(till->carts(), &CartService::cartContentChanged, this, [this] {
                if (m_till && m_till->carts()->current())
                    say(QStringLiteral("CART %1").arg(m_till->carts()->current()->items.size()));
            });
            QTimer::singleShot(500, this, [this] {
                if (!m_till)
                    return;
                QListView* grid = m_till->products()->productGrid();
                QAbstractItemModel* model = grid->model();
                for (int row = 0; row < model->rowCount(); ++row) {
                    const QModelIndex index = model->index(row, 0);
                    if (index.data(ProductNameRole).toString() != kProduct)
                        continue;
                    grid->scrollTo(index);
                    const QPoint p = centreOf(grid->viewport(), grid->visualRect(index));
                    QWidget* search = m_till->products()->searchEdit();
                    const QPoint q = centreOf(search, search->rect());
                    shoot(QStringLiteral("2-till.png"));
                    say(QStringLiteral("TILL %1 %2 %3 %4").arg(p.x()).arg(p.y()).arg(q.x()).arg(q.y()));
                }
            });
        }
        auto* payment = qobject_cast<PaymentDialog*>(modal);
        if (!m_stages.contains("payment") && payment && payment->isVisible()) {
            m_stages << "payment";
            QPointer<PaymentDialog> guarded(payment);
            QTimer::singleShot(500, this, [this, guarded] {
                if (!guarded)
                    return;
                auto* cash = guarded->findChild<QDoubleSpinBox*>(QStringLiteral("cashAmount"));
                const QPoint p = centreOf(cash, cash->rect());
                shoot(QStringLiteral("3-payment.png"));
                say(QStringLiteral("PAYMENT %1 %2").arg(p.x()).arg(p.y()));
            });
        }
        if (!m_stages.contains("sold")
            && till->statusArea()->statusLabel()->text().startsWith(QStringLiteral("Sale #"))) {
            m_stages << "sold";
            QLabel* toast = till->toastPresenter()->current();
            const QString toastText = toast ? toast->text() : QString();
            QTimer::singleShot(300, this, [this, toastText] {
                shoot(QStringLiteral("4-sold.png"));
                say(QStringLiteral("TOAST ") + toastText);
                if (m_till)
                    say(QStringLiteral("SOLD ") + m_till->statusArea()->statusLabel()->text());
            });
        }
    }

    QString m_shots;
    QTimer m_timer;
    QSet<QByteArray> m_stages;
    QPointer<MainWindow> m_till;
    QString m_status;
    QPointer<QWidget> m_modal;
    QPointer<QWindow> m_focus;
};

int runTill(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvanePOS"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOS"));
    Database database;
    if (!database.initialize(true)) {
        std::fputs(qPrintable(QStringLiteral("FAILED ") + database.getLastError() + QLatin1Char('\n')), stdout);
        return 2;
    }
    Startup::prepareLook(app);
    TillProbe probe(qEnvironmentVariable("QUORVANE_SHOTS"));
    return Startup::runLoginLoop(database);
}

// ---- The test: the X server, the child and xdotool.

// A display number nobody uses: no lock file and no socket.
int freeDisplay()
{
    for (int n = 71; n < 200; ++n)
        if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))
            && !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            return n;
    return -1;
}

} // namespace

class TestTillXvfb : public QObject
{
    Q_OBJECT

private:
    QString m_xdotool;
    QString m_display;
    QProcess m_server;
    QProcess m_till;
    QStringList m_heard;

    // Waits for the child's next line that starts with `word`.
    QString await(const QString& word, int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        for (;;) {
            while (m_till.canReadLine()) {
                const QString line = QString::fromUtf8(m_till.readLine()).trimmed();
                m_heard << line;
                if (line.startsWith(word))
                    return line.mid(word.size()).trimmed();
            }
            if (deadline.hasExpired() || m_till.state() == QProcess::NotRunning)
                return QStringLiteral("<none>");
            m_till.waitForReadyRead(100);
        }
    }

    bool xdo(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        p.setProcessEnvironment(env);
        p.start(m_xdotool, args);
        return p.waitForFinished(10000) && p.exitCode() == 0;
    }

    // A person's pace, with a pause before and after: the keyboard-wedge
    // reader takes four or more keys less than 100 ms apart followed by
    // Enter for a scanned code. xdotool spends half its delay between the
    // press and the release of a key, so 300 gives 150 ms per key.
    bool typeSlowly(const QString& text)
    {
        QTest::qWait(250);
        const bool typed = xdo({"type", "--delay", "300", text});
        QTest::qWait(250);
        return typed;
    }

private slots:
    void cleanup()
    {
        if (m_till.state() != QProcess::NotRunning) {
            m_till.kill();
            m_till.waitForFinished(5000);
        }
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
        }
    }

    void cashierSellsWithRealKeysAndMouse()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        m_xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xvfb.isEmpty() || m_xdotool.isEmpty())
            QSKIP("Xvfb or xdotool is not installed (scripts/setup.sh installs both)");

        // The till's data: the sample shop and one cashier.
        QString dataHome;
        int chocolateStock = 0;
        {
            TestEnv::clearSettings();
            TestDatabase t(true, true);
            dataHome = qEnvironmentVariable("XDG_DATA_HOME");
            AccountFixture::Account cashier;
            cashier.username = QStringLiteral("wanjiku");
            cashier.password = QStringLiteral("till-pass-1");
            cashier.fullName = QStringLiteral("Wanjiku Cashier");
            QVERIFY(AccountFixture::insert(cashier) > 0);
            chocolateStock =
                TestSql::scalar(QStringLiteral("SELECT stock_quantity FROM products WHERE name = ?"), {kProduct}).toInt();
        }

        const int display = freeDisplay();
        QVERIFY(display > 0);
        m_display = QStringLiteral(":%1").arg(display);
        m_server.start(xvfb, {m_display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
        QVERIFY(m_server.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)), 10000);

        // Kept where QUORVANE_SCREENSHOTS names, else in the private home.
        QString shots = qEnvironmentVariable("QUORVANE_SCREENSHOTS");
        if (shots.isEmpty())
            shots = TestEnv::newFolder(QStringLiteral("screens"));
        QDir().mkpath(shots);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        env.insert(QStringLiteral("QUORVANE_SHOTS"), shots);
        m_till.setProcessEnvironment(env);
        m_till.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_till.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--till")});
        QVERIFY(m_till.waitForStarted(5000));

        // Sign in: the name field has the focus.
        QCOMPARE(await(QStringLiteral("SIGNIN")), QString());
        QVERIFY(typeSlowly(QStringLiteral("wanjiku")));
        QVERIFY(xdo({"key", "Tab"}));
        QVERIFY(typeSlowly(QStringLiteral("till-pass-1")));
        QVERIFY(xdo({"key", "Return"}));

        // Click the product's card.
        const QStringList card = await(QStringLiteral("TILL")).split(QLatin1Char(' '));
        QCOMPARE(card.size(), 4);
        QVERIFY(xdo({"mousemove", card[0], card[1], "click", "1"}));
        QCOMPARE(await(QStringLiteral("CART")), QStringLiteral("1"));

        // The checkout key, the cash handed over, Enter.
        QVERIFY(xdo({"key", "F2"}));
        const QStringList cash = await(QStringLiteral("PAYMENT")).split(QLatin1Char(' '));
        QCOMPARE(cash.size(), 2);
        QVERIFY(xdo({"mousemove", cash[0], cash[1], "click", "1"}));
        QVERIFY(xdo({"key", "ctrl+a"}));
        QVERIFY(typeSlowly(QStringLiteral("500")));
        QVERIFY(xdo({"key", "Return"}));

        const QString toast = await(QStringLiteral("TOAST"));
        const QString sold = await(QStringLiteral("SOLD"));
        QVERIFY2(sold.startsWith(QStringLiteral("Sale #1 complete — Change due: ")), qPrintable(m_heard.join('|')));
        QCOMPARE(toast, sold);
        // With no window manager the keyboard focus does not come back to
        // the till by itself once the payment window has gone.
        // Back in the till window (the cashier clicks into it: with no
        // window manager the focus does not return by itself), then Exit.
        QVERIFY(xdo({"mousemove", card[2], card[3], "click", "1"}));
        QTest::qWait(200);
        QVERIFY(xdo({"key", "ctrl+q"}));
        const bool ended = m_till.waitForFinished(15000);
        m_heard << QString::fromUtf8(m_till.readAll()).split(QLatin1Char('\n'));
        QVERIFY2(ended, qPrintable(m_heard.join('|')));
        QCOMPARE(m_till.exitCode(), 0);

        // The recorded sale.
        {
            QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("xvfb-check"));
            check.setDatabaseName(dataHome + QStringLiteral("/QuorvanePOS/QuorvanePOS/pos_database.db"));
            QVERIFY(check.open());
            QCOMPARE(TestSql::scalar(QStringLiteral("SELECT COUNT(*) FROM sales"), {}, check).toInt(), 1);
            QCOMPARE(TestSql::scalar(QStringLiteral("SELECT cashier FROM sales"), {}, check).toString(),
                     QStringLiteral("wanjiku"));
            QCOMPARE(TestSql::scalar(QStringLiteral("SELECT amount_paid FROM sales"), {}, check).toLongLong(), 50000);
            const qint64 total = TestSql::scalar(QStringLiteral("SELECT total FROM sales"), {}, check).toLongLong();
            QCOMPARE(TestSql::scalar(QStringLiteral("SELECT change_due FROM sales"), {}, check).toLongLong(),
                     50000 - total);
            QCOMPARE(TestSql::scalar(QStringLiteral("SELECT product_name FROM sale_items"), {}, check).toString(),
                     kProduct);
            QCOMPARE(TestSql::scalar(QStringLiteral("SELECT method FROM sale_payments"), {}, check).toString(),
                     QStringLiteral("Cash"));
            QCOMPARE(TestSql::scalar(QStringLiteral("SELECT stock_quantity FROM products WHERE name = ?"), {kProduct},
                                     check)
                         .toInt(),
                     chocolateStock - 1);
            check.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("xvfb-check"));
        for (const char* shot : {"1-signin.png", "2-till.png", "3-payment.png", "4-sold.png"})
            QVERIFY2(QFileInfo(shots + QLatin1Char('/') + QLatin1String(shot)).size() > 0, shot);
        qInfo() << "Screenshots in" << shots;
    }
};

int main(int argc, char* argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--till") == 0)
        return runTill(argc, argv);
    TestEnv::prepare();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvanePOS"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOS"));
    TestTillXvfb tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_tillxvfb.moc"
