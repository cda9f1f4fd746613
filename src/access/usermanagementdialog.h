#pragma once

#include "access/user.h"
#include "app/dialogkit.h"

#include <QList>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Lists, searches and filters the staff accounts and runs the account
// actions. Every change goes through UserManager, which holds the guards
// (Manage Users, not the signed-in account itself); this window only shows
// the outcome.
class UserManagementDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit UserManagementDialog(QWidget* parent = nullptr);

private slots:
    void onAddUser();
    void onEditUser();
    void onDeleteUser();
    void onToggleStatus();
    void onChangePassword();
    void onViewPermissions();
    void onRefresh();
    void onUserSelected();
    void onSearchTextChanged(const QString& text);
    void onRoleFilterChanged(int index);

private:
    void loadUsers();
    void filterUsers();
    void showUserDialog(bool edit);
    void showChangePasswordDialog();
    void appendRow(const User& user);
    // The id in the ID cell of the current row, -1 without a current row.
    int currentUserId() const;
    QString currentUsername() const;
    // Tells the outcome of a change and, after a success, reloads the list.
    void showOutcome(bool ok, const QString& success, const QString& failure, bool reload = true);

    QList<User> m_users;
    QLineEdit* m_searchEdit = nullptr;
    QComboBox* m_roleFilter = nullptr;
    QTableWidget* m_table = nullptr;
    QList<QPushButton*> m_rowButtons; // enabled only while a cell is selected
};
