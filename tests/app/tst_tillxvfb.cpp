// One sale on a real X display with real input: the test starts its own
// Xvfb, runs the till in a child process on it (this same program started
// with --till) and types and clicks through xdotool, as a cashier would.
// The child reports where things are and takes screenshots; the test
// checks the recorded sale in the database afterwards. It skips when Xvfb
// or xdotool is not installed.

#include "access/accountfixture.h"
#include "access/settingsmanager.h"
#include "app/mainwindow.h"
#include "app/productspanel.h"
#include "app/startup.h"
#include "app/statusbarpanel.h"
#include "app/toast.h"
#include "backoffice/saleshistorydialog.h"
#include "data/database.h"
#include "selling/barcodereader.h"
#include "selling/cartservice.h"
#include "selling/discountdialog.h"
#include "selling/paymentdialog.h"
#include "app/cartpanel.h"
#include "data/productrepository.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testsql.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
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
#include <QScrollArea>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

const QString kProduct = QStringLiteral("Chocolate Bar");
constexpr int ProductNameRole = Qt::UserRole + 2;

// ---- The child: the till on the X display, with a probe that says where
// the cashier has to click and keeps screenshots of each stage.

// The centre of the sign-in window's name field (its first field), where
// the cashier clicks before typing: a click gives the focus with or without
// a window manager.
QString nameFieldOf(const QWidget* login)
{
    const QList<QLineEdit*> fields = login ? login->findChildren<QLineEdit*>() : QList<QLineEdit*>();
    if (fields.isEmpty())
        return QStringLiteral("none");
    const QPoint centre = fields.first()->mapToGlobal(fields.first()->rect().center());
    return QStringLiteral("%1 %2").arg(centre.x()).arg(centre.y());
}

// Calls `ready` once the window says it is on the screen: mapped and
// exposed, active (where a window manager hands out the focus), and keeping
// its place and size for a moment (the window manager has placed and
// maximised it). Its own signals decide, not a fixed
// wait, so a loaded machine only makes it later. After a generous ceiling
// it calls `ready` all the same with what it saw, for the failure report.
class SettleWatch : public QObject
{
public:
    enum Focus { Active, AnyFocus };

    SettleWatch(QWidget* window, std::function<void(const QString& unsettled)> ready, Focus focus = Active)
        : QObject(window)
        , m_window(window)
        , m_ready(std::move(ready))
        , m_needsActive(focus == Active)
    {
        window->winId(); // makes the QWindow
        QWindow* handle = window->windowHandle();
        handle->installEventFilter(this);
        const auto restart = [this] { m_quiet.start(); };
        connect(handle, &QWindow::activeChanged, this, restart);
        connect(handle, &QWindow::visibleChanged, this, restart);
        connect(handle, &QWindow::windowStateChanged, this, restart);
        connect(handle, &QWindow::xChanged, this, restart);
        connect(handle, &QWindow::yChanged, this, restart);
        connect(handle, &QWindow::widthChanged, this, restart);
        connect(handle, &QWindow::heightChanged, this, restart);
        m_quiet.setSingleShot(true);
        m_quiet.setInterval(400);
        connect(&m_quiet, &QTimer::timeout, this, [this] {
            if (settled())
                finish(QString());
        });
        m_ceiling.setSingleShot(true);
        connect(&m_ceiling, &QTimer::timeout, this, [this] { finish(seen()); });
        m_ceiling.start(90000);
        m_quiet.start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose)
            m_quiet.start();
        return QObject::eventFilter(watched, event);
    }

private:
    bool settled() const
    {
        const QWindow* handle = m_window->windowHandle();
        return m_window->isVisible() && handle && handle->isExposed() && (!m_needsActive || handle->isActive());
    }

    QString seen() const
    {
        const QWindow* handle = m_window->windowHandle();
        return QStringLiteral("visible=%1 exposed=%2 active=%3 state=%4 frame=%5,%6 %7x%8")
            .arg(m_window->isVisible())
            .arg(handle && handle->isExposed())
            .arg(handle && handle->isActive())
            .arg(handle ? int(handle->windowStates()) : -1)
            .arg(m_window->frameGeometry().x())
            .arg(m_window->frameGeometry().y())
            .arg(m_window->frameGeometry().width())
            .arg(m_window->frameGeometry().height());
    }

    void finish(const QString& unsettled)
    {
        if (m_done)
            return;
        m_done = true;
        m_quiet.stop();
        m_ceiling.stop();
        m_ready(unsettled);
        deleteLater();
    }

    QWidget* m_window;
    std::function<void(const QString&)> m_ready;
    QTimer m_quiet;
    QTimer m_ceiling;
    bool m_needsActive = true;
    bool m_done = false;
};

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
            QPointer<QWidget> guarded(modal);
            new SettleWatch(modal, [this, guarded](const QString& unsettled) {
                if (!unsettled.isEmpty())
                    say(QStringLiteral("UNSETTLED sign-in ") + unsettled);
                shoot(QStringLiteral("1-signin.png"));
                say(QStringLiteral("SIGNIN ") + nameFieldOf(guarded));
            }, SettleWatch::AnyFocus);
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
            new SettleWatch(till, [this](const QString& unsettled) {
                if (!unsettled.isEmpty())
                    say(QStringLiteral("UNSETTLED till ") + unsettled);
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
            }, SettleWatch::AnyFocus);
        }
        auto* payment = qobject_cast<PaymentDialog*>(modal);
        if (!m_stages.contains("payment") && payment && payment->isVisible()) {
            m_stages << "payment";
            QPointer<PaymentDialog> guarded(payment);
            new SettleWatch(payment, [this, guarded](const QString& unsettled) {
                if (!unsettled.isEmpty())
                    say(QStringLiteral("UNSETTLED payment ") + unsettled);
                if (!guarded)
                    return;
                auto* cash = guarded->findChild<QDoubleSpinBox*>(QStringLiteral("cashAmount"));
                const QPoint p = centreOf(cash, cash->rect());
                shoot(QStringLiteral("3-payment.png"));
                say(QStringLiteral("PAYMENT %1 %2").arg(p.x()).arg(p.y()));
            }, SettleWatch::AnyFocus);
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


// ---- The child for the screen-size run: it says where the window, the
// CHECKOUT button, the status bar, the cart lines and the payment window
// lie, and which fields the test types into; it reports every scan.

QString rectText(const QRect& r)
{
    return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect globalRect(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// Cart lines whose whole row lies in the view and whose product name fits
// its column without a word cut.
int readableCartLines(QTableView* table)
{
    QAbstractItemModel* model = table->model();
    const QRect viewport = table->viewport()->rect();
    const int width = table->columnWidth(0) - 8;
    int readable = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const QRect cell = table->visualRect(index);
        if (!viewport.contains(cell))
            continue;
        QFont font = table->font();
        font.setBold(true);
        const QFontMetrics metrics(font);
        const QString name = index.data().toString();
        bool fits = true;
        for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            fits = fits && metrics.horizontalAdvance(word) <= width;
        const QRect wrapped = metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, name);
        if (fits && wrapped.height() <= cell.height())
            ++readable;
    }
    return readable;
}

class FitProbe : public QObject
{
public:
    explicit FitProbe(QString shots, QString size)
        : m_shots(std::move(shots))
        , m_size(std::move(size))
    {
        connect(&m_timer, &QTimer::timeout, this, &FitProbe::look);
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
            screen->grabWindow(0).save(m_shots + QLatin1Char('/') + m_size + QLatin1Char('-') + name);
    }

    void later(int ms, std::function<void()> step)
    {
        QTimer::singleShot(ms, this, [this, step = std::move(step)] {
            if (m_till)
                step();
        });
    }

    void look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!m_stages.contains("signin") && modal && modal->isVisible() && modal->inherits("LoginDialog")) {
            m_stages << "signin";
            QPointer<QWidget> guarded(modal);
            new SettleWatch(modal, [this, guarded](const QString& unsettled) {
                if (!unsettled.isEmpty())
                    say(QStringLiteral("UNSETTLED sign-in ") + unsettled);
                say(QStringLiteral("SIGNIN ") + nameFieldOf(guarded));
            });
        }
        if (!m_stages.contains("preferences") && modal && modal->isVisible() && modal->inherits("SettingsDialog")) {
            m_stages << "preferences";
            QPointer<QWidget> prefs(modal);
            new SettleWatch(modal, [this, prefs](const QString& unsettled) {
                if (!unsettled.isEmpty())
                    say(QStringLiteral("UNSETTLED preferences ") + unsettled);
                if (prefs)
                    say(QStringLiteral("PREFERENCES ") + rectText(prefs->frameGeometry()));
            });
        }
        if (!m_till) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* m = qobject_cast<MainWindow*>(w); m && m->isVisible() && m->barcodes())
                    m_till = m;
            if (m_till) {
                connect(m_till->barcodes(), &BarcodeReader::barcodeScanned, this,
                        [this](const QString& code) { say(QStringLiteral("SCAN ") + code); });
                connect(m_till->carts(), &CartService::cartContentChanged, this, [this] {
                    if (m_till && m_till->carts()->current())
                        say(QStringLiteral("CART %1").arg(m_till->carts()->current()->items.size()));
                });
                // Measured once the window manager has placed and maximized it.
                new SettleWatch(m_till, [this](const QString& unsettled) {
                    if (!unsettled.isEmpty())
                        say(QStringLiteral("UNSETTLED till ") + unsettled);
                    if (m_till)
                        measureTill();
                });
            }
            return;
        }
        auto* payment = qobject_cast<PaymentDialog*>(modal);
        if (!m_stages.contains("payment") && payment && payment->isVisible()) {
            m_stages << "payment";
            for (QCheckBox* box : payment->findChildren<QCheckBox*>())
                box->setChecked(true);
            QPointer<PaymentDialog> guarded(payment);
            later(1000, [this, guarded] {
                if (!guarded)
                    return;
                auto* confirm = guarded->findChild<QPushButton*>(QStringLiteral("confirmButton"));
                QPushButton* cancel = nullptr;
                for (QPushButton* b : guarded->findChildren<QPushButton*>())
                    if (b->text() == QStringLiteral("Cancel"))
                        cancel = b;
                shoot(QStringLiteral("payment.png"));
                say(QStringLiteral("PAYMENT %1 | %2 | %3")
                        .arg(rectText(guarded->frameGeometry()), rectText(globalRect(confirm)),
                             rectText(cancel ? globalRect(cancel) : QRect())));
                auto* ref = guarded->findChild<QLineEdit*>(QStringLiteral("cardRef"));
                ref->ensurePolished();
                if (auto* area = guarded->findChild<QScrollArea*>())
                    area->ensureWidgetVisible(ref);
                watch(ref, QStringLiteral("CARDREF"));
            });
        }
    }

    void watch(QLineEdit* field, const QString& word)
    {
        if (m_watched)
            disconnect(m_watched, nullptr, this, nullptr);
        m_watched = field;
        connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { say(QStringLiteral("TEXT ") + text); });
        later(300, [this, field = QPointer<QLineEdit>(field), word] {
            if (field)
                say(word + QLatin1Char(' ')
                    + QStringLiteral("%1 %2").arg(field->mapToGlobal(field->rect().center()).x())
                          .arg(field->mapToGlobal(field->rect().center()).y()));
        });
    }

    QToolButton* overflowButton() const
    {
        auto* bar = m_till->findChild<QToolBar*>(QStringLiteral("quickActionsToolBar"));
        auto* more = bar ? bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")) : nullptr;
        return more && more->isVisible() ? more : nullptr;
    }

    void measureTill()
    {
        QScreen* screen = m_till->screen();
        QToolButton* more = overflowButton();
        say(QStringLiteral("FIT %1 | %2 | %3 | %4 | %5")
                .arg(rectText(screen->geometry()), rectText(m_till->frameGeometry()),
                     rectText(globalRect(m_till->cartSide()->checkoutButton())),
                     rectText(globalRect(m_till->statusBar())), more ? rectText(globalRect(more)) : QStringLiteral("none")));
        // Five products in the cart, the longest names of the catalogue.
        QList<Product> products;
        for (const Product& p : m_database->products()->getAllProducts())
            if (p.stockQuantity > 5)
                products << p;
        std::sort(products.begin(), products.end(),
                  [](const Product& a, const Product& b) { return a.name.size() > b.name.size(); });
        for (int i = 0; i < 5 && i < products.size(); ++i)
            m_till->addToCart(products.at(i), 1);
        later(800, [this] {
            QTableView* table = m_till->cartSide()->cartTable();
            shoot(QStringLiteral("cart.png"));
            say(QStringLiteral("LINES %1 %2 | %3")
                    .arg(table->model()->rowCount())
                    .arg(readableCartLines(table))
                    .arg(rectText(globalRect(m_till->cartSide()->checkoutButton()))));
        });
    }

public:
    // The test's next step, read from the child's standard input.
    void command(const QString& line)
    {
        if (!m_till)
            return;
        if (line == QLatin1String("checkout")) {
            QTimer::singleShot(0, m_till, [till = m_till] { till->onCheckout(); });
        } else if (line == QLatin1String("discount")) {
            if (QWidget* modal = QApplication::activeModalWidget())
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
            later(300, [this] {
                auto* dialog = new DiscountDialog(50000, m_till);
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                dialog->show();
                m_dialog = dialog;
                later(500, [this] {
                    if (m_dialog)
                        watch(m_dialog->findChild<QLineEdit*>(QStringLiteral("reasonField")),
                              QStringLiteral("REASON"));
                });
            });
        } else if (line == QLatin1String("search")) {
            if (m_dialog)
                m_dialog->close();
            later(300, [this] {
                m_till->activateWindow();
                watch(m_till->products()->searchEdit(), QStringLiteral("SEARCH"));
            });
        } else if (line == QLatin1String("history")) {
            QTimer::singleShot(0, m_till, [till = m_till] { till->onViewSalesHistory(); });
            // Said once the window is shown and exposed, however long a busy
            // machine takes to map it.
            auto* poll = new QTimer(this);
            auto* ceiling = new QElapsedTimer;
            ceiling->start();
            connect(poll, &QTimer::timeout, this, [this, poll, ceiling] {
                SalesHistoryDialog* history = nullptr;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<SalesHistoryDialog*>(w); d && d->isVisible() && d->windowHandle()
                                                                         && d->windowHandle()->isExposed())
                        history = d;
                if (!history && ceiling->elapsed() < 90000)
                    return;
                poll->deleteLater();
                delete ceiling;
                if (!history) {
                    say(QStringLiteral("HISTORY none"));
                    return;
                }
                QStringList rects{rectText(history->frameGeometry())};
                for (const QString& text : {QStringLiteral("Close"), QStringLiteral("Search"), QStringLiteral("Export CSV")})
                    for (QPushButton* b : history->findChildren<QPushButton*>())
                        if (b->text() == text)
                            rects << rectText(globalRect(b));
                shoot(QStringLiteral("history.png"));
                say(QStringLiteral("HISTORY ") + rects.join(QStringLiteral(" | ")));
                history->close();
            });
            poll->start(100);
        } else if (line == QLatin1String("prefs")) {
            // The Preferences button, once it is on the bar or the
            // overflow has brought it out.
            QAction* preferences = nullptr;
            for (QAction* a : m_till->findChildren<QAction*>())
                if (QString(a->text()).remove(QLatin1Char('&')) == QLatin1String("Preferences"))
                    preferences = a;
            auto* bar = m_till->findChild<QToolBar*>(QStringLiteral("quickActionsToolBar"));
            QPointer<QWidget> button = bar && preferences ? bar->widgetForAction(preferences) : nullptr;
            auto* poll = new QTimer(this);
            auto* ceiling = new QElapsedTimer;
            ceiling->start();
            connect(poll, &QTimer::timeout, this, [this, poll, ceiling, button] {
                const bool shown = button && button->isVisible() && button->width() > 0;
                if (!shown && ceiling->elapsed() < 60000)
                    return;
                poll->deleteLater();
                delete ceiling;
                say(QStringLiteral("PREFS ") + (shown ? rectText(globalRect(button)) : QStringLiteral("none")));
            });
            poll->start(100);
        } else if (line == QLatin1String("close")) {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
            later(0, [this] { say(QStringLiteral("CLOSED")); });
        } else if (line == QLatin1String("quit")) {
            QCoreApplication::exit(0);
        }
    }

    Database* m_database = nullptr;

private:
    QString m_shots;
    QString m_size;
    QTimer m_timer;
    QSet<QByteArray> m_stages;
    QPointer<MainWindow> m_till;
    QPointer<QLineEdit> m_watched;
    QPointer<QDialog> m_dialog;
};

// ---- The child for the input run: it opens the inventory grid's Barcode
// cell or the payment window on the test's word and says where their
// fields lie, what the cell receives and what the till scans.

class InputProbe : public QObject
{
public:
    InputProbe()
    {
        connect(&m_timer, &QTimer::timeout, this, &InputProbe::look);
        m_timer.start(100);
    }

    void command(const QString& line)
    {
        if (!m_till)
            return;
        if (line == QLatin1String("inventory")) {
            QTimer::singleShot(0, m_till, [till = m_till] { till->onManageInventory(); });
            QTimer::singleShot(1500, this, [this] { editBarcodeCell(); });
        } else if (line == QLatin1String("pay")) {
            for (const Product& p : m_database->products()->getAllProducts()) {
                if (p.stockQuantity > 0) {
                    m_till->addToCart(p, 1);
                    break;
                }
            }
            QTimer::singleShot(0, m_till, [till = m_till] { till->onCheckout(); });
        } else if (line == QLatin1String("cash?")) {
            if (auto* payment = qobject_cast<PaymentDialog*>(QApplication::activeModalWidget()))
                say(QStringLiteral("CASHNOW ")
                    + payment->findChild<QDoubleSpinBox*>(QStringLiteral("cashAmount"))->text());
        } else if (line == QLatin1String("quit")) {
            if (QWidget* modal = QApplication::activeModalWidget())
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
            QTimer::singleShot(200, [] { QCoreApplication::exit(0); });
        }
    }

    Database* m_database = nullptr;

private:
    void say(const QString& line)
    {
        std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
    }

    void look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!m_signIn && modal && modal->isVisible() && modal->inherits("LoginDialog")) {
            m_signIn = true;
            QPointer<QWidget> guarded(modal);
            new SettleWatch(modal, [this, guarded](const QString& unsettled) {
                if (!unsettled.isEmpty())
                    say(QStringLiteral("UNSETTLED sign-in ") + unsettled);
                say(QStringLiteral("SIGNIN ") + nameFieldOf(guarded));
            });
        }
        if (!m_till) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* m = qobject_cast<MainWindow*>(w); m && m->isVisible() && m->barcodes())
                    m_till = m;
            if (!m_till)
                return;
            connect(m_till->barcodes(), &BarcodeReader::barcodeScanned, this,
                    [this](const QString& code) { say(QStringLiteral("SCAN ") + code); });
            connect(m_till->carts(), &CartService::cartContentChanged, this, [this] {
                if (m_till && m_till->carts()->current())
                    say(QStringLiteral("CART %1").arg(m_till->carts()->current()->items.size()));
            });
            QTimer::singleShot(1000, this, [this] { say(QStringLiteral("READY")); });
            return;
        }
        const QString status = m_till->statusArea()->statusLabel()->text();
        if (status != m_status) {
            m_status = status;
            say(QStringLiteral("STATUS ") + status);
        }
        auto* payment = qobject_cast<PaymentDialog*>(modal);
        if (payment && payment->isVisible() && payment != m_payment) {
            m_payment = payment;
            QTimer::singleShot(800, this, [this] {
                if (!m_payment)
                    return;
                // The cashier's focus is on the Cash box, not in the amount.
                m_payment->findChild<QCheckBox*>(QStringLiteral("cashCheck"))->setFocus();
                auto* cash = m_payment->findChild<QDoubleSpinBox*>(QStringLiteral("cashAmount"));
                const QPoint p = cash->mapToGlobal(cash->rect().center());
                say(QStringLiteral("CASH %1 %2 %3").arg(p.x()).arg(p.y()).arg(cash->text()));
            });
        }
    }

    // The first row's Barcode cell of the inventory's editable grid, with
    // its tab brought to the front and its editor open.
    void editBarcodeCell()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w == m_till)
                continue;
            for (QTableView* view : w->findChildren<QTableView*>()) {
                QAbstractItemModel* model = view->model();
                for (int column = 0; model && model->rowCount() > 0 && column < model->columnCount(); ++column) {
                    const QModelIndex cell = model->index(0, column);
                    if (model->headerData(column, Qt::Horizontal).toString() != QLatin1String("Barcode")
                        || !(model->flags(cell) & Qt::ItemIsEditable))
                        continue;
                    for (QTabWidget* tabs : w->findChildren<QTabWidget*>())
                        for (int page = 0; page < tabs->count(); ++page)
                            if (tabs->widget(page)->isAncestorOf(view))
                                tabs->setCurrentIndex(page);
                    w->activateWindow();
                    QTimer::singleShot(500, this, [this, view = QPointer<QTableView>(view), cell] {
                        if (!view)
                            return;
                        view->setFocus();
                        view->scrollTo(cell);
                        view->setCurrentIndex(cell);
                        view->edit(cell);
                        auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(cell));
                        if (!editor) {
                            say(QStringLiteral("CELL none"));
                            return;
                        }
                        connect(editor, &QLineEdit::textChanged, this,
                                [this](const QString& text) { say(QStringLiteral("TEXT ") + text); });
                        const QPoint p = editor->mapToGlobal(editor->rect().center());
                        say(QStringLiteral("CELL %1 %2").arg(p.x()).arg(p.y()));
                    });
                    return;
                }
            }
        }
        say(QStringLiteral("CELL none"));
    }

    QTimer m_timer;
    QPointer<MainWindow> m_till;
    QPointer<PaymentDialog> m_payment;
    QString m_status;
    bool m_signIn = false;
};

// Hands each line the test writes to the child's standard input to `command`.
void readCommands(QObject* context, std::function<void(const QString&)> command)
{
    auto* input = new QSocketNotifier(0, QSocketNotifier::Read, context);
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(input, &QSocketNotifier::activated, context, [input, pending, command] {
        char chunk[256];
        const ssize_t got = ::read(0, chunk, sizeof chunk);
        if (got <= 0) {
            input->setEnabled(false);
            return;
        }
        pending->append(chunk, got);
        for (qsizetype end = pending->indexOf('\n'); end >= 0; end = pending->indexOf('\n')) {
            command(QString::fromUtf8(pending->left(end)).trimmed());
            pending->remove(0, end + 1);
        }
    });
}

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
    const QString size = qEnvironmentVariable("QUORVANE_FIT");
    if (!size.isEmpty()) {
        FitProbe probe(qEnvironmentVariable("QUORVANE_SHOTS"), size);
        probe.m_database = &database;
        readCommands(&probe, [&probe](const QString& line) { probe.command(line); });
        return Startup::runLoginLoop(database);
    }
    if (qEnvironmentVariableIsSet("QUORVANE_INPUT")) {
        InputProbe probe;
        probe.m_database = &database;
        readCommands(&probe, [&probe](const QString& line) { probe.command(line); });
        return Startup::runLoginLoop(database);
    }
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
    QProcess m_manager;
    QProcess m_till;
    QStringList m_heard;

    // Waits for the child's next line that starts with `word`. The ceiling
    // is generous: a loaded machine makes the child slow, not wrong; a
    // child that ended stops the wait at once.
    QString await(const QString& word, int ms = 60000)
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

    // Keeps reading the child's lines for `ms`.
    void drain(int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired() && m_till.state() != QProcess::NotRunning) {
            m_till.waitForReadyRead(50);
            while (m_till.canReadLine())
                m_heard << QString::fromUtf8(m_till.readLine()).trimmed();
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


    struct Shop
    {
        QString dataHome; // empty when the shop could not be made
        QString chocolateCode;
        int chocolateStock = 0;
    };

    // The sample shop, named (so no setup wizard opens), and one account
    // of the given role in a fresh private data folder.
    static Shop makeShop(const QString& role = QStringLiteral("Cashier"))
    {
        TestEnv::clearSettings();
        TestDatabase t(true, true);
        {
            SettingsManager settings;
            settings.settings().businessName = QStringLiteral("Duka la Majaribio");
            if (!settings.save())
                return {};
        }
        AccountFixture::Account cashier;
        cashier.role = role;
        cashier.username = QStringLiteral("wanjiku");
        cashier.password = QStringLiteral("till-pass-1");
        cashier.fullName = QStringLiteral("Wanjiku Cashier");
        Shop shop;
        if (AccountFixture::insert(cashier) <= 0)
            return shop;
        shop.dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        shop.chocolateCode =
            TestSql::scalar(QStringLiteral("SELECT barcode FROM products WHERE name = ?"), {kProduct}).toString();
        shop.chocolateStock =
            TestSql::scalar(QStringLiteral("SELECT stock_quantity FROM products WHERE name = ?"), {kProduct}).toInt();
        return shop;
    }

    // Runs this program as the till on the display; screenshots go where
    // QUORVANE_SCREENSHOTS names, else into the private home.
    bool startTill(const QString& dataHome, const QString& fitSize, QString* shotsOut)
    {
        QString shots = qEnvironmentVariable("QUORVANE_SCREENSHOTS");
        if (shots.isEmpty())
            shots = TestEnv::newFolder(QStringLiteral("screens"));
        QDir().mkpath(shots);
        *shotsOut = shots;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        env.insert(QStringLiteral("QUORVANE_SHOTS"), shots);
        if (!fitSize.isEmpty())
            env.insert(QStringLiteral("QUORVANE_FIT"), fitSize);
        m_till.setProcessEnvironment(env);
        m_till.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_till.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--till")});
        return m_till.waitForStarted(5000);
    }

    // Sign in: a click into the name field, then the keys. The window
    // reports itself once it is shown (its ceiling is 90 s).
    bool signInAsCashier()
    {
        const QStringList at = await(QStringLiteral("SIGNIN"), 150000).split(QLatin1Char(' '));
        if (at.size() != 2)
            return false;
        return xdo({"mousemove", at[0], at[1], "click", "1"}) && typeSlowly(QStringLiteral("wanjiku"))
            && xdo({"key", "Tab"}) && typeSlowly(QStringLiteral("till-pass-1")) && xdo({"key", "Return"});
    }

    // Starts an X server of the given size, with the window manager when
    // one is installed; false when it did not come up.
    bool startDisplay(const QString& size, bool withWindowManager)
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const int display = freeDisplay();
        if (display < 0)
            return false;
        m_display = QStringLiteral(":%1").arg(display);
        m_server.start(xvfb, {m_display, "-screen", "0", size + QStringLiteral("x24"), "-nolisten", "tcp"});
        if (!m_server.waitForStarted(5000))
            return false;
        QDeadlineTimer up(10000);
        while (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)) && !up.hasExpired())
            QTest::qWait(50);
        if (!withWindowManager)
            return true;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        m_manager.setProcessEnvironment(env);
        m_manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_manager.start(QStandardPaths::findExecutable(QStringLiteral("openbox")), {});
        if (!m_manager.waitForStarted(5000))
            return false;
        // The manager manages once it announces its desktops; a window
        // mapped before that would stay unmanaged and without focus.
        QDeadlineTimer managing(60000);
        while (!xdo({"get_desktop"})) {
            if (managing.hasExpired() || m_manager.state() == QProcess::NotRunning)
                return false;
            QTest::qWait(100);
        }
        return true;
    }

    static QRect rectOf(const QString& text)
    {
        const QStringList p = text.trimmed().split(QLatin1Char(' '));
        if (p.size() != 4)
            return {};
        return QRect(p[0].toInt(), p[1].toInt(), p[2].toInt(), p[3].toInt());
    }

    void tell(const QByteArray& line)
    {
        m_till.write(line + '\n');
        m_till.waitForBytesWritten(2000);
    }

    // Every line heard since `from` that starts with `word`.
    QStringList heardSince(qsizetype from, const QString& word) const
    {
        QStringList lines;
        for (qsizetype i = from; i < m_heard.size(); ++i)
            if (m_heard.at(i).startsWith(word))
                lines << m_heard.at(i);
        return lines;
    }

    // Clicks the field at `at` and types at the given time from one key
    // press to the next, in one xdotool run (its delay is the time from a
    // press to the second press after it); a CR at the end is a Return.
    QString typeInto(const QString& at, const QString& text, int msPerKey, bool withReturn)
    {
        const QStringList p = at.split(QLatin1Char(' '));
        if (p.size() != 2)
            return QStringLiteral("<no field>");
        xdo({"mousemove", p[0], p[1], "click", "1"});
        QTest::qWait(300);
        xdo({"type", "--delay", QString::number(msPerKey * 2), withReturn ? text + QLatin1Char('\r') : text});
        QTest::qWait(600);
        return QString();
    }

private slots:
    void tillFitsTheScreen_data()
    {
        QTest::addColumn<QString>("size");
        QTest::newRow("1366x768") << QStringLiteral("1366x768");
        QTest::newRow("1024x768") << QStringLiteral("1024x768");
        // A screen roomier than the till's first size: the window opens
        // unmaximised, and its overflow button stays inside it.
        QTest::newRow("1680x1050") << QStringLiteral("1680x1050");
    }

    void tillFitsTheScreen()
    {
        QFETCH(QString, size);
        m_xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() || m_xdotool.isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            QSKIP("Xvfb, xdotool or openbox is not installed (scripts/setup.sh installs them)");
        m_heard.clear();

        // The owner at the till: Preferences opens for them.
        const Shop shop = makeShop(QStringLiteral("Admin"));
        const QString& dataHome = shop.dataHome;
        QVERIFY(!dataHome.isEmpty());
        const QString& chocolateCode = shop.chocolateCode;
        QVERIFY(startDisplay(size, true));
        QString shots;
        QVERIFY(startTill(dataHome, size, &shots));
        QVERIFY2(signInAsCashier(), qPrintable(m_heard.join('|')));

        // The window, its CHECKOUT button, the status bar and the toolbar's
        // overflow button on the screen.
        const QStringList fit = await(QStringLiteral("FIT"), 180000).split(QLatin1Char('|'));
        QVERIFY2(fit.size() == 5, qPrintable(m_heard.join('|')));
        const QRect screen = rectOf(fit[0]);
        QCOMPARE(screen.size(), QSize(size.section('x', 0, 0).toInt(), size.section('x', 1, 1).toInt()));
        QVERIFY2(screen.contains(rectOf(fit[1])), qPrintable(m_heard.join('|')));
        QVERIFY2(screen.contains(rectOf(fit[2])), qPrintable(fit[2]));
        QVERIFY2(screen.contains(rectOf(fit[3])), qPrintable(fit[3]));
        const QString overflow = fit[4].trimmed();
        qInfo().noquote() << size << "window" << fit[1].trimmed() << "overflow" << overflow;

        // Five lines in the cart, every name readable, CHECKOUT still shown.
        const QStringList lines = await(QStringLiteral("LINES")).split(QLatin1Char('|'));
        QVERIFY2(lines.size() == 2, qPrintable(m_heard.join('|')));
        QCOMPARE(lines[0].trimmed(), QStringLiteral("5 5"));
        QVERIFY2(screen.contains(rectOf(lines[1])), qPrintable(lines[1]));
        if (overflow != QLatin1String("none")) {
            QVERIFY2(screen.contains(rectOf(overflow)) && rectOf(fit[1]).contains(rectOf(overflow)),
                     qPrintable(QStringLiteral("overflow %1 in window %2 on screen %3").arg(overflow, fit[1], fit[0])));
            // Preferences through the overflow, with the mouse.
            const QPoint at = rectOf(overflow).center();
            QVERIFY(xdo({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
        }
        tell("prefs");
        const QString prefsButton = await(QStringLiteral("PREFS"));
        QVERIFY2(prefsButton != QLatin1String("none") && screen.contains(rectOf(prefsButton)),
                 qPrintable(m_heard.join('|')));
        const QPoint prefsAt = rectOf(prefsButton).center();
        QVERIFY(xdo({"mousemove", QString::number(prefsAt.x()), QString::number(prefsAt.y()), "click", "1"}));
        const QString preferences = await(QStringLiteral("PREFERENCES"));
        QVERIFY2(screen.contains(rectOf(preferences)), qPrintable(m_heard.join('|')));
        tell("close");
        QCOMPARE(await(QStringLiteral("CLOSED")), QString());
        // The pointer leaves the bar, which folds its overflow back.
        QVERIFY(xdo({"mousemove", QString::number(screen.center().x()), QString::number(screen.center().y())}));

        // The payment window with every tender ticked.
        tell("checkout");
        const QStringList payment = await(QStringLiteral("PAYMENT")).split(QLatin1Char('|'));
        QVERIFY2(payment.size() == 3, qPrintable(m_heard.join('|')));
        QVERIFY2(screen.contains(rectOf(payment[0])), qPrintable(payment[0]));
        QVERIFY2(screen.contains(rectOf(payment[1])), qPrintable(payment[1]));
        QVERIFY2(screen.contains(rectOf(payment[2])), qPrintable(payment[2]));

        // A fast person typing a card reference is no scanner.
        const QString cardRef = await(QStringLiteral("CARDREF"));
        qsizetype mark = m_heard.size();
        const QString reference = QStringLiteral("REF4821973");
        typeInto(cardRef, reference, 76, false);
        QCOMPARE(await(QStringLiteral("TEXT ") + reference, 30000), QString());
        drain(1000); // a burst ends 100 ms after its last key
        QVERIFY2(heardSince(mark, QStringLiteral("SCAN")).isEmpty(), qPrintable(m_heard.join('|')));

        // Nor one typing a discount reason.
        tell("discount");
        const QString reasonAt = await(QStringLiteral("REASON"));
        mark = m_heard.size();
        const QString reason = QStringLiteral("loyal customer 2024");
        typeInto(reasonAt, reason, 76, true);
        QCOMPARE(await(QStringLiteral("TEXT ") + reason, 30000), QString());
        drain(1000);
        QVERIFY2(heardSince(mark, QStringLiteral("SCAN")).isEmpty(), qPrintable(m_heard.join('|')));

        // A scanner burst into the search box adds the product and leaves
        // the box as it was.
        tell("search");
        const QString searchAt = await(QStringLiteral("SEARCH"));
        mark = m_heard.size();
        typeInto(searchAt, chocolateCode, 10, true);
        const QString scanned = await(QStringLiteral("SCAN"));
        QVERIFY2(scanned == chocolateCode, qPrintable(m_heard.mid(mark).join('|')));
        if (heardSince(mark, QStringLiteral("CART")).isEmpty())
            QVERIFY2(await(QStringLiteral("CART"), 30000) != QLatin1String("<none>"), qPrintable(m_heard.mid(mark).join('|')));
        drain(1000);
        const QStringList texts = heardSince(mark, QStringLiteral("TEXT"));
        QVERIFY2(!texts.isEmpty() && texts.last() == QStringLiteral("TEXT"), qPrintable(texts.join('|')));

        // The sales history opens whole on the screen, Close, Search and
        // Export CSV included.
        tell("history");
        const QStringList history = await(QStringLiteral("HISTORY"), 120000).split(QLatin1Char('|'));
        QVERIFY2(history.size() == 4, qPrintable(m_heard.join('|')));
        for (const QString& rect : history)
            QVERIFY2(screen.contains(rectOf(rect)), qPrintable(history.join('|')));

        tell("quit");
        QVERIFY(m_till.waitForFinished(15000));
        for (const char* shot : {"cart.png", "payment.png"})
            QVERIFY2(QFileInfo(shots + QLatin1Char('/') + size + QLatin1Char('-') + QLatin1String(shot)).size() > 0,
                     shot);
        qInfo() << "Screenshots in" << shots;
    }

    void cleanup()
    {
        if (m_till.state() != QProcess::NotRunning) {
            m_till.kill();
            m_till.waitForFinished(5000);
        }
        if (m_manager.state() != QProcess::NotRunning) {
            m_manager.kill();
            m_manager.waitForFinished(5000);
        }
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
        }
    }

    // The cashier clicks into "Cash given", or types the money at once:
    // F2 leaves the cursor there with the amount selected.
    void cashierSellsWithRealKeysAndMouse_data()
    {
        QTest::addColumn<bool>("clickIntoCash");
        QTest::newRow("clicks into the cash field") << true;
        QTest::newRow("types right after F2") << false;
    }
    void cashierSellsWithRealKeysAndMouse()
    {
        QFETCH(bool, clickIntoCash);
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        m_xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xvfb.isEmpty() || m_xdotool.isEmpty())
            QSKIP("Xvfb or xdotool is not installed (scripts/setup.sh installs both)");

        // The till's data: the sample shop and one cashier.
        const Shop shop = makeShop();
        const QString& dataHome = shop.dataHome;
        QVERIFY(!dataHome.isEmpty());
        const int chocolateStock = shop.chocolateStock;
        QVERIFY(startDisplay(QStringLiteral("1600x1000"), false));
        QString shots;
        QVERIFY(startTill(dataHome, QString(), &shots));
        QVERIFY2(signInAsCashier(), qPrintable(m_heard.join('|')));

        // Click the product's card.
        const QStringList card = await(QStringLiteral("TILL")).split(QLatin1Char(' '));
        QCOMPARE(card.size(), 4);
        QVERIFY(xdo({"mousemove", card[0], card[1], "click", "1"}));
        QCOMPARE(await(QStringLiteral("CART")), QStringLiteral("1"));

        // The checkout key, the cash handed over, Enter.
        QVERIFY(xdo({"key", "F2"}));
        const QStringList cash = await(QStringLiteral("PAYMENT")).split(QLatin1Char(' '));
        QCOMPARE(cash.size(), 2);
        if (clickIntoCash) {
            QVERIFY(xdo({"mousemove", cash[0], cash[1], "click", "1"}));
            QVERIFY(xdo({"key", "ctrl+a"}));
        }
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

    // A scanner typing a code into the inventory grid's Barcode cell acts on
    // nothing there: the cell gets its text back, the till scans nothing to
    // the cart and says the scan was ignored.
    void scanIntoTheInventoryBarcodeCellIsIgnored()
    {
        if (!hasDisplayTools())
            QSKIP("Xvfb, xdotool or openbox is not installed (scripts/setup.sh installs them)");
        QVERIFY2(startInputRun(), qPrintable(m_heard.join('|')));

        tell("inventory");
        const QStringList cell = await(QStringLiteral("CELL")).split(QLatin1Char(' '));
        QVERIFY2(cell.size() == 2, qPrintable(m_heard.join('|')));
        QVERIFY(xdo({"mousemove", cell[0], cell[1], "click", "1"}));
        QVERIFY(xdo({"key", "ctrl+a"}));
        QTest::qWait(300);
        const qsizetype mark = m_heard.size();
        // A scanner's burst: 10 ms from one key to the next, then Return.
        const QString code = QStringLiteral("6009876543210");
        QVERIFY(xdo({"type", "--delay", "20", code + QLatin1Char('\r')}));
        QVERIFY2(await(QStringLiteral("STATUS Scan ignored"), 5000) != QLatin1String("<none>"),
                 qPrintable(m_heard.mid(mark).join('|')));
        drain(1000);
        const QStringList texts = heardSince(mark, QStringLiteral("TEXT"));
        // The keys did reach the cell, and it has its own text back.
        QVERIFY2(!texts.isEmpty() && texts.last() != QStringLiteral("TEXT ") + code,
                 qPrintable(m_heard.mid(mark).join('|')));
        QVERIFY2(heardSince(mark, QStringLiteral("SCAN")).isEmpty(), qPrintable(m_heard.mid(mark).join('|')));
        QVERIFY2(heardSince(mark, QStringLiteral("CART")).isEmpty(), qPrintable(m_heard.mid(mark).join('|')));
        QVERIFY2(heardSince(mark, QStringLiteral("STATUS Unknown barcode")).isEmpty(),
                 qPrintable(m_heard.mid(mark).join('|')));
        tell("quit");
        QVERIFY(m_till.waitForFinished(15000));
    }

    // Real key presses at real speeds into the till: a scanner's short code
    // at 10 ms a key and a wireless scanner's 14 digits at 40 ms are codes;
    // a person's keys at 120 ms are not.
    void tillTakesScannerSpeedCodesOfAnyLength_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("msPerKey");
        QTest::addColumn<bool>("scans");
        QTest::newRow("3-key code at 10 ms") << "W1L" << 10 << true;
        QTest::newRow("14-key code at 40 ms") << "59012341234578" << 40 << true;
        QTest::newRow("a person at 120 ms") << "W1L" << 120 << false;
    }
    void tillTakesScannerSpeedCodesOfAnyLength()
    {
        QFETCH(QString, typed);
        QFETCH(int, msPerKey);
        QFETCH(bool, scans);
        if (!hasDisplayTools())
            QSKIP("Xvfb, xdotool or openbox is not installed (scripts/setup.sh installs them)");
        QVERIFY2(startInputRun(), qPrintable(m_heard.join('|')));
        QTest::qWait(300);
        const qsizetype mark = m_heard.size();
        QVERIFY(xdo({"type", "--delay", QString::number(msPerKey * 2), typed + QLatin1Char('\r')}));
        if (scans)
            QVERIFY2(await(QStringLiteral("SCAN ") + typed, 10000) != QLatin1String("<none>"),
                     qPrintable(m_heard.mid(mark).join('|')));
        drain(1000);
        QCOMPARE(heardSince(mark, QStringLiteral("SCAN")).size(), scans ? 1 : 0);
        tell("quit");
        QVERIFY(m_till.waitForFinished(15000));
    }

    // A numeric scan into the open payment window's Cash given box pays
    // nothing: the window stays open with the amount it had.
    void scanIntoThePaymentWindowPaysNothing()
    {
        if (!hasDisplayTools())
            QSKIP("Xvfb, xdotool or openbox is not installed (scripts/setup.sh installs them)");
        QVERIFY2(startInputRun(), qPrintable(m_heard.join('|')));
        tell("pay");
        const QStringList cash = await(QStringLiteral("CASH")).split(QLatin1Char(' '));
        QVERIFY2(cash.size() >= 3, qPrintable(m_heard.join('|')));
        const QString before = cash.mid(2).join(QLatin1Char(' '));
        QVERIFY(xdo({"mousemove", cash[0], cash[1], "click", "1"}));
        QVERIFY(xdo({"key", "ctrl+a"}));
        QTest::qWait(300);
        const qsizetype mark = m_heard.size();
        QVERIFY(xdo({"type", "--delay", "20", QStringLiteral("2000\r")}));
        QVERIFY2(await(QStringLiteral("STATUS Scan ignored"), 5000) != QLatin1String("<none>"),
                 qPrintable(m_heard.mid(mark).join('|')));
        drain(800);
        // Still open (only the payment window answers) with its amount.
        tell("cash?");
        QCOMPARE(await(QStringLiteral("CASHNOW"), 10000), before);
        QVERIFY2(heardSince(mark, QStringLiteral("SCAN")).isEmpty(), qPrintable(m_heard.mid(mark).join('|')));
        tell("quit");
        QVERIFY(m_till.waitForFinished(15000));
    }

    // The wheel turned with the pointer over the payment window's "Cash
    // given" field, the focus elsewhere: the amount stays as it was.
    void wheelOverThePaymentCashFieldLeavesTheAmount()
    {
        if (!hasDisplayTools())
            QSKIP("Xvfb, xdotool or openbox is not installed (scripts/setup.sh installs them)");
        QVERIFY2(startInputRun(), qPrintable(m_heard.join('|')));

        tell("pay");
        const QStringList cash = await(QStringLiteral("CASH")).split(QLatin1Char(' '));
        QVERIFY2(cash.size() >= 3, qPrintable(m_heard.join('|')));
        const QString before = cash.mid(2).join(QLatin1Char(' '));
        QVERIFY(xdo({"mousemove", cash[0], cash[1]}));
        QTest::qWait(300);
        QVERIFY(xdo({"click", "--repeat", "3", "--delay", "80", "5"}));
        QVERIFY(xdo({"click", "--repeat", "2", "--delay", "80", "4"}));
        drain(800);
        tell("cash?");
        QCOMPARE(await(QStringLiteral("CASHNOW")), before);
        tell("quit");
        QVERIFY(m_till.waitForFinished(15000));
    }

private:
    bool hasDisplayTools()
    {
        m_xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() && !m_xdotool.isEmpty()
            && !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty();
    }

    // The till with the input probe at 1366x768 under the window manager,
    // the shop's account signed in as a manager (who may edit the
    // inventory) and the till window up.
    bool startInputRun()
    {
        m_heard.clear();
        const Shop shop = makeShop();
        if (shop.dataHome.isEmpty())
            return false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("xvfb-manager"));
            db.setDatabaseName(shop.dataHome + QStringLiteral("/QuorvanePOS/QuorvanePOS/pos_database.db"));
            bool promoted = db.open();
            if (promoted)
                TestSql::exec(QStringLiteral("UPDATE users SET role = 'Manager' WHERE username = 'wanjiku'"), {}, db);
            promoted = promoted && !QTest::currentTestFailed();
            db.close();
            if (!promoted)
                return false;
        }
        QSqlDatabase::removeDatabase(QStringLiteral("xvfb-manager"));
        if (!startDisplay(QStringLiteral("1366x768"), true))
            return false;
        QString shots;
        qputenv("QUORVANE_INPUT", "1");
        const bool started = startTill(shop.dataHome, QString(), &shots);
        qunsetenv("QUORVANE_INPUT");
        return started && signInAsCashier() && await(QStringLiteral("READY"), 30000).isEmpty();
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
