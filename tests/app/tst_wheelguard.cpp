/*
 * Checks that turning the wheel over a spin box or combo box changes nothing until the field has
 * the focus. The guard is installed once through the program's own start-up routine and stays in
 * place for all cases. One case builds a small scrolling form for each kind of field and tries the
 * wheel without and then with focus. Another signs in to a seeded till, triggers its menu entries
 * one after another and inspects the windows that open. Faults are gathered as text along the way,
 * so that a single run reports them together.
 */
#include "app/startup.h"
#include "app/wheelguard.h"
#include "selling/cartservice.h"
#include "menuwalk.h"
#include "tillfixture.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace MenuWalk;
using namespace TillFixture;

namespace {

// One notch of the wheel over the middle of the widget.
void turnWheel(QWidget* widget, int notches)
{
    // The event goes straight to the widget and passes the application's event filters on its way,
    // so no real pointer is needed. One notch is 120 units: -1 sends -120, a turn downwards.
    const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent wheel(local, widget->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

// Date edits count as spin boxes here, since they share that base class. For a combo box the index
// goes in front of the text, as in "2 Card", so a move between two entries with equal text still
// shows.
QString valueOf(const QWidget* field)
{
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(field))
        return spin->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(field))
        return QString::number(combo->currentIndex()) + QLatin1Char(' ') + combo->currentText();
    return QString();
}

QString nameOf(const QWidget* window, const QWidget* field)
{
    return QStringLiteral("%1 [%2] %3 '%4'")
        .arg(window->windowTitle(), QString::fromLatin1(window->metaObject()->className()),
             QString::fromLatin1(field->metaObject()->className()), field->objectName());
}

// Turns the wheel both ways over every unfocused spin box and combo box of
// the window; each one that changed or would take the focus from the
// wheel is noted.
void checkWindow(QWidget* window, QStringList& faults, int& fields)
{
    // The search goes through all levels, so fields on pages not currently showing are found too.
    const QList<QWidget*> all = window->findChildren<QWidget*>();
    for (QWidget* field : all) {
        if (!WheelGuard::guards(field) || !field->isEnabled())
            continue;
        // A widget that has never been shown may not be polished yet, and polishing can still
        // alter its properties, so it is forced before the focus policy is read.
        field->ensurePolished();
        if (field->hasFocus())
            continue;
        // Only fields really tried are counted; the total later proves that the walk reached
        // something.
        ++fields;
        if (field->focusPolicy() == Qt::WheelFocus)
            faults << nameOf(window, field) + QStringLiteral(": the wheel gives it the focus");
        const QString before = valueOf(field);
        turnWheel(field, -1);
        turnWheel(field, 1);
        turnWheel(field, 1);
        if (valueOf(field) != before)
            faults << nameOf(window, field) + QStringLiteral(": %1 became %2").arg(before, valueOf(field));
    }
}

} // namespace

class TestWheelGuard : public QObject
{
    Q_OBJECT

private:
    // Held by the class and not by the case, so the database outlives the main window, which is a
    // local there and is gone before cleanup runs.
    std::unique_ptr<TestDatabase> t;

private slots:
    // The program's start-up installs the guard, as this test does.
    void initTestCase() { Startup::prepareLook(*qApp); }
    void cleanup()
    {
        UserManager::instance()->logout();
        t.reset();
    }

    // In a scrolling form, the wheel over an unfocused field leaves it
    // alone and gives it no focus; once focused, the wheel turns it.
    void fieldsTakeTheWheelOnlyWhenFocused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("amount") << "double";
        QTest::newRow("count") << "int";
        QTest::newRow("date") << "date";
        QTest::newRow("choice") << "combo";
        QTest::newRow("editable choice") << "editableCombo";
    }
    void fieldsTakeTheWheelOnlyWhenFocused()
    {
        QFETCH(QString, kind);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* area = new QScrollArea;
        area->setWidgetResizable(true);
        layout->addWidget(area);
        auto* page = new QWidget;
        auto* form = new QVBoxLayout(page);
        QWidget* field = nullptr;
        // The starting values leave room to move downwards: 828 can go to 827, 2 to 1, and combo
        // index 2 to 3. A field already at its end would stay put even with the focus.
        if (kind == QLatin1String("double")) {
            auto* spin = new QDoubleSpinBox;
            spin->setRange(0, 10000);
            spin->setValue(828);
            field = spin;
        } else if (kind == QLatin1String("int")) {
            auto* spin = new QSpinBox;
            spin->setValue(2);
            field = spin;
        } else if (kind == QLatin1String("date")) {
            field = new QDateEdit(QDate(2026, 12, 31));
        } else {
            auto* combo = new QComboBox;
            combo->addItems({"0", "1", "2", "3"});
            combo->setCurrentIndex(2);
            combo->setEditable(kind == QLatin1String("editableCombo"));
            field = combo;
        }
        auto* other = new QSpinBox;
        form->addWidget(other);
        // The gaps make the page far taller than the 300 pixel window, so the area really scrolls
        // and the field must be brought into view first.
        form->addSpacing(400);
        form->addWidget(field);
        form->addSpacing(800);
        area->setWidget(page);
        window.resize(300, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        area->ensureWidgetVisible(field);
        other->setFocus();
        QVERIFY(!field->hasFocus());
        // StrongFocus accepts Tab and clicks but, unlike WheelFocus, not the wheel.
        QCOMPARE(field->focusPolicy(), Qt::StrongFocus);

        const QString before = valueOf(field);
        turnWheel(field, -1);
        QCOMPARE(valueOf(field), before);
        QVERIFY(!field->hasFocus());

        field->setFocus();
        QVERIFY(field->hasFocus());
        // The same turn that did nothing before must now work, which shows that the guard holds
        // back only unfocused fields.
        turnWheel(field, -1);
        QVERIFY(valueOf(field) != before);
    }

    // Start-up has already installed a guard; two more calls must still leave a single one under
    // the application.
    void installedOnce()
    {
        WheelGuard::install(qApp);
        Startup::prepareLook(*qApp);
        QCOMPARE(qApp->findChildren<WheelGuard*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    }

    // Every window the till's menus open, the payment window included:
    // the wheel over any of their spin boxes and combo boxes changes nothing
    // until the field has the focus.
    void everyWindowsFieldsIgnoreAPassingWheel_data()
    {
        QTest::addColumn<QString>("role");
        QTest::newRow("Admin") << QStringLiteral("Admin");
    }
    void everyWindowsFieldsIgnoreAPassingWheel()
    {
        QFETCH(QString, role);
        t = freshTill();
        QVERIFY(signIn(role));
        MainWindow w(t->db());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const CartItem line = cartLine();
        QStringList faults;
        int fields = 0;
        int windows = 0;
        checkWindow(&w, faults, fields);
        for (QAction* action : menuEntries(w)) {
            const QString text = action->text();
            // These two would end the session or the program in the middle of the walk.
            if (!action->isEnabled() || text == QLatin1String("Log out") || text == QLatin1String("Exit"))
                continue;
            // An earlier entry may have changed the cart, so each one starts from the same single
            // line.
            w.carts()->clearCurrent();
            w.carts()->addItem(line); // checkout and discount need a line
            const QWidgetList before = openWindows(&w);
            {
                // The closer must exist before the trigger, because a modal dialog keeps trigger()
                // from returning until it is closed. Windows that aren't modal are found
                // afterwards by comparing with the list taken before.
                ModalCloser closer([&](QDialog* dialog) {
                    ++windows;
                    checkWindow(dialog, faults, fields);
                });
                action->trigger();
                QCoreApplication::processEvents();
            }
            for (QWidget* now : openWindows(&w)) {
                if (before.contains(now))
                    continue;
                ++windows;
                checkWindow(now, faults, fields);
                now->close();
            }
            QCoreApplication::processEvents();
        }
        // Several entries can open the same window and report the same fault.
        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        qInfo() << windows << "windows," << fields << "spin and combo boxes";
        // Without these lower bounds the case would pass even if no window had opened.
        QVERIFY(windows > 20);
        QVERIFY(fields > 30);
    }
};

QUORVANE_TEST_MAIN(TestWheelGuard)
#include "tst_wheelguard.moc"
