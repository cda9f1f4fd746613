/*
 * Shows the sign-in window and, from its link, a password recovery path made of successive modal
 * questions. Signing in only collects the name and password and accepts the dialog; checking them
 * is left to the caller. Recovery asks for the username, the recovery code and a temporary
 * password, in that order, and verifies the code before it asks for the password. Cancelling or
 * failing at a step returns to the sign-in window, which stays open throughout.
 */
#include "access/logindialog.h"

#include "access/dialoglabels.h"
#include "access/recoverycodestore.h"
#include "access/usermanager.h"
#include "access/vendorservice.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The recovery texts are fixed English texts, unlike the sign-in window's.
const QString kRecoveryTitle = QStringLiteral("Password Recovery");
// Lower case because it is joined into the middle of sentences and into a button text.
const QString kCodeName = QStringLiteral("recovery code");

// The caller states the text format, so a message with markup must have its inserted values
// escaped, while a plain one shows them as they are.
void showRecoveryBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, Qt::TextFormat format)
{
    QMessageBox box(icon, kRecoveryTitle, text, QMessageBox::Ok, parent);
    box.setTextFormat(format);
    box.exec();
}

// Asks one question of the recovery path; false when cancelled.
bool askRecoveryText(QWidget* parent, const QString& label, QLineEdit::EchoMode echo, QString& answer)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(kRecoveryTitle);
    dialog.setLabelText(label);
    dialog.setTextEchoMode(echo);
    dialog.setTextValue(QString());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Outer spaces are dropped, so an answer of blanks arrives as an empty string. On cancel the
    // caller's variable keeps its old value.
    answer = dialog.textValue().trimmed();
    return true;
}

} // namespace

LoginDialog::LoginDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("QUORVANE POS - Login"));
    setModal(true);
    setMinimumWidth(420);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(30, 30, 30, 30);

    QLabel* heading = headingLabel(tr("QUORVANE POS"), 18, this);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);

    auto* subtitle = new QLabel(tr("Please log in to continue"), this);
    subtitle->setAlignment(Qt::AlignCenter);
    QFont subtitleFont = subtitle->font();
    subtitleFont.setPointSize(10);
    subtitle->setFont(subtitleFont);
    layout->addWidget(subtitle);

    layout->addSpacing(20);

    auto* form = new QFormLayout;
    form->setSpacing(15);
    m_usernameEdit = new QLineEdit(this);
    m_usernameEdit->setPlaceholderText(tr("Enter username"));
    m_usernameEdit->setMinimumHeight(40);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setPlaceholderText(tr("Enter password"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setMinimumHeight(40);
    form->addRow(tr("Username:"), m_usernameEdit);
    form->addRow(tr("Password:"), m_passwordEdit);
    // Runs after both rows are added, because it adjusts the rows present at the time of the call.
    levelFormLabels(form);
    layout->addLayout(form);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setProperty("kind", QStringLiteral("danger"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->hide();
    layout->addWidget(m_errorLabel);

    layout->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_cancelButton->setMinimumHeight(45);
    m_loginButton = new QPushButton(tr("Login"), this);
    m_loginButton->setMinimumHeight(45);
    m_loginButton->setProperty("kind", QStringLiteral("primary"));
    // Makes Return submit the form from the text fields; the forgotten-password button below gives
    // up autoDefault so that it can't take over that role.
    m_loginButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_loginButton);
    layout->addLayout(buttons);

    auto* forgotRow = new QHBoxLayout;
    forgotRow->addStretch();
    m_forgotButton = new QPushButton(tr("Forgot password?"), this);
    m_forgotButton->setFlat(true);
    m_forgotButton->setAutoDefault(false);
    m_forgotButton->setProperty("role", QStringLiteral("link"));
    forgotRow->addWidget(m_forgotButton);
    layout->addLayout(forgotRow);

    // Return in either field reaches the default button, Login.
    connect(m_loginButton, &QPushButton::clicked, this, &LoginDialog::onLoginClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &LoginDialog::onCancelClicked);
    connect(m_forgotButton, &QPushButton::clicked, this, &LoginDialog::onForgotPassword);

    m_usernameEdit->setFocus();
}

// Fills in a name and selects it, so the person can keep it or type over it.
void LoginDialog::setUsername(const QString& name)
{
    m_usernameEdit->setText(name);
    m_usernameEdit->selectAll();
    m_usernameEdit->setFocus();
}

void LoginDialog::onLoginClicked()
{
    // The name is trimmed but the password is taken exactly as typed, since spaces may belong to
    // it.
    const QString username = m_usernameEdit->text().trimmed();
    const QString password = m_passwordEdit->text();
    if (username.isEmpty() || password.isEmpty()) {
        m_errorLabel->setText(tr("Please enter username and password"));
        m_errorLabel->show();
        return;
    }
    // Both values are stored before accept() ends the dialog, so they are ready when exec()
    // returns. A refused attempt leaves the earlier values in place.
    m_username = username;
    m_password = password;
    accept();
}

void LoginDialog::onCancelClicked()
{
    reject();
}

// Nothing is changed until adminResetPassword near the end, so leaving at an earlier question has
// no effect on the account.
void LoginDialog::onForgotPassword()
{
    const QString support = RecoveryCodeStore::supportContact();
    const QString deviceId = QString::fromLatin1(VendorService::deviceId());

    QMessageBox intro(QMessageBox::Information, kRecoveryTitle, QStringLiteral("<b>Password Recovery</b>"),
                      QMessageBox::Ok | QMessageBox::Cancel, this);
    intro.setTextFormat(Qt::RichText);
    // The contact and the device ID are escaped because they are set into rich text, where a
    // character such as < would be read as markup.
    intro.setInformativeText(QStringLiteral("To reset a password you need your <b>") + kCodeName
                             + QStringLiteral("</b>.<br><br>If you don't have it, contact:<br><b>")
                             + support.toHtmlEscaped()
                             + QStringLiteral("</b><br><br>Device ID (quote this to support):<br><code>")
                             + deviceId.toHtmlEscaped() + QStringLiteral("</code>"));
    intro.setDefaultButton(QMessageBox::Ok);
    // Only the caption changes; the button still returns QMessageBox::Ok, which the test below
    // depends on.
    intro.button(QMessageBox::Ok)->setText(QStringLiteral("I have my ") + kCodeName);
    if (intro.exec() != QMessageBox::Ok)
        return;

    QString username;
    // An empty name ends the recovery silently, just as Cancel does; the code prompt below works
    // the same way.
    if (!askRecoveryText(this, QStringLiteral("Enter the username whose password you want to reset:"),
                         QLineEdit::Normal, username)
        || username.isEmpty())
        return;

    // The code is a secret: it is typed with hidden echo.
    QString code;
    if (!askRecoveryText(this, QStringLiteral("Enter your ") + kCodeName + QStringLiteral(" to confirm your identity:"),
                         QLineEdit::Password, code)
        || code.isEmpty())
        return;

    // This check guards the reset: the code after it runs only when the recovery code is correct.
    if (!RecoveryCodeStore::instance()->verifyRecoveryCode(code)) {
        // Shown as plain text, so the contact needs no escaping and the line break is a newline.
        showRecoveryBox(this, QMessageBox::Warning,
                        QStringLiteral("The recovery code you entered is not correct.\nContact ") + support
                            + QStringLiteral(" for help."),
                        Qt::PlainText);
        return;
    }

    QString temporary;
    // Unlike the earlier questions, an empty answer is not treated as a cancel; it falls through
    // to the length check and gets its warning.
    if (!askRecoveryText(this,
                         QStringLiteral("Enter a temporary password for this account:\n"
                                        "(The user will be asked to change it on next login)"),
                         QLineEdit::Password, temporary))
        return;
    // The length is that of the trimmed answer, so "abc " counts as 3 and is refused.
    if (temporary.size() < 4) {
        showRecoveryBox(this, QMessageBox::Warning, QStringLiteral("Temporary password must be at least 4 characters."),
                        Qt::PlainText);
        return;
    }

    // The escaped name is for the messages only. The reset gets the name as entered, since an
    // escaped one would not match an account containing & or <.
    const QString shownName = username.toHtmlEscaped();
    if (!UserManager::instance()->adminResetPassword(username, temporary)) {
        showRecoveryBox(this, QMessageBox::Warning,
                        QStringLiteral("Could not reset password for <b>%1</b>.<br>Check the username and try again.")
                            .arg(shownName),
                        Qt::RichText);
        return;
    }
    // The log records that a reset took place, without the username, the code or the password.
    qDebug() << "[LoginDialog] Password reset with the recovery code";
    showRecoveryBox(this, QMessageBox::Information,
                    QStringLiteral("Password for <b>%1</b> has been reset.").arg(shownName)
                        + QStringLiteral("<br><br>The user will be required to set a new password on next login."),
                    Qt::RichText);
    // Prepares the sign-in window for the temporary password: the name is filled in, the old
    // password is cleared and the focus waits in the empty field. The person still has to press
    // Login.
    m_usernameEdit->setText(username);
    m_usernameEdit->selectAll();
    m_passwordEdit->clear();
    m_passwordEdit->setFocus();
}
