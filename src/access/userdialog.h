#pragma once

#include "access/user.h"
#include "app/dialogkit.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// Edits one account: in create mode with a password typed twice and a live
// strength hint, in edit mode without the password fields. It only checks
// the input and hands back the record; storing it is the caller's job.
class UserDialog : public BaseDialog
{
    Q_OBJECT
public:
    UserDialog(const User& user, bool edit, QWidget* parent = nullptr);

    User getUser() const;
    // As typed in create mode; empty in edit mode.
    QString getPassword() const;

    // Shows a "Validation Error" box for the first rule that fails.
    bool validateInput();

private slots:
    void onSave();
    void onPasswordStrengthCheck();

private:
    User m_user;
    bool m_edit;
    QLineEdit* m_usernameEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr; // create mode only
    QLineEdit* m_confirmEdit = nullptr;  // create mode only
    QLabel* m_strengthLabel = nullptr;   // create mode only
    QLineEdit* m_fullNameEdit = nullptr;
    QLineEdit* m_emailEdit = nullptr;
    QComboBox* m_roleCombo = nullptr;
    QCheckBox* m_activeCheck = nullptr;
};
