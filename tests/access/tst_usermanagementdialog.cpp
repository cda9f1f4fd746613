#include "access/permissionsviewdialog.h"
#include "access/userdialog.h"
#include "access/usermanagementdialog.h"
#include "access/usermanager.h"
#include "accountfixture.h"
#include "app/colorscheme.h"
#include "findwidgets.h"
#include "modalscript.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

namespace {

const QString kAdminPassword = QStringLiteral("Admin-pass1");

QTableWidget* table(UserManagementDialog& dialog)
{
    return dialog.findChild<QTableWidget*>();
}

QStringList column(UserManagementDialog& dialog, int col)
{
    QStringList texts;
    for (int row = 0; row < table(dialog)->rowCount(); ++row)
        texts << table(dialog)->item(row, col)->text();
    return texts;
}

int rowOf(UserManagementDialog& dialog, const QString& username)
{
    return int(column(dialog, 1).indexOf(username));
}

// Clicks a row's user name cell, as a person picks an account.
void pick(UserManagementDialog& dialog, const QString& username)
{
    QTableWidget* view = table(dialog);
    const int row = rowOf(dialog, username);
    QVERIFY2(row >= 0, qPrintable(username));
    const QRect cell = view->visualItemRect(view->item(row, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

void click(UserManagementDialog& dialog, const QString& button)
{
    QTest::mouseClick(FindWidgets::button(&dialog, button), Qt::LeftButton);
}

// Fills the editor's form rows that have a text for them, then saves.
void fillEditor(UserDialog* editor, const QList<QPair<QString, QString>>& rows, const QString& save)
{
    auto* form = editor->findChild<QFormLayout*>();
    for (int row = 0; row < form->rowCount(); ++row) {
        auto* label = form->itemAt(row, QFormLayout::LabelRole);
        auto* text = label ? qobject_cast<QLabel*>(label->widget()) : nullptr;
        for (const auto& [name, value] : rows) {
            if (!text || text->text() != name)
                continue;
            QWidget* field = form->itemAt(row, QFormLayout::FieldRole)->widget();
            if (auto* edit = qobject_cast<QLineEdit*>(field)) {
                edit->clear();
                QTest::keyClicks(edit, value);
            } else if (auto* combo = qobject_cast<QComboBox*>(field)) {
                combo->setCurrentText(value);
            }
        }
    }
    QTest::mouseClick(FindWidgets::button(editor, save), Qt::LeftButton);
}

bool accountExists(const QString& username)
{
    return UserManager::instance()->getUserByUsername(username).id > 0;
}

} // namespace

class TestUserManagementDialog : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_adminId = AccountFixture::insert({QStringLiteral("admin"), kAdminPassword, QStringLiteral("Admin"), true,
                                            QStringLiteral("Shop Owner"), QStringLiteral("owner@shop.example")});
        AccountFixture::insert({QStringLiteral("mary"), QStringLiteral("Mary-pass1"), QStringLiteral("Cashier"), true,
                                QStringLiteral("Mary Wanjiku"), QStringLiteral("mary@shop.example")});
        AccountFixture::insert({QStringLiteral("vic"), QStringLiteral("Vic-pass1"), QStringLiteral("Viewer"), false,
                                QStringLiteral("Victor Otieno"), QStringLiteral("vic@audit.example")});
        AccountFixture::insert({QStringLiteral("zed"), QStringLiteral("Zed-pass1"), QStringLiteral("Viewer"), true,
                                QStringLiteral("Zed Kim"), QStringLiteral("zed@shop.example")});
        signInAs(QStringLiteral("admin"), kAdminPassword);
    }

    void cleanup()
    {
        UserManager::instance()->logout();
        m_db.reset();
    }

    void windowListsEveryAccount()
    {
        UserManagementDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("User Management"));
        QCOMPARE(dialog.size(), QSize(900, 600));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("titleLabel"))->text(), QStringLiteral("User Management"));
        QCOMPARE(dialog.findChild<QLineEdit*>()->placeholderText(), QStringLiteral("Search users..."));
        auto* roles = dialog.findChild<QComboBox*>();
        QCOMPARE(roles->count(), 6);
        QCOMPARE(roles->itemText(0), QStringLiteral("All Roles"));

        QTableWidget* view = table(dialog);
        QStringList headers;
        for (int c = 0; c < view->columnCount(); ++c)
            headers << view->horizontalHeaderItem(c)->text();
        QCOMPARE(headers, (QStringList{"ID", "Username", "Full Name", "Email", "Role", "Status", "Last Login"}));
        QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(view->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!view->verticalHeader()->isVisible());

        QCOMPARE(column(dialog, 1), (QStringList{"admin", "mary", "vic", "zed"}));
        const int vic = rowOf(dialog, QStringLiteral("vic"));
        QCOMPARE(view->item(vic, 0)->text().toInt(), UserManager::instance()->getUserByUsername("vic").id);
        QCOMPARE(view->item(vic, 2)->text(), QStringLiteral("Victor Otieno"));
        QCOMPARE(view->item(vic, 3)->text(), QStringLiteral("vic@audit.example"));
        QCOMPARE(view->item(vic, 4)->text(), QStringLiteral("Viewer"));
        const ColorScheme& scheme = ThemeManager::instance()->scheme();
        QCOMPARE(view->item(vic, 5)->text(), QStringLiteral("Inactive"));
        QCOMPARE(view->item(vic, 5)->foreground().color(), QColor(scheme.error));
        QVERIFY(view->item(vic, 5)->font().bold());
        const int mary = rowOf(dialog, QStringLiteral("mary"));
        QCOMPARE(view->item(mary, 5)->text(), QStringLiteral("Active"));
        QCOMPARE(view->item(mary, 5)->foreground().color(), QColor(scheme.success));
        QCOMPARE(view->item(mary, 6)->text(), QStringLiteral("Never"));

        // admin signed in: last_login holds this sign-in's time, shown to the minute.
        const QDateTime stored = UserManager::instance()->getLastLogin(m_adminId);
        QCOMPARE(view->item(rowOf(dialog, "admin"), 6)->text(),
                 stored.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    }

    // The stored UTC stamp is shown in the till's local time (Nairobi, UTC+3).
    void lastLoginIsShownInLocalTime()
    {
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("UPDATE users SET last_login = '2026-06-01 22:30:00' WHERE username = 'zed'")));
        UserManagementDialog dialog;
        QCOMPARE(table(dialog)->item(rowOf(dialog, QStringLiteral("zed")), 6)->text(),
                 QStringLiteral("2026-06-02 01:30"));
    }

    void searchAndRoleFilter_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("upper-case search") << QStringLiteral("ADMIN") << QStringLiteral("All Roles")
                                           << QStringList{"admin"};
        QTest::newRow("full name") << QStringLiteral("wanjiku") << QStringLiteral("All Roles") << QStringList{"mary"};
        QTest::newRow("e-mail") << QStringLiteral("audit") << QStringLiteral("All Roles") << QStringList{"vic"};
        QTest::newRow("trailing blank counts") << QStringLiteral("zed ") << QStringLiteral("All Roles")
                                               << QStringList{"zed"};
        QTest::newRow("blank after the user name only") << QStringLiteral("vic ") << QStringLiteral("All Roles")
                                                        << QStringList{};
        QTest::newRow("role only") << QString() << QStringLiteral("Viewer") << QStringList{"vic", "zed"};
        QTest::newRow("role and search") << QStringLiteral("t") << QStringLiteral("Viewer") << QStringList{"vic"};
        QTest::newRow("role nobody holds") << QString() << QStringLiteral("Accountant") << QStringList{};
    }

    void searchAndRoleFilter()
    {
        QFETCH(QString, search);
        QFETCH(QString, role);
        QFETCH(QStringList, shown);
        UserManagementDialog dialog;
        dialog.show();
        QTest::keyClicks(dialog.findChild<QLineEdit*>(), search);
        dialog.findChild<QComboBox*>()->setCurrentText(role);
        QCOMPARE(column(dialog, 1), shown);

        dialog.findChild<QLineEdit*>()->clear();
        dialog.findChild<QComboBox*>()->setCurrentIndex(0);
        QCOMPARE(column(dialog, 1).size(), 4);
    }

    void rowButtonsNeedASelection()
    {
        UserManagementDialog dialog;
        dialog.show();
        const QStringList rowButtons = {"Edit User", "Delete User", "Toggle Status", "Change Password",
                                        "View Permissions"};
        for (const QString& name : rowButtons)
            QVERIFY2(!FindWidgets::button(&dialog, name)->isEnabled(), qPrintable(name));
        QVERIFY(FindWidgets::button(&dialog, "Add User")->isEnabled());
        QVERIFY(FindWidgets::button(&dialog, "Refresh")->isEnabled());
        QCOMPARE(FindWidgets::button(&dialog, "Delete User")->property("kind").toString(), QStringLiteral("danger"));

        pick(dialog, QStringLiteral("mary"));
        for (const QString& name : rowButtons)
            QVERIFY2(FindWidgets::button(&dialog, name)->isEnabled(), qPrintable(name));
        QTest::keyClicks(dialog.findChild<QLineEdit*>(), QStringLiteral("nobody"));
        for (const QString& name : rowButtons)
            QVERIFY2(!FindWidgets::button(&dialog, name)->isEnabled(), qPrintable(name));
    }

    void addUserThroughTheEditor()
    {
        UserManagementDialog dialog;
        dialog.show();
        ModalScript script;
        script.handleDialog<UserDialog>([](UserDialog* editor) {
            fillEditor(editor,
                       {{"Username:", "  newbie "}, {"Password:", "Newbie-1"}, {"Confirm Password:", "Newbie-1"},
                        {"Full Name:", "New Person"}, {"Email:", "newbie@shop.example"}, {"Role:", "Cashier"}},
                       QStringLiteral("Create User"));
        });
        script.answerMessage(QMessageBox::Ok);
        click(dialog, QStringLiteral("Add User"));

        QVERIFY(script.allAnswered());
        QCOMPARE(script.unexpectedCount(), 0);
        QCOMPARE(script.seen.last().title, QStringLiteral("Success"));
        QCOMPARE(script.seen.last().text, QStringLiteral("User created successfully!"));
        const int row = rowOf(dialog, QStringLiteral("newbie"));
        QVERIFY(row >= 0);
        QCOMPARE(table(dialog)->item(row, 4)->text(), QStringLiteral("Cashier"));
        UserManager::instance()->logout();
        QVERIFY(UserManager::instance()->login(QStringLiteral("newbie"), QStringLiteral("Newbie-1")));
    }

    void editUserThroughTheEditor()
    {
        UserManagementDialog dialog;
        dialog.show();
        pick(dialog, QStringLiteral("mary"));
        ModalScript script;
        script.handleDialog<UserDialog>([](UserDialog* editor) {
            QCOMPARE(editor->windowTitle(), QStringLiteral("Edit User"));
            fillEditor(editor, {{"Full Name:", "Mary W. Kamau"}, {"Role:", "Manager"}}, QStringLiteral("Update User"));
        });
        script.answerMessage(QMessageBox::Ok);
        click(dialog, QStringLiteral("Edit User"));

        QVERIFY(script.allAnswered());
        QCOMPARE(script.seen.last().text, QStringLiteral("User updated successfully!"));
        const int row = rowOf(dialog, QStringLiteral("mary"));
        QCOMPARE(table(dialog)->item(row, 2)->text(), QStringLiteral("Mary W. Kamau"));
        QCOMPARE(table(dialog)->item(row, 4)->text(), QStringLiteral("Manager"));
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("outcome"); // empty: no outcome box
        QTest::addColumn<bool>("gone");
        QTest::newRow("yes") << QStringLiteral("mary") << int(QMessageBox::Yes)
                             << QStringLiteral("User deleted successfully!") << true;
        QTest::newRow("no") << QStringLiteral("mary") << int(QMessageBox::No) << QString() << false;
        QTest::newRow("the signed-in account") << QStringLiteral("admin") << int(QMessageBox::Yes)
                                               << QStringLiteral("Failed to delete user! You cannot delete yourself.")
                                               << false;
    }

    void deleteAsksFirst()
    {
        QFETCH(QString, username);
        QFETCH(int, answer);
        QFETCH(QString, outcome);
        QFETCH(bool, gone);
        UserManagementDialog dialog;
        dialog.show();
        pick(dialog, username);
        ModalScript script;
        script.answerMessage(QMessageBox::StandardButton(answer));
        if (!outcome.isEmpty())
            script.answerMessage(QMessageBox::Ok);
        click(dialog, QStringLiteral("Delete User"));

        QVERIFY(script.allAnswered());
        QCOMPARE(script.unexpectedCount(), 0);
        QCOMPARE(script.seen.first().title, QStringLiteral("Confirm Delete"));
        QCOMPARE(script.seen.first().text, QStringLiteral("Are you sure you want to delete user '%1'?").arg(username));
        QCOMPARE(script.seen.size(), outcome.isEmpty() ? 1 : 2);
        if (!outcome.isEmpty())
            QCOMPARE(script.seen.last().text, outcome);
        QCOMPARE(accountExists(username), !gone);
        QCOMPARE(rowOf(dialog, username) >= 0, !gone);
    }

    void namesInQuestionsAreText()
    {
        const QString marked = QStringLiteral("<b>bob</b>");
        AccountFixture::insert({marked, QStringLiteral("Bob-pass1")});
        UserManagementDialog dialog;
        dialog.show();
        pick(dialog, marked);
        ModalScript script;
        script.answerMessage(QMessageBox::No);
        click(dialog, QStringLiteral("Delete User"));
        script.answerInput(QString(), false);
        click(dialog, QStringLiteral("Change Password"));

        QVERIFY(script.allAnswered());
        QCOMPARE(script.seen.size(), 2);
        QCOMPARE(script.seen[0].text, QStringLiteral("Are you sure you want to delete user '<b>bob</b>'?"));
        QCOMPARE(script.seen[0].format, Qt::PlainText);
        QCOMPARE(script.seen[1].text, QStringLiteral("Enter new password for <b>bob</b>:"));
        QCOMPARE(script.seen[1].format, Qt::PlainText);
    }

    void toggleStatus_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("status");
        QTest::newRow("enable") << QStringLiteral("vic") << QStringLiteral("User status toggled successfully!")
                                << QStringLiteral("Active");
        QTest::newRow("disable") << QStringLiteral("mary") << QStringLiteral("User status toggled successfully!")
                                 << QStringLiteral("Inactive");
        QTest::newRow("the signed-in account")
            << QStringLiteral("admin") << QStringLiteral("Failed to toggle user status! You cannot disable yourself.")
            << QStringLiteral("Active");
    }

    void toggleStatus()
    {
        QFETCH(QString, username);
        QFETCH(QString, outcome);
        QFETCH(QString, status);
        UserManagementDialog dialog;
        dialog.show();
        pick(dialog, username);
        ModalScript script;
        script.answerMessage(QMessageBox::Ok);
        click(dialog, QStringLiteral("Toggle Status"));

        QVERIFY(script.allAnswered());
        QCOMPARE(script.seen.size(), 1);
        QCOMPARE(script.seen.first().text, outcome);
        QCOMPARE(table(dialog)->item(rowOf(dialog, username), 5)->text(), status);
        QCOMPARE(UserManager::instance()->getUserByUsername(username).isActive, status == QLatin1String("Active"));
    }

    void changePassword_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("changed");
        QTest::newRow("one character") << QStringLiteral("x") << true << true;
        QTest::newRow("empty") << QString() << true << false;
        QTest::newRow("cancelled") << QStringLiteral("New-pass1") << false << false;
    }

    void changePassword()
    {
        QFETCH(QString, typed);
        QFETCH(bool, confirm);
        QFETCH(bool, changed);
        UserManagementDialog dialog;
        dialog.show();
        pick(dialog, QStringLiteral("mary"));
        ModalScript script;
        script.answerInput(typed, confirm);
        if (changed)
            script.answerMessage(QMessageBox::Ok);
        click(dialog, QStringLiteral("Change Password"));

        QVERIFY(script.allAnswered());
        QCOMPARE(script.unexpectedCount(), 0);
        QCOMPARE(script.seen.first().title, QStringLiteral("Change Password"));
        QCOMPARE(script.seen.first().text, QStringLiteral("Enter new password for mary:"));
        QCOMPARE(script.seen.first().echo, QLineEdit::Password);
        if (changed)
            QCOMPARE(script.seen.last().text, QStringLiteral("Password changed successfully!"));

        UserManager::instance()->logout();
        QCOMPARE(UserManager::instance()->login(QStringLiteral("mary"), typed), changed);
        if (changed)
            QVERIFY(UserManager::instance()->getCurrentUser().mustChangePassword);
        else
            QVERIFY(UserManager::instance()->login(QStringLiteral("mary"), QStringLiteral("Mary-pass1")));
    }

    void withoutManageUsersEveryChangeFails()
    {
        AccountFixture::insert({QStringLiteral("boss"), QStringLiteral("Boss-pass1"), QStringLiteral("Manager")});
        signInAs(QStringLiteral("boss"), QStringLiteral("Boss-pass1"));
        UserManagementDialog dialog;
        dialog.show();
        pick(dialog, QStringLiteral("mary"));
        ModalScript script;
        script.answerMessage(QMessageBox::Ok);
        click(dialog, QStringLiteral("Toggle Status"));
        script.answerInput(QStringLiteral("Any-pass1"));
        script.answerMessage(QMessageBox::Ok);
        click(dialog, QStringLiteral("Change Password"));

        QVERIFY(script.allAnswered());
        QCOMPARE(script.seen[0].title, QStringLiteral("Error"));
        QCOMPARE(script.seen[0].text, QStringLiteral("Failed to toggle user status! You cannot disable yourself."));
        QCOMPARE(script.seen[2].text, QStringLiteral("Failed to change password!"));
        QVERIFY(UserManager::instance()->getUserByUsername("mary").isActive);
    }

    void refreshShowsChangesMadeElsewhere()
    {
        UserManagementDialog dialog;
        dialog.show();
        AccountFixture::insert({QStringLiteral("late"), QStringLiteral("Late-pass1")});
        QCOMPARE(rowOf(dialog, QStringLiteral("late")), -1);
        click(dialog, QStringLiteral("Refresh"));
        QVERIFY(rowOf(dialog, QStringLiteral("late")) >= 0);
    }

    void viewPermissionsOfTheRole()
    {
        UserManagementDialog dialog;
        dialog.show();
        pick(dialog, QStringLiteral("zed"));
        QString title;
        int rows = -1;
        ModalScript script;
        script.handleDialog<PermissionsViewDialog>([&](PermissionsViewDialog* view) {
            title = view->windowTitle();
            rows = view->findChild<QTableWidget*>()->rowCount();
            view->reject();
        });
        click(dialog, QStringLiteral("View Permissions"));
        QVERIFY(script.allAnswered());
        QCOMPARE(title, QStringLiteral("Role Permissions - Viewer"));
        QCOMPARE(rows, 4);
    }

private:
    void signInAs(const QString& username, const QString& password)
    {
        UserManager::instance()->logout();
        QVERIFY(UserManager::instance()->login(username, password));
    }

    std::unique_ptr<TestDatabase> m_db;
    int m_adminId = -1;
};

QUORVANE_TEST_MAIN(TestUserManagementDialog)
#include "tst_usermanagementdialog.moc"
