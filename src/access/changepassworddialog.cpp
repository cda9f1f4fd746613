/*
 * Builds a modal password form and lets it close as accepted only when the entries pass its own
 * checks. The mode decides whether a current password field exists; without one, the value handed
 * over by the caller takes its place in the comparison. The Change Password button leads to
 * onAccept, which stops at the first failed check, shows the reason in the red-flagged label and
 * keeps the window open. Nothing is stored here: the caller reads the passwords after acceptance.
 */
#include "access/changepassworddialog.h"

#include "access/dialoglabels.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Used for the current password as well as the new ones, so all the fields hide their text and
// share one height.
QLineEdit* newPasswordField(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMinimumHeight(36);
    return edit;
}

} // namespace

ChangePasswordDialog::ChangePasswordDialog(Mode mode, QWidget* parent)
    : QDialog(parent)
    , m_mode(mode)
{
    const bool forced = mode == Forced;
    setWindowTitle(forced ? QStringLiteral("Password Change Required") : QStringLiteral("Change Password"));
    setModal(true);
    setMinimumWidth(380);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(14);
    layout->setContentsMargins(24, 24, 24, 24);

    if (forced) {
        auto* notice = new QLabel(QStringLiteral("You must set a new password before continuing."), this);
        notice->setWordWrap(true);
        layout->addWidget(notice);
    }

    auto* form = new QFormLayout;
    form->setSpacing(10);
    // In forced mode m_currentEdit stays null, and currentPassword() relies on that to choose its
    // source.
    if (!forced) {
        m_currentEdit = newPasswordField(this);
        form->addRow(QStringLiteral("Current password:"), m_currentEdit);
    }
    m_newEdit = newPasswordField(this);
    m_newEdit->setPlaceholderText(QStringLiteral("Minimum %1 characters").arg(kMinimumLength));
    form->addRow(QStringLiteral("New password:"), m_newEdit);
    m_confirmEdit = newPasswordField(this);
    form->addRow(QStringLiteral("Confirm password:"), m_confirmEdit);
    levelFormLabels(form);
    layout->addLayout(form);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setProperty("kind", QStringLiteral("danger"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    layout->addWidget(m_errorLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // The doubled ampersand shows as a single one; a lone ampersand would mark a shortcut key.
    auto* cancel = new QPushButton(forced ? QStringLiteral("Cancel && Log Out") : QStringLiteral("Cancel"), this);
    // Without this, Cancel would become the default button while it has the focus, and Return
    // would cancel instead of submitting.
    cancel->setAutoDefault(false);
    auto* change = new QPushButton(QStringLiteral("Change Password"), this);
    change->setProperty("kind", QStringLiteral("primary"));
    change->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(change);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected to onAccept and not to accept, so the checks run before the window can close.
    connect(change, &QPushButton::clicked, this, &ChangePasswordDialog::onAccept);

    (forced ? m_newEdit : m_currentEdit)->setFocus();
}

QString ChangePasswordDialog::currentPassword() const
{
    // Without a field this is the text given to setKnownCurrentPassword, which is empty if that
    // was not called.
    return m_currentEdit ? m_currentEdit->text() : m_knownCurrent;
}

QString ChangePasswordDialog::newPassword() const
{
    return m_newEdit->text();
}

void ChangePasswordDialog::showError(const QString& message)
{
    m_errorLabel->setText(message);
    m_errorLabel->show();
}

// The checks run from the top field down, with the confirmation last, and each failure moves the
// focus to the field to correct.
void ChangePasswordDialog::onAccept()
{
    const QString current = currentPassword();
    const QString fresh = m_newEdit->text();

    if (m_mode == Voluntary && current.isEmpty()) {
        showError(QStringLiteral("Please enter your current password."));
        m_currentEdit->setFocus();
        return;
    }
    // The text is not trimmed, so spaces count: seven characters are refused and eight pass.
    if (fresh.size() < kMinimumLength) {
        showError(QStringLiteral("The new password must be at least %1 characters.").arg(kMinimumLength));
        m_newEdit->setFocus();
        return;
    }
    // An empty current password can get here only in forced mode, when the caller supplied none;
    // there is then nothing to compare with.
    if (!current.isEmpty() && fresh == current) {
        showError(QStringLiteral("The new password must differ from the current one."));
        m_newEdit->setFocus();
        return;
    }
    if (m_confirmEdit->text() != fresh) {
        showError(QStringLiteral("The passwords do not match."));
        m_confirmEdit->setFocus();
        // Selecting the text lets the next typing replace the mismatched entry.
        m_confirmEdit->selectAll();
        return;
    }
    accept();
}
