#include "selling/cartservice.h"
#include "menuwalk.h"
#include "tillfixture.h"

#include <QApplication>
#include <QDialog>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

using namespace MenuWalk;
using namespace TillFixture;

namespace {

// Entries that act on the till itself and open no window by design.
const QStringList kWithoutWindow{QStringLiteral("New Sale"), QStringLiteral("New Cart"), QStringLiteral("Clear Cart"),
                                 QStringLiteral("Log out"), QStringLiteral("Exit"), QStringLiteral("Sync Now"),
                                 QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("Classic (WinForms)"),
                                 QStringLiteral("System Native"), QStringLiteral("Silver Glossy")};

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
        const CartItem line = cartLine();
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
