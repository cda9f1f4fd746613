#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

// Collects and checks a new password for the signed-in account. The caller
// makes the change with UserManager::changeOwnPassword and, when that
// fails, calls showError and runs the dialog again.
class ChangePasswordDialog : public QDialog
{
    Q_OBJECT
public:
    enum Mode {
        Voluntary = 0, // opened by the person from the menu
        Forced = 1,    // opened at sign-in when the account must change its password
    };

    static constexpr int kMinimumLength = 8;

    explicit ChangePasswordDialog(Mode mode, QWidget* parent = nullptr);

    // The current password in forced mode, where the window has no field for it.
    void setKnownCurrentPassword(const QString& password) { m_knownCurrent = password; }

    QString currentPassword() const;
    QString newPassword() const;

    void showError(const QString& message);

public slots:
    void onAccept();

private:
    Mode m_mode;
    QString m_knownCurrent;
    QLineEdit* m_currentEdit = nullptr; // voluntary mode only
    QLineEdit* m_newEdit = nullptr;
    QLineEdit* m_confirmEdit = nullptr;
    QLabel* m_errorLabel = nullptr;
};
