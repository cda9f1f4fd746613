/*
 * Shows the accounts in a table and runs the add, edit, delete, status, password and permission
 * actions on them. loadUsers() fetches the accounts into m_users, and filterUsers() rebuilds the
 * table from that copy, so typing in the search field does not fetch them again. Row actions find
 * their account through the ID cell of the current row, then call UserManager and pass the result
 * to showOutcome(). A successful change normally reloads the list, which rebuilds the rows and
 * drops the selection.
 */
#include "access/usermanagementdialog.h"

#include "access/dialoglabels.h"
#include "access/permissionsviewdialog.h"
#include "access/userdialog.h"
#include "access/usermanager.h"
#include "app/balancedcolumns.h"
#include "app/colorscheme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Both the first entry of the role filter and the value matches() compares with; it must differ
// from the role texts.
const QString kAllRoles = QStringLiteral("All Roles");

// The order must follow the header labels set in the constructor, because cells are written and
// read by these numbers.
enum Column { IdColumn, UsernameColumn, FullNameColumn, EmailColumn, RoleColumn, StatusColumn, LastLoginColumn };

// An empty kind leaves the property unset, so the button keeps its ordinary look.
QPushButton* newButton(QWidget* parent, const QString& text, const QString& tip, const QString& kind = QString())
{
    auto* button = new QPushButton(text, parent);
    button->setToolTip(tip);
    if (!kind.isEmpty())
        button->setProperty("kind", kind);
    return button;
}

// Expects the needle already in lower case, as filterUsers() passes it; a capital letter in it
// would never match. The needle may occur anywhere in the username, full name or email, and an
// empty one lets every account through to the role test. With needle "ann" and role "Cashier", a
// cashier named "Joanna" matches and a manager of that name does not.
bool matches(const User& user, const QString& needle, const QString& role)
{
    if (!needle.isEmpty() && !user.username.toLower().contains(needle) && !user.fullName.toLower().contains(needle)
        && !user.email.toLower().contains(needle))
        return false;
    return role == kAllRoles || RoleManager::roleToString(user.role) == role;
}

} // namespace

UserManagementDialog::UserManagementDialog(QWidget* parent)
    : BaseDialog(QStringLiteral("User Management"), parent, QSize(900, 600))
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(15);
    layout->setContentsMargins(20, 20, 20, 20);

    QLabel* title = headingLabel(QStringLiteral("User Management"), 18, this);
    title->setObjectName(QStringLiteral("titleLabel"));
    layout->addWidget(title);

    auto* filterContainer = new QWidget(this);
    filterContainer->setObjectName(QStringLiteral("filterContainer"));
    auto* filterRow = new QHBoxLayout(filterContainer);
    filterRow->setSpacing(12);
    filterRow->setContentsMargins(0, 0, 0, 0);
    m_searchEdit = new QLineEdit(filterContainer);
    m_searchEdit->setPlaceholderText(QStringLiteral("Search users..."));
    m_searchEdit->setMinimumWidth(300);
    auto* filterLabel = new QLabel(QStringLiteral("Filter by Role:"), filterContainer);
    filterLabel->setObjectName(QStringLiteral("filterLabel"));
    m_roleFilter = new QComboBox(filterContainer);
    m_roleFilter->setMinimumWidth(150);
    m_roleFilter->addItem(kAllRoles);
    m_roleFilter->addItems(RoleManager::getAllRoles());
    filterRow->addWidget(m_searchEdit);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(m_roleFilter);
    filterRow->addStretch();
    layout->addWidget(filterContainer);

    // Starts without rows; the seven columns are those of the Column enum.
    m_table = new QTableWidget(0, 7, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Username"), QStringLiteral("Full Name"),
                                        QStringLiteral("Email"), QStringLiteral("Role"), QStringLiteral("Status"),
                                        QStringLiteral("Last Login")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are read-only because currentUserId() reads the id back from the cell text, and edits
    // go through the dialog.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setVisible(false);
    m_table->setAlternatingRowColors(true);
    m_table->setShowGrid(true);
    // Widths for the first six columns; the loop leaves Last Login, the seventh, without one. A
    // new column needs its width and the loop bound changed together.
    const int widths[] = {50, 120, 150, 200, 100, 80};
    for (int column = 0; column < 6; ++column)
        m_table->setColumnWidth(column, widths[column]);
    BalancedColumns::attach(m_table, 60);
    layout->addWidget(m_table);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* add = newButton(this, QStringLiteral("Add User"), QStringLiteral("Add a new user"), QStringLiteral("primary"));
    auto* edit = newButton(this, QStringLiteral("Edit User"), QStringLiteral("Edit the selected user"));
    auto* remove = newButton(this, QStringLiteral("Delete User"), QStringLiteral("Delete the selected user"),
                             QStringLiteral("danger"));
    auto* toggle = newButton(this, QStringLiteral("Toggle Status"), QStringLiteral("Activate or deactivate the selected user"));
    auto* password = newButton(this, QStringLiteral("Change Password"), QStringLiteral("Change the selected user's password"));
    auto* permissions =
        newButton(this, QStringLiteral("View Permissions"), QStringLiteral("Show what the selected user's role can do"));
    auto* refresh = newButton(this, QStringLiteral("Refresh"), QStringLiteral("Reload the user list"), QStringLiteral("info"));
    // The actions that need an account. They start disabled, and onUserSelected() switches them as
    // a group; Add User and Refresh stay outside because they work without a selection.
    m_rowButtons = {edit, remove, toggle, password, permissions};
    buttons->addWidget(add);
    for (QPushButton* button : m_rowButtons) {
        button->setEnabled(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    buttons->addWidget(refresh);
    layout->addLayout(buttons);

    // An empty text is passed for the action button and the result is ignored: changes take effect
    // at once, so there is nothing to save on closing.
    addFooter(layout, QString(), Close);

    connect(add, &QPushButton::clicked, this, &UserManagementDialog::onAddUser);
    connect(edit, &QPushButton::clicked, this, &UserManagementDialog::onEditUser);
    connect(remove, &QPushButton::clicked, this, &UserManagementDialog::onDeleteUser);
    connect(toggle, &QPushButton::clicked, this, &UserManagementDialog::onToggleStatus);
    connect(password, &QPushButton::clicked, this, &UserManagementDialog::onChangePassword);
    connect(permissions, &QPushButton::clicked, this, &UserManagementDialog::onViewPermissions);
    connect(refresh, &QPushButton::clicked, this, &UserManagementDialog::onRefresh);
    // Connected after the widgets are built and filled. Adding the first role to the filter
    // already changes its index, and filterUsers() would then run while m_table is still null.
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &UserManagementDialog::onUserSelected);
    connect(m_searchEdit, &QLineEdit::textChanged, this, &UserManagementDialog::onSearchTextChanged);
    connect(m_roleFilter, &QComboBox::currentIndexChanged, this, &UserManagementDialog::onRoleFilterChanged);

    loadUsers();
}

void UserManagementDialog::loadUsers()
{
    // Replaces the whole copy, so changes made elsewhere appear only after a reload. The filter
    // stays as set, and an account just added may be hidden by it.
    m_users = UserManager::instance()->getAllUsers();
    filterUsers();
}

void UserManagementDialog::filterUsers()
{
    const QString needle = m_searchEdit->text().toLower();
    const QString role = m_roleFilter->currentText();
    // Emptying the table first avoids doubled rows. It also removes the current row, so the user
    // has to pick an account again after each filter change.
    m_table->setRowCount(0);
    for (const User& user : std::as_const(m_users)) {
        if (matches(user, needle, role))
            appendRow(user);
    }
}

void UserManagementDialog::appendRow(const User& user)
{
    // The row count before the insert is the index of the new last row. If sorting were enabled on
    // the table, setItem() could move the row halfway, and later cells would land in another one.
    const int row = m_table->rowCount();
    m_table->insertRow(row);

    // The table takes ownership of the items. The id is stored as plain digits because
    // currentUserId() converts this text back to a number.
    auto* id = new QTableWidgetItem(QString::number(user.id));
    id->setTextAlignment(Qt::AlignCenter);
    m_table->setItem(row, IdColumn, id);
    m_table->setItem(row, UsernameColumn, new QTableWidgetItem(user.username));
    m_table->setItem(row, FullNameColumn, new QTableWidgetItem(user.fullName));
    m_table->setItem(row, EmailColumn, new QTableWidgetItem(user.email));
    m_table->setItem(row, RoleColumn, new QTableWidgetItem(RoleManager::roleToString(user.role)));

    const ColorScheme& scheme = ThemeManager::instance()->scheme();
    m_table->setItem(row, StatusColumn,
                     markedCell(user.isActive ? QStringLiteral("Active") : QStringLiteral("Inactive"),
                                user.isActive ? scheme.success : scheme.error));

    // A login time that was never set is invalid and shows as "Never". Others are converted to
    // local time: 21:30 UTC shows as 00:30 on the next day at UTC+3.
    const QString lastLogin = user.lastLogin.isValid() ? user.lastLogin.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"))
                                                       : QStringLiteral("Never");
    m_table->setItem(row, LastLoginColumn, new QTableWidgetItem(lastLogin));
}

// Reads the id from the cell because a filtered row number is no index into m_users: with only the
// third account shown, row 0 is m_users[2].
int UserManagementDialog::currentUserId() const
{
    const int row = m_table->currentRow();
    const QTableWidgetItem* item = row < 0 ? nullptr : m_table->item(row, IdColumn);
    return item ? item->text().toInt() : -1;
}

// Used for the texts of questions and prompts; the actions themselves go by id. Empty without a
// current row.
QString UserManagementDialog::currentUsername() const
{
    const int row = m_table->currentRow();
    const QTableWidgetItem* item = row < 0 ? nullptr : m_table->item(row, UsernameColumn);
    return item ? item->text() : QString();
}

void UserManagementDialog::showOutcome(bool ok, const QString& success, const QString& failure, bool reload)
{
    QMessageBox box(ok ? QMessageBox::Information : QMessageBox::Warning,
                    ok ? QStringLiteral("Success") : QStringLiteral("Error"), ok ? success : failure, QMessageBox::Ok,
                    this);
    // Keeps Qt from guessing the format, so the message is shown literally.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    // The reload waits until the box is closed. After a failure the table and its selection stay
    // as they were.
    if (ok && reload)
        loadUsers();
}

void UserManagementDialog::onAddUser()
{
    showUserDialog(false);
}

void UserManagementDialog::onEditUser()
{
    // Tests the selection, while showUserDialog() goes by the current row; Qt tracks the two
    // separately, so both are checked.
    if (m_table->selectedItems().isEmpty())
        return;
    showUserDialog(true);
}

void UserManagementDialog::showUserDialog(bool edit)
{
    // For a new account this default record goes to the dialog, which ignores its values in create
    // mode.
    User user;
    if (edit) {
        const int id = currentUserId();
        if (id < 0)
            return;
        // Fetched afresh rather than taken from m_users, which may be older. The dialog carries
        // over the fields it does not show from this record, so a stale one could bring back old
        // values.
        user = UserManager::instance()->getUserById(id);
    }
    UserDialog editor(user, edit, this);
    // Cancelling leaves before UserManager is asked to change anything.
    if (editor.exec() != QDialog::Accepted)
        return;

    UserManager* users = UserManager::instance();
    // Only a new account passes a password; an existing one is given a new password through
    // showChangePasswordDialog().
    const bool ok = edit ? users->updateUser(editor.getUser()) : users->createUser(editor.getUser(), editor.getPassword());
    if (edit)
        showOutcome(ok, QStringLiteral("User updated successfully!"), QStringLiteral("Failed to update user!"));
    else
        showOutcome(ok, QStringLiteral("User created successfully!"), QStringLiteral("Failed to create user!"));
}

void UserManagementDialog::onDeleteUser()
{
    // The id is taken before the question opens, so the answer applies to the account that was
    // current when the button was clicked.
    const int id = currentUserId();
    if (id < 0)
        return;
    // The name is shown as typed: a name that looks like markup stays text.
    QMessageBox question(QMessageBox::Question, QStringLiteral("Confirm Delete"),
                         QStringLiteral("Are you sure you want to delete user '%1'?").arg(currentUsername()),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setTextFormat(Qt::PlainText);
    // Closing the box with Escape does not count as Yes either, so only an explicit Yes deletes.
    if (question.exec() != QMessageBox::Yes)
        return;
    const bool ok = UserManager::instance()->deleteUser(id);
    showOutcome(ok, QStringLiteral("User deleted successfully!"),
                QStringLiteral("Failed to delete user! You cannot delete yourself."));
}

void UserManagementDialog::onToggleStatus()
{
    const int id = currentUserId();
    if (id < 0)
        return;
    // No question is asked first, since a second click reverses the change. The success text is
    // the same in both directions; the reloaded Status cell shows the new state.
    const bool ok = UserManager::instance()->toggleUserStatus(id);
    showOutcome(ok, QStringLiteral("User status toggled successfully!"),
                QStringLiteral("Failed to toggle user status! You cannot disable yourself."));
}

void UserManagementDialog::onChangePassword()
{
    showChangePasswordDialog();
}

void UserManagementDialog::showChangePasswordDialog()
{
    const int id = currentUserId();
    if (id < 0)
        return;
    QInputDialog input(this);
    input.setWindowTitle(QStringLiteral("Change Password"));
    input.setLabelText(QStringLiteral("Enter new password for %1:").arg(currentUsername()));
    // The label carries the account's name: keep it plain text.
    if (auto* label = input.findChild<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    input.setTextEchoMode(QLineEdit::Password);
    input.setTextValue(QString());
    // An empty password is treated like Cancel: no change and no message.
    if (input.exec() != QDialog::Accepted || input.textValue().isEmpty())
        return;
    const bool ok = UserManager::instance()->changePassword(id, input.textValue());
    // A new password changes nothing the list shows: no reload.
    showOutcome(ok, QStringLiteral("Password changed successfully!"), QStringLiteral("Failed to change password!"),
                false);
}

void UserManagementDialog::onViewPermissions()
{
    const int id = currentUserId();
    if (id < 0)
        return;
    // The role comes from the stored account, not from the text in the Role cell, so it is current
    // even if the list is not.
    PermissionsViewDialog view(UserManager::instance()->getUserById(id).role, this);
    view.exec();
}

void UserManagementDialog::onRefresh()
{
    loadUsers();
}

void UserManagementDialog::onUserSelected()
{
    // Runs for selecting as well as deselecting, so the row buttons are disabled again once
    // nothing is selected.
    const bool selected = !m_table->selectedItems().isEmpty();
    for (QPushButton* button : std::as_const(m_rowButtons))
        button->setEnabled(selected);
}

void UserManagementDialog::onSearchTextChanged(const QString&)
{
    // The new text is not taken from the signal: filterUsers() reads both filters from the
    // widgets, so search and role combine whichever one changed.
    filterUsers();
}

void UserManagementDialog::onRoleFilterChanged(int)
{
    filterUsers();
}
