/*
 * Drives a real main window through its menus, toolbar, shortcuts and dialogs, and checks what
 * each role, country, theme and pairing state makes of them. Qt Test calls init() and cleanup()
 * around every test function and every data row, so each one starts from its own till database. A
 * test that needs a window signs a user in first and then builds the window on that database.
 * Boxes and dialogs that would wait for a person are answered by a ModalScript, armed before the
 * action that opens them. The file-level helpers turn menus, preference pages and source texts
 * into plain string lists that the tests can compare.
 */
#include "access/modalscript.h"
#include "app/permissiongate.h"
#include "network/mobilescannerdialog.h"
#include "preferences/settingsdialog.h"
#include "app/productspanel.h"
#include "app/statusbarpanel.h"
#include "selling/cartservice.h"
#include "selling/checkoutservice.h"
#include "support/testsql.h"
#include "menuwalk.h"
#include "tillfixture.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QLineEdit>
#include <QSettings>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

using namespace TillFixture;

namespace {

// One entry whose handler asks for a right, with the words of its refusal.
struct GatedEntry
{
    // The menu title keeps its ampersand while the entry text has none; both are handed to entry()
    // in that form.
    const char* menu;
    const char* text;
    Permission permission;
    // Fills the gap in "You do not have permission to %1.", so it must be a verb phrase without a
    // closing full stop.
    const char* action;
};

// The right is the one the handler asks for, which need not be the one the entry's name suggests:
// "Process Refund..." asks for AdjustStock. A new gated entry needs a row here to be covered by
// the refusal test.
const GatedEntry kGatedEntries[] = {
    {"&File", "Backup Now", Permission::BackupRestore, "back up the database"},
    {"&Sales", "Checkout", Permission::MakeSales, "make a sale"},
    {"&Sales", "Apply Discount", Permission::ApplyDiscounts, "apply discounts"},
    {"&Sales", "View Sales History", Permission::ViewSales, "view sales history"},
    {"&Sales", "Process Refund...", Permission::AdjustStock, "process refunds"},
    {"&Inventory", "Manage Inventory", Permission::ViewInventory, "view inventory"},
    {"&Inventory", "Add Product", Permission::AddProducts, "add products"},
    {"&Inventory", "Stock Take...", Permission::AdjustStock, "perform stock take"},
    {"&Inventory", "Suppliers...", Permission::AdjustStock, "manage suppliers"},
    {"&Inventory", "Purchase Orders...", Permission::AdjustStock, "manage purchase orders"},
    {"&Reports", "Analytics Dashboard", Permission::ViewAnalytics, "view analytics"},
    {"&Reports", "Daily Report", Permission::ViewReports, "view reports"},
    {"&Reports", "Detailed Reports", Permission::ViewReports, "view reports"},
    {"&Reports", "Z-Report (End of Day)...", Permission::ViewReports, "view reports"},
    {"&Finance", "Expenses...", Permission::ViewFinance, "open expenses"},
    {"&Finance", "General Ledger...", Permission::ViewFinance, "open the general ledger"},
    {"&Finance", "VAT Return (Kenya VAT-3)...", Permission::ViewFinance, "open the VAT return"},
    {"&Finance", "VAT Return (UK, nine boxes)...", Permission::ViewFinance, "open the VAT return"},
    {"&Finance", "Payroll...", Permission::ViewPayroll, "open payroll"},
    {"&Settings", "Preferences", Permission::AccessSettings, "access settings"},
    {"&User", "User Management", Permission::ViewUsers, "access user management"},
    {"&Help", "Run Setup Wizard...", Permission::AccessSettings, "access settings"},
};

// The menu bar as a person reads it: menus, entries with their shortcuts,
// separators and submenus.
void describeMenu(QMenu* menu, const QString& indent, QStringList& out)
{
    // Walks depth first, so a submenu's lines follow directly below the entry that opens it,
    // indented four spaces deeper.
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            out << indent + QStringLiteral("----");
            continue;
        }
        QString line = indent + a->text();
        // PortableText spells a key the same on every platform, which keeps the golden file
        // comparable between machines.
        if (!a->shortcut().isEmpty())
            line += QStringLiteral("  [") + a->shortcut().toString(QKeySequence::PortableText) + QLatin1Char(']');
        // Hidden entries are listed with a mark rather than left out, so the comparison notices
        // both a lost entry and a changed visibility. In the default Kenyan shop, the UK VAT
        // return is such a line.
        if (!a->isVisible())
            line += QStringLiteral("  (hidden)");
        out << line;
        if (a->menu())
            describeMenu(a->menu(), indent + QStringLiteral("    "), out);
    }
}

// The string literals of a source file, adjacent ones joined as the
// compiler joins them; comments, character and raw literals are skipped.
QStringList literalsOf(const QString& source)
{
    // The alternatives compete at each position, so whatever opens first swallows the rest: a
    // quote inside a comment starts no literal, and "//" inside a literal starts no comment. Group
    // 1 is the raw literal's delimiter, needed again at its end; group 2 is the body of an
    // ordinary literal, with escapes left as written. The dot must match newlines for block
    // comments and raw literals that span lines.
    static const QRegularExpression token(
        QString::fromLatin1("R\"(\\w*)\\(.*?\\)\\1\"|//[^\\n]*|/\\*.*?\\*/|'(?:[^'\\\\\\n]|\\\\.)*'|\"((?:[^\"\\\\\\n]|\\\\.)*)\""),
        QRegularExpression::DotMatchesEverythingOption);
    QStringList literals;
    // End of the last ordinary literal, or -1 when there is none that the next one could continue.
    qsizetype lastEnd = -1;
    for (auto it = token.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Only an ordinary literal begins with a double quote; a raw one begins with R, the others
        // with a slash or an apostrophe.
        if (!m.captured(0).startsWith(QLatin1Char('"'))) {
            lastEnd = -1;
            continue;
        }
        // Two literals belong together when nothing but white space lies between them: "ab" "cd"
        // gives the single text abcd, while "ab", "cd" gives two, because a comma remains after
        // trimming.
        const bool adjacent = lastEnd >= 0 && source.mid(lastEnd, m.capturedStart() - lastEnd).trimmed().isEmpty();
        if (adjacent)
            literals.last() += m.captured(2);
        else
            literals << m.captured(2);
        lastEnd = m.capturedEnd();
    }
    return literals;
}

// The longest of `names` that `text` starts with (any letter case).
QString longestPrefix(const QString& text, const QStringList& names)
{
    // Stays empty when no name fits, which callers read as "not found". Taking the longest matters
    // when one name begins another: with "Backup" and "Backup Now", the text "backup now first"
    // yields "Backup Now", and the caller cuts off the right number of characters.
    QString best;
    for (const QString& name : names)
        if (text.startsWith(name, Qt::CaseInsensitive) && name.size() > best.size())
            best = name;
    return best;
}

// What a person finds on one preferences page: its groups, buttons,
// check boxes and texts.
QStringList partsOfPage(QWidget* page)
{
    // The search goes through all levels below the page and does not ask whether a widget is
    // visible, so parts hidden at the moment count as well.
    QStringList parts;
    for (QGroupBox* w : page->findChildren<QGroupBox*>())
        parts << w->title();
    for (QPushButton* w : page->findChildren<QPushButton*>())
        parts << w->text();
    for (QCheckBox* w : page->findChildren<QCheckBox*>())
        parts << w->text();
    for (QLabel* w : page->findChildren<QLabel*>())
        parts << w->text();
    return parts;
}

// Meant to be read before and after a step and compared, since other steps may have left rows of
// their own.
int activityRows()
{
    return TestSql::scalar(QStringLiteral("SELECT COUNT(*) FROM user_activity_log")).toInt();
}

} // namespace

// Each window is a local of its test, so it is gone before cleanup() drops the database it was
// built on. Slots ending in _data supply the rows for the slot of the same name.
class TestMainWindowActions : public QObject
{
    Q_OBJECT

private:
    // Owns the database of the running test; windows only receive t->db(), so it has to outlive
    // them.
    std::unique_ptr<TestDatabase> t;

private slots:
    void init() { t = freshTill(); }

    void cleanup()
    {
        // The user manager is shared by the whole process, so without this the signed-in user
        // would carry over into the next test. It runs while the database still exists.
        UserManager::instance()->logout();
        t.reset();
    }

    void menuBarMatchesTheGoldenLayout()
    {
        QVERIFY(signIn(QStringLiteral("Admin")));
        MainWindow w(t->db());
        QStringList lines;
        for (QAction* a : w.menuBar()->actions()) {
            // Menu titles stand at the left margin and their entries one step in. Every action on
            // the bar must carry a menu here, because describeMenu() uses the pointer unchecked.
            lines << a->text();
            describeMenu(a->menu(), QStringLiteral("    "), lines);
        }
        // With the variable set, the file is rewritten and then compared with itself, so the run
        // proves nothing about the layout. It serves to take over an intended menu change, whose
        // difference should then be read by a person. The block closes the file before it is
        // opened again below.
        if (qEnvironmentVariableIsSet("QUORVANE_WRITE_GOLDEN")) {
            QFile out(TestEnv::goldenPath(QStringLiteral("menus.txt")));
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Text));
            out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        }
        QFile golden(TestEnv::goldenPath(QStringLiteral("menus.txt")));
        QVERIFY(golden.open(QIODevice::ReadOnly | QIODevice::Text));
        QCOMPARE(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'), QString::fromUtf8(golden.readAll()));
    }

    void toolbarShowsElevenDrawnActionsInThreeGroups()
    {
        QVERIFY(signIn(QStringLiteral("Admin")));
        MainWindow w(t->db());
        auto* bar = w.findChild<QToolBar*>(QStringLiteral("quickActionsToolBar"));
        QVERIFY(bar);
        QCOMPARE(bar->windowTitle(), QStringLiteral("Quick actions"));
        QVERIFY(!bar->isMovable());
        QCOMPARE(bar->iconSize(), QSize(22, 22));
        QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QStringList shown;
        for (QAction* a : bar->actions()) {
            // Separators become "|" so that one list comparison fixes the names, their order and
            // the grouping: three, four and four actions.
            shown << (a->isSeparator() ? QStringLiteral("|") : withoutMnemonic(a->text()));
            if (!a->isSeparator())
                QVERIFY2(!a->icon().isNull(), qPrintable(a->text()));
        }
        QCOMPARE(shown, QStringList({"New Sale", "View Sales History", "Process Refund...", "|", "Manage Inventory",
                                     "Low Stock Alert", "Customers...", "Detailed Reports", "|", "Sync Now",
                                     "Backup Now", "Preferences", "User Manual"}));
        // A shortcut joins the tooltip in the platform's own words.
        QCOMPARE(entry(w, "&File", "New Sale")->toolTip(), QStringLiteral("Start a new sale (Ctrl+N)"));
        QCOMPARE(entry(w, "&File", "Sync Now")->toolTip(), QStringLiteral("Sync with the hub till (Terminal Mode)"));
        QCOMPARE(entry(w, "&Help", "User Manual")->toolTip(), QStringLiteral("Open the user manual (F1)"));
        // Only the shortcut at the end and one word of the text are fixed, so the rest of this
        // tooltip may be reworded freely.
        QVERIFY(entry(w, "&Settings", "Preferences")->toolTip().endsWith(QStringLiteral(" (Ctrl+,)")));
        QVERIFY(entry(w, "&Settings", "Preferences")->toolTip().contains(QStringLiteral("receipt")));
    }

    // At every width, each toolbar action is either a whole button on the
    // bar or behind the overflow button, which lies wholly inside the bar
    // and the window and brings them out (Preferences opens through it).
    // The offscreen screen is 800 px wide, so narrower windows stand in for
    // the widths where the bar overflows; the real-display test covers the
    // 1366 and 1024 screens.
    void everyToolbarActionIsReachable_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("600") << 600;
        QTest::newRow("700") << 700;
        QTest::newRow("whole screen") << 800;
    }

    void everyToolbarActionIsReachable()
    {
        QFETCH(int, width);
        QVERIFY(signIn(QStringLiteral("Admin")));
        MainWindow w(t->db());
        // Lowers the window's own minimum, which could otherwise hold it wider than the row asks
        // for and keep the narrow cases from being tested.
        w.setMinimumSize(400, 300);
        w.resize(std::min(width, w.screen()->availableGeometry().width()), 500);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Lets pending layout work finish before any geometry is read.
        QCoreApplication::processEvents();
        auto* bar = w.findChild<QToolBar*>(QStringLiteral("quickActionsToolBar"));
        QVERIFY(bar);
        QCOMPARE(bar->width(), w.width());
        QStringList hidden;
        for (QAction* a : bar->actions()) {
            if (a->isSeparator())
                continue;
            QWidget* button = bar->widgetForAction(a);
            // A button's geometry is in the bar's coordinates, so it can be compared with
            // bar->rect() directly. contains() asks for the whole rectangle, so a button cut off
            // at the edge counts as hidden, as does an action with no widget.
            if (!button || !button->isVisible() || !bar->rect().contains(button->geometry()))
                hidden << a->text();
        }
        // This is the object name Qt itself gives the overflow button of a toolbar.
        auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        // Eleven buttons with their texts never fit in 800 px.
        QVERIFY(!hidden.isEmpty());
        QVERIFY2(more && more->isVisible(), qPrintable(hidden.join(QStringLiteral(", "))));
        const QRect onBar = more->geometry();
        QVERIFY2(bar->rect().contains(onBar), qPrintable(QStringLiteral("overflow %1,%2 %3x%4 on a bar %5 wide")
                                                              .arg(onBar.x()).arg(onBar.y()).arg(onBar.width())
                                                              .arg(onBar.height()).arg(bar->width())));
        // The window check needs window coordinates, so the button's corner is mapped up from the
        // bar first.
        QVERIFY(w.rect().contains(QRect(more->mapTo(&w, QPoint(0, 0)), more->size())));
        QVERIFY(onBar.width() >= 16);

        // Through the overflow: the hidden buttons come out inside the window.
        more->click();
        QCoreApplication::processEvents();
        QAction* preferences = entry(w, "&Settings", "Preferences");
        QWidget* button = bar->widgetForAction(preferences);
        QVERIFY(button);
        // Polled rather than asked once, because the bar may need several turns of the event loop
        // to unfold.
        QTRY_VERIFY(button->isVisible());
        QVERIFY(w.rect().contains(QRect(button->mapTo(&w, QPoint(0, 0)), button->size())));
        bool opened = false;
        ModalScript script;
        // Armed before the click, because the answer has to be ready when the dialog appears. The
        // flag shows that it was really the preferences that opened.
        script.handleDialog<SettingsDialog>([&opened](SettingsDialog* d) {
            opened = true;
            d->reject();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(script.allAnswered());
        QVERIFY(opened);
    }

    // Every entry that asks for a right refuses each role without it, with
    // the one warning box; only the refused discount leaves a log row.
    void entriesAreRefusedForRolesWithoutTheRight_data()
    {
        QTest::addColumn<QString>("role");
        for (const char* role : {"Manager", "Cashier", "Viewer", "Accountant"})
            QTest::newRow(role) << QString::fromLatin1(role);
    }

    void entriesAreRefusedForRolesWithoutTheRight()
    {
        QFETCH(QString, role);
        QVERIFY(signIn(role));
        const UserRole userRole = RoleManager::stringToRole(role);
        MainWindow w(t->db());
        w.carts()->addItem(MenuWalk::cartLine()); // checkout and discount need a line to reach their check
        const bool mayManageUsers = RoleManager::hasPermission(userRole, Permission::ManageUsers)
            || RoleManager::hasPermission(userRole, Permission::ViewUsers);
        // Either right is enough to enable the entry; a role with neither sees it greyed out.
        QCOMPARE(entry(w, "&User", "User Management")->isEnabled(), mayManageUsers);

        int refused = 0;
        for (const GatedEntry& gated : kGatedEntries) {
            // An entry the role may use is skipped, since choosing it would go on to do its work
            // instead of showing the refusal.
            if (RoleManager::hasPermission(userRole, gated.permission))
                continue;
            QAction* action = entry(w, QString::fromLatin1(gated.menu), QString::fromLatin1(gated.text));
            QVERIFY2(action, gated.text);
            const int rowsBefore = activityRows();
            ModalScript script;
            // One answer is queued for each entry. allAnswered() then shows that a box came up,
            // and the size of seen that no second one followed.
            script.answerMessage(QMessageBox::Ok);
            // An entry of another country's shop is shown here only to
            // reach its handler; a greyed-out one cannot be chosen, but its
            // handler still refuses.
            action->setVisible(true);
            // trigger() does nothing on a disabled action, so the handler is called directly. User
            // Management is the entry this stands for; a further entry that can be greyed out
            // would need its own call here.
            if (action->isEnabled())
                action->trigger();
            else
                w.onUserManagement();
            QVERIFY2(script.allAnswered(), gated.text);
            QCOMPARE(script.seen.size(), 1);
            QCOMPARE(script.seen[0].title, QStringLiteral("Access Denied"));
            QCOMPARE(script.seen[0].text,
                     QStringLiteral("You do not have permission to %1.").arg(QString::fromLatin1(gated.action)));
            QCOMPARE(script.seen[0].icon, QMessageBox::Warning);
            const bool isDiscount = gated.permission == Permission::ApplyDiscounts;
            // The difference is compared, not the total, so rows written earlier in the test do
            // not matter.
            QCOMPARE(activityRows() - rowsBefore, isDiscount ? 1 : 0);
            ++refused;
        }
        // Without this, a role that held every listed right would pass without a single refusal
        // being tested.
        QVERIFY(refused > 0);
        // Nothing refused touched the cart.
        QCOMPARE(w.carts()->current()->items.size(), 1);
    }

    void adminHoldsEveryRight()
    {
        QVERIFY(signIn(QStringLiteral("Admin")));
        ModalScript script;
        // Walks the numeric values from 0, so it relies on the enumeration having no gaps and on
        // ManagePayroll being its last value. A permission added behind it is covered only once
        // this bound moves.
        for (int p = 0; p <= static_cast<int>(Permission::ManagePayroll); ++p)
            QVERIFY(checkPermission(nullptr, static_cast<Permission>(p), QStringLiteral("anything")));
        // No answer was queued, so an empty list means that no refusal box was shown for any
        // right.
        QVERIFY(script.seen.isEmpty());
    }

    void financeEntriesFollowTheCountry_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<bool>("kenyan");
        QTest::addColumn<bool>("british");
        QTest::newRow("Kenya") << "KE" << true << false;
        QTest::newRow("United Kingdom") << "GB" << false << true;
        // Country codes are compared exactly: "ke" is not taken for "KE", so neither the Kenyan
        // nor the British entries appear.
        QTest::newRow("lower case") << "ke" << false << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("other") << "TZ" << false << false;
    }

    void financeEntriesFollowTheCountry()
    {
        QFETCH(QString, country);
        QFETCH(bool, kenyan);
        QFETCH(bool, british);
        QVERIFY(signIn(QStringLiteral("Admin")));
        MainWindow w(t->db());
        // The default shop is Kenyan; a saved change applies at once.
        QVERIFY(entry(w, "&Finance", "VAT Return (Kenya VAT-3)...")->isVisible());
        // These calls read the action's own visible flag, not a widget on the screen, so the
        // window need not be shown.
        QVERIFY(entry(w, "&Finance", "Payroll...")->isVisible());
        QVERIFY(!entry(w, "&Finance", "VAT Return (UK, nine boxes)...")->isVisible());

        // settings() is edited in place; the entries are read again only after save(), on the
        // window that was already open.
        w.businessSettings()->settings().country = country;
        QVERIFY(w.businessSettings()->save());
        QCOMPARE(entry(w, "&Finance", "VAT Return (Kenya VAT-3)...")->isVisible(), kenyan);
        QCOMPARE(entry(w, "&Finance", "Payroll...")->isVisible(), kenyan);
        QCOMPARE(entry(w, "&Finance", "VAT Return (UK, nine boxes)...")->isVisible(), british);
        // Expenses and the ledger belong to no country and must stay visible in every row.
        QVERIFY(entry(w, "&Finance", "Expenses...")->isVisible());
        QVERIFY(entry(w, "&Finance", "General Ledger...")->isVisible());

        // A new window reads the stored country the same way.
        MainWindow again(t->db());
        QCOMPARE(entry(again, "&Finance", "Payroll...")->isVisible(), kenyan);
        QCOMPARE(entry(again, "&Finance", "VAT Return (UK, nine boxes)...")->isVisible(), british);
    }

    void terminalModeNeedsAPairing_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("paired");
        // Terminal mode takes both the switch and a pairing; of the four rows only the last has
        // the two together.
        QTest::newRow("standalone") << false << "" << false;
        QTest::newRow("switched on, never paired") << true << "" << false;
        QTest::newRow("paired but switched off") << false << "tok-1" << false;
        QTest::newRow("paired") << true << "tok-1" << true;
    }

    void terminalModeNeedsAPairing()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, token);
        QFETCH(bool, paired);
        {
            // The block ends the settings object before the window is built, so the values are
            // stored by the time they are read.
            QSettings s(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
            s.setValue(QStringLiteral("terminalMode/enabled"), enabled);
            s.setValue(QStringLiteral("terminalMode/bearerToken"), token);
            // The markup in the name is deliberate: the label must show the tags as typed, which
            // the plain text format checked below ensures.
            s.setValue(QStringLiteral("terminalMode/terminalName"), QStringLiteral("Till <b>2</b>"));
        }
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        // A widget inside a window that is not shown always reports itself as not visible, so the
        // label check depends on this call.
        w.show();
        QCOMPARE(w.checkout()->markPendingSync, paired);
        QLabel* label = w.statusArea()->terminalLabel();
        QCOMPARE(label->isVisible(), paired);
        if (paired) {
            QCOMPARE(label->text(), QStringLiteral("Terminal: Till <b>2</b>"));
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }

    void themeSwitchChecksRepaintsAndSays()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        QAction* newSale = entry(w, "&File", "New Sale");
        // Kept as pixels from before the switch, to prove afterwards that the icon was really
        // redrawn and not just the setting changed.
        const QImage lightIcon = newSale->icon().pixmap(22, 22).toImage();
        // Looked up by type alone, so this takes the first action group found and relies on it
        // being the one for the themes.
        auto* group = w.findChild<QActionGroup*>();
        QVERIFY(group);
        QCOMPARE(withoutMnemonic(group->checkedAction()->text()), QStringLiteral("Light"));
        QAction* dark = nullptr;
        for (QAction* a : group->actions())
            if (withoutMnemonic(a->text()) == QLatin1String("Dark"))
                dark = a;
        QVERIFY(dark);
        dark->trigger();
        QCOMPARE(ThemeManager::instance()->theme(), AppTheme::Dark);
        QCOMPARE(group->checkedAction(), dark);
        QCOMPARE(w.statusArea()->statusLabel()->text(), QStringLiteral("Theme: Dark"));
        QVERIFY(newSale->icon().pixmap(22, 22).toImage() != lightIcon);
        // Kept for the next start of this till.
        QCOMPARE(ThemeManager().theme(), AppTheme::Dark);
        // The theme manager is shared by the process and its choice is stored, so the light theme
        // is put back for the tests that follow.
        ThemeManager::instance()->setTheme(AppTheme::Light);
    }

    void searchKeyFocusesAndSelectsTheSearch()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        w.show();
        // A widget has focus only in the active window, so without this wait the focus check could
        // fail for reasons unrelated to the key.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QLineEdit* search = w.products()->searchEdit();
        search->setText(QStringLiteral("milk"));
        // Focus is first put elsewhere, so that F3 has to move it. The old text must end up
        // selected, so that typing replaces it.
        w.products()->productGrid()->setFocus();
        QTest::keyClick(&w, Qt::Key_F3);
        QVERIFY(search->hasFocus());
        QCOMPARE(search->selectedText(), QStringLiteral("milk"));
    }

    void shortcutsBoxListsTheKeys()
    {
        QVERIFY(signIn(QStringLiteral("Viewer")));
        MainWindow w(t->db());
        ModalScript script;
        script.answerMessage(QMessageBox::Ok);
        entry(w, "&Help", "Keyboard Shortcuts")->trigger();
        QVERIFY(script.allAnswered());
        QCOMPARE(script.seen[0].title, QStringLiteral("Keyboard Shortcuts"));
        QCOMPARE(script.seen[0].text,
                 QStringLiteral("Keyboard Shortcuts:\n\nCtrl+N  —  New Sale (clears current cart)\nCtrl+W  —  Clear "
                                "Cart\nCtrl+L  —  Logout\nCtrl+Q  —  Exit\nF1      —  User Manual\nF2      —  "
                                "Checkout\nF3      —  Search Products\nF4      —  Apply Discount\nF5      —  New "
                                "Cart\n"));
        // The box names what F1 really opens.
        QAction* f1 = nullptr;
        for (QAction* a : w.findChildren<QAction*>())
            if (a->shortcut() == QKeySequence(Qt::Key_F1))
                f1 = a;
        QVERIFY(f1);
        const QString f1Line = script.seen[0].text.section(QLatin1Char('\n'), 6, 6);
        QVERIFY2(f1Line.startsWith(QStringLiteral("F1 ")) && f1Line.endsWith(withoutMnemonic(f1->text())), qPrintable(f1Line));
    }

    // Every "Menu > Entry" path a text of the program names leads to a real
    // menu entry, and "Settings > Preferences > Page [> part]" to a real
    // page of the preferences (and a group, button or text on it).
    void namedMenusAndPagesExist()
    {
        QVERIFY(signIn(QStringLiteral("Admin")));
        MainWindow w(t->db());
        w.businessSettings()->settings().country = QStringLiteral("KE"); // the KRA eTIMS page is shown
        QVERIFY(w.businessSettings()->save());
        // Built after the country is saved, so that its page list already includes the Kenyan
        // page.
        SettingsDialog prefs(w.businessSettings(), &w);
        // Restricted to direct children, since a page may hold a stack of its own that must not be
        // mistaken for the one with the pages.
        auto* stack = prefs.findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(stack && stack->count() == prefs.pages()->count());
        QHash<QString, QStringList> pageParts;
        // The page list and the stack run in parallel: row n of the list names widget n of the
        // stack, which is why their counts are compared first.
        for (int row = 0; row < prefs.pages()->count(); ++row)
            pageParts.insert(prefs.pageName(row), partsOfPage(stack->widget(row)));
        QVERIFY(pageParts.contains(QStringLiteral("KRA eTIMS")));
        QHash<QString, QStringList> entries;
        for (QAction* menu : w.menuBar()->actions()) {
            if (!menu->menu())
                continue;
            QStringList names;
            // Takes the entries directly in each menu; a submenu counts by its own title, but the
            // entries within it are not collected.
            for (QAction* a : menu->menu()->actions())
                if (!a->isSeparator())
                    names << withoutMnemonic(a->text());
            entries.insert(withoutMnemonic(menu->text()), names);
        }
        QVERIFY(entries.contains(QStringLiteral("Settings")));

        // Screens of other services, named in our texts on purpose.
        const QStringList elsewhere{QStringLiteral("Paystack: Settings > API Keys")};
        // A path starts at a menu title followed by an arrow. The look-behind rejects a title that
        // is the tail of a longer word or directly follows a ">", so the middle of a path is not
        // taken for a new start.
        const QRegularExpression path(QStringLiteral("(?<![\\w>])(%1)\\s*(?:>|→)\\s*")
                                          .arg(QStringList(entries.keys()).join(QLatin1Char('|'))));
        const QRegularExpression separator(QStringLiteral("^\\s*(?:>|→)\\s*"));
        // A part's name ends at punctuation, at the next arrow or at the end of the text.
        const QRegularExpression segmentEnd(QStringLiteral("[.,;:()\"]|\\s(?:>|→)|$"));
        QDirIterator files(QStringLiteral(QUORVANE_TEST_DATA_DIR "/../../../src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                           QDir::Files, QDirIterator::Subdirectories);
        QStringList faults;
        int checked = 0;
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString name = QFileInfo(file.fileName()).fileName();
            for (QString text : literalsOf(QString::fromUtf8(file.readAll()))) {
                for (const QString& other : elsewhere)
                    text.remove(other);
                for (auto it = path.globalMatch(text); it.hasNext();) {
                    const QRegularExpressionMatch m = it.next();
                    QString rest = text.mid(m.capturedEnd());
                    // Traced for "Settings > Preferences > Hardware > Mobile scanner...": the menu
                    // is Settings and the entry Preferences, whose 11 characters are cut off. The
                    // next arrow leads to the page Hardware, and the one after it leaves "Mobile
                    // scanner", which is found in the button's text.
                    const QString entry = longestPrefix(rest, entries.value(m.captured(1)));
                    ++checked;
                    if (entry.isEmpty()) {
                        faults << name + QStringLiteral(": ") + text;
                        continue;
                    }
                    rest = rest.mid(entry.size());
                    const QRegularExpressionMatch more = separator.match(rest);
                    // Without another arrow the path ends at the entry, and whatever words follow
                    // it are ordinary text.
                    if (!more.hasMatch())
                        continue;
                    rest = rest.mid(more.capturedLength());
                    if (entry != QLatin1String("Preferences")) {
                        faults << name + QStringLiteral(": ") + text; // only the preferences have pages
                        continue;
                    }
                    const QString page = longestPrefix(rest, pageParts.keys());
                    if (page.isEmpty()) {
                        faults << name + QStringLiteral(": ") + text;
                        continue;
                    }
                    rest = rest.mid(page.size());
                    const QRegularExpressionMatch part = separator.match(rest);
                    if (!part.hasMatch())
                        continue;
                    rest = rest.mid(part.capturedLength());
                    // The search for the end starts at character 1, so a punctuation mark in first
                    // place does not end the name at once.
                    const QString wanted = rest.left(segmentEnd.match(rest, 1).capturedStart()).trimmed();
                    const QStringList& onPage = pageParts.value(page);
                    // An empty name has to be refused explicitly, because every string contains
                    // the empty string and any page would then match.
                    const bool found = std::any_of(onPage.cbegin(), onPage.cend(), [&wanted](const QString& t) {
                        return !wanted.isEmpty() && t.contains(wanted, Qt::CaseInsensitive);
                    });
                    if (!found)
                        faults << name + QStringLiteral(": ") + text;
                }
            }
        }
        // Guards against passing on nothing: a wrong source folder or a pattern that no longer
        // matches would otherwise leave the fault list empty.
        QVERIFY(checked >= 10);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // "Mobile scanner..." on the Hardware page opens over the preferences,
    // on top and taking input, while they stay open.
    void mobileScannerOpensOverThePreferences()
    {
        QVERIFY(signIn(QStringLiteral("Admin")));
        MainWindow w(t->db());
        QPointer<SettingsDialog> prefs;
        bool onTop = false;
        ModalScript script;
        script.handleDialog<SettingsDialog>([&prefs](SettingsDialog* d) {
            prefs = d;
            d->showPage(QStringLiteral("Hardware"));
            for (QPushButton* b : d->findChildren<QPushButton*>())
                if (b->text() == QLatin1String("Mobile scanner...") && b->isVisibleTo(d))
                    b->click();
            d->reject();
        });
        script.handleDialog<MobileScannerDialog>([&prefs, &onTop](MobileScannerDialog* s) {
            // Checked from inside the scanner's own handler, while both dialogs are open: the
            // preferences must be its parent and still visible, and the scanner must be the dialog
            // that takes input.
            onTop = prefs && s->parentWidget() == prefs && QApplication::activeModalWidget() == s && prefs->isVisible();
            s->reject();
        });
        w.onPreferences();
        QTRY_VERIFY(script.allAnswered());
        QVERIFY(onTop);
    }

    void cartEntriesReachTheCartPanel()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        w.carts()->addItem(MenuWalk::cartLine());
        ModalScript script;
        // Clearing asks for confirmation first; Yes is what lets the cart be emptied.
        script.answerMessage(QMessageBox::Yes);
        entry(w, "&Sales", "Clear Cart")->trigger();
        QVERIFY(script.allAnswered());
        QCOMPARE(script.seen[0].title, QStringLiteral("Clear Cart"));
        QVERIFY(w.carts()->current()->items.isEmpty());
        entry(w, "&Sales", "New Cart")->trigger();
        // The new cart is added beside the existing one instead of replacing it, so two are held
        // afterwards.
        QCOMPARE(w.carts()->sortedIds().size(), 2);
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the generated
// .moc file has to be included after it.
QUORVANE_TEST_MAIN(TestMainWindowActions)
#include "tst_mainwindowactions.moc"
