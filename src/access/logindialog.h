#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// The window in which a person signs in. It only collects the name and the
// password; the caller hands them to UserManager::login. "Forgot password?"
// lets the owner set a temporary password on an active account after
// proving who they are with the owner recovery code.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LoginDialog(QWidget* parent = nullptr);

    // Both set when the dialog is accepted: the name trimmed, the password as typed.
    QString getUsername() const { return m_username; }
    QString getPassword() const { return m_password; }
    // Fills the user name (the name of the last try) selected and focused,
    // so that typing a name replaces it.
    void setUsername(const QString& name);

public slots:
    void onLoginClicked();
    void onCancelClicked();
    void onForgotPassword();

private:
    QLineEdit* m_usernameEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_loginButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_forgotButton = nullptr;
    QString m_username;
    QString m_password;
};
