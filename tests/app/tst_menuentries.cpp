#include "selling/cartservice.h"
#include "tillfixture.h"

#include <QApplication>
#include <QDialog>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

using namespace TillFixture;

namespace {

// Entries that act on the till itself and open no window by design.
const QStringList kWithoutWindow{QStringLiteral("New Sale"), QStringLiteral("New Cart"), QStringLiteral("Clear Cart"),
                                 QStringLiteral("Log out"), QStringLiteral("Exit"), QStringLiteral("Sync Now"),
                                 QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("Classic (WinForms)"),
                                 QStringLiteral("System Native"), QStringLiteral("Silver Glossy")};

// Closes every modal window as it appears and remembers what it was.
class ModalCloser : public QObject
{
public:
    ModalCloser()
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* w = QApplication::activeModalWidget();
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !dialog->isVisible())
                return;
            if (!m_closing.contains(dialog))
                seen.append({QString::fromLatin1(dialog->metaObject()->className()), dialog->windowTitle()});
            m_closing.append(dialog);
            // A question on closing (unsaved changes) is answered by
            // throwing the changes away; anything else is dismissed.
            QPointer<QDialog> guarded(dialog);
            QTimer::singleShot(0, dialog, [guarded] {
                QDialog* dialog = guarded.data();
                if (!dialog)
                    return;
                if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                    for (QAbstractButton* b : box->buttons()) {
                        const auto role = box->buttonRole(b);
                        if (role == QMessageBox::DestructiveRole || role == QMessageBox::NoRole) {
                            b->click();
                            return;
                        }
                    }
                }
                dialog->reject();
            });
        });
        m_timer.start();
    }
    QList<QPair<QString, QString>> seen; // class, title

private:
    QTimer m_timer;
    QList<QPointer<QDialog>> m_closing;
};

QList<QAction*> menuEntries(MainWindow& w)
{
    QList<QAction*> entries;
    for (QAction* top : w.menuBar()->actions()) {
        if (!top->menu())
            continue;
        for (QAction* a : top->menu()->actions()) {
            if (a->isSeparator())
                continue;
            if (a->menu()) {
                for (QAction* sub : a->menu()->actions())
                    entries.append(sub);
                continue;
            }
            entries.append(a);
        }
    }
    return entries;
}

QWidgetList openWindows(const QWidget* except)
{
    QWidgetList open;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != except && w->isVisible() && !qobject_cast<QMenu*>(w) && w->isWindow() &&
            w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup)
            open.append(w);
    return open;
}

} // namespace

// Every menu entry of the till, for every role, opens its window or says
// "Access Denied"; none does nothing.
class TestMenuEntries : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> t;

private slots:
    void init() { t = freshTill(); }
    void cleanup()
    {
        UserManager::instance()->logout();
        t.reset();
    }

    void everyEntryAnswers_data()
    {
        QTest::addColumn<QString>("role");
        for (const char* role : {"Admin", "Manager", "Cashier", "Viewer", "Accountant"})
            QTest::newRow(role) << QString::fromLatin1(role);
    }
    void everyEntryAnswers()
    {
        QFETCH(QString, role);
        QVERIFY(signIn(role));
        MainWindow w(t->db());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        CartItem line;
        line.productId = 1;
        line.productName = QStringLiteral("Loaf");
        line.price = 6000;
        line.quantity = 1;
        int answered = 0;
        for (QAction* action : menuEntries(w)) {
            const QString text = action->text();
            if (kWithoutWindow.contains(text) || !action->isEnabled())
                continue;
            w.carts()->clearCurrent();
            w.carts()->addItem(line); // checkout and discount need a line
            action->setVisible(true); // the other country's entries too
            const QWidgetList before = openWindows(&w);
            ModalCloser closer;
            action->trigger();
            QCoreApplication::processEvents();
            QWidgetList opened;
            for (QWidget* now : openWindows(&w))
                if (!before.contains(now))
                    opened.append(now);
            QVERIFY2(!closer.seen.isEmpty() || !opened.isEmpty(),
                     qPrintable(QStringLiteral("%1 did nothing for %2").arg(text, role)));
            for (QWidget* window : opened)
                window->close();
            QCoreApplication::processEvents();
            ++answered;
        }
        QVERIFY(answered > 20);
    }
};

QUORVANE_TEST_MAIN(TestMenuEntries)
#include "tst_menuentries.moc"
