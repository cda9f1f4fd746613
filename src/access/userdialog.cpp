/*
 * Builds the form for one account, checks what was typed and hands it back as a User record. The
 * save button runs onSave(), which closes the dialog as accepted only when validateInput() finds
 * no problem. The caller then reads getUser() and, for a new account, getPassword(). The edit flag
 * given to the constructor decides which widgets exist, so code touching the password widgets must
 * respect it.
 */
#include "access/userdialog.h"

#include "access/dialoglabels.h"
#include "access/usermanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The parent owns the field. The text is set in the constructor, before a caller can connect to
// the field's signals.
QLineEdit* newField(QWidget* parent, const QString& placeholder, const QString& text = QString())
{
    auto* edit = new QLineEdit(text, parent);
    edit->setPlaceholderText(placeholder);
    return edit;
}

// The style kind of the strength hint for one strength word.
QString strengthKind(const QString& strength)
{
    if (strength == QLatin1String("Weak"))
        return QStringLiteral("danger");
    if (strength == QLatin1String("Medium"))
        return QStringLiteral("warning");
    // Any word other than the two above gets the success style, so a new weak grade would need its
    // own case here.
    return QStringLiteral("success");
}

} // namespace

UserDialog::UserDialog(const User& user, bool edit, QWidget* parent)
    : BaseDialog(edit ? QStringLiteral("Edit User") : QStringLiteral("Add User"), parent, QSize(500, 550))
    , m_user(user)
    , m_edit(edit)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(25, 25, 25, 25);

    QLabel* heading =
        headingLabel(edit ? QStringLiteral("Edit User Details") : QStringLiteral("Create New User"), 14, this);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(heading);

    auto* form = new QFormLayout;
    form->setSpacing(15);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_usernameEdit = newField(this, QStringLiteral("Enter username (min 3 characters)"), edit ? user.username : QString());
    form->addRow(QStringLiteral("Username:"), m_usernameEdit);
    // In edit mode these pointers stay null; getPassword() and validateInput() rely on that or on
    // m_edit before using them.
    if (!edit) {
        m_passwordEdit = newField(this, QStringLiteral("Enter password"));
        m_passwordEdit->setEchoMode(QLineEdit::Password);
        form->addRow(QStringLiteral("Password:"), m_passwordEdit);
        m_confirmEdit = newField(this, QStringLiteral("Confirm password"));
        m_confirmEdit->setEchoMode(QLineEdit::Password);
        form->addRow(QStringLiteral("Confirm Password:"), m_confirmEdit);
        m_strengthLabel = new QLabel(this);
        m_strengthLabel->setObjectName(QStringLiteral("strengthLabel"));
        m_strengthLabel->setProperty("bold", QStringLiteral("true"));
        m_strengthLabel->setProperty("textScale", QStringLiteral("sm"));
        form->addRow(QString(), m_strengthLabel);
        // The hint stays blank until the first change of the password, since nothing calls the
        // slot at start.
        connect(m_passwordEdit, &QLineEdit::textChanged, this, &UserDialog::onPasswordStrengthCheck);
    }
    m_fullNameEdit = newField(this, QStringLiteral("Enter full name"), edit ? user.fullName : QString());
    form->addRow(QStringLiteral("Full Name:"), m_fullNameEdit);
    m_emailEdit = newField(this, QStringLiteral("Enter email address"), edit ? user.email : QString());
    form->addRow(QStringLiteral("Email:"), m_emailEdit);

    m_roleCombo = new QComboBox(this);
    // The entries are the role texts themselves, which getUser() turns back into a role with
    // stringToRole(). Translated or decorated entries would match no role and be read as Cashier.
    m_roleCombo->addItems(RoleManager::getAllRoles());
    // A new account starts as a Cashier: more rights are a deliberate choice.
    m_roleCombo->setCurrentText(edit ? RoleManager::roleToString(user.role)
                                     : RoleManager::roleToString(UserRole::Cashier));
    form->addRow(QStringLiteral("Role:"), m_roleCombo);

    m_activeCheck = new QCheckBox(QStringLiteral("Account is active"), this);
    m_activeCheck->setChecked(edit ? user.isActive : true);
    form->addRow(QStringLiteral("Status:"), m_activeCheck);
    levelFormLabels(form);
    layout->addLayout(form);

    layout->addStretch();
    QPushButton* save = addFooter(layout, edit ? QStringLiteral("Update User") : QStringLiteral("Create User"), Cancel);
    connect(save, &QPushButton::clicked, this, &UserDialog::onSave);
}

User UserDialog::getUser() const
{
    User result;
    // Starting from the original record keeps what the form does not show, such as the id,
    // password hash, dates and mustChangePassword. A new account starts from the defaults instead,
    // with id -1.
    if (m_edit)
        result = m_user;
    result.username = m_usernameEdit->text().trimmed();
    result.fullName = m_fullNameEdit->text().trimmed();
    result.email = m_emailEdit->text().trimmed();
    result.role = RoleManager::stringToRole(m_roleCombo->currentText());
    result.isActive = m_activeCheck->isChecked();
    return result;
}

QString UserDialog::getPassword() const
{
    // Returned untrimmed, unlike the other fields, so spaces at either end belong to the password.
    return m_passwordEdit ? m_passwordEdit->text() : QString();
}

// Rules run in order and stop at the first failure, so the UserManager checks are reached only
// once the plain checks on the form pass. The trimming matches getUser(), so what is checked is
// what is handed back: " ab " counts as 2 characters and is refused.
bool UserDialog::validateInput()
{
    const QString username = m_usernameEdit->text().trimmed();
    const QString fullName = m_fullNameEdit->text().trimmed();
    const QString email = m_emailEdit->text().trimmed();
    // The id tells UserManager which account the name and email belong to; -1 stands for an
    // account not yet stored.
    const int id = m_edit ? m_user.id : -1;

    QString problem;
    if (username.size() < 3)
        problem = QStringLiteral("Username must be at least 3 characters!");
    else if (!m_edit && m_passwordEdit->text().size() < 6)
        problem = QStringLiteral("Password must be at least 6 characters!");
    else if (!m_edit && m_confirmEdit->text() != m_passwordEdit->text())
        problem = QStringLiteral("Passwords do not match!");
    else if (fullName.isEmpty())
        problem = QStringLiteral("Full name is required!");
    else if (email.isEmpty())
        problem = QStringLiteral("Email is required!");
    else if (!UserManager::instance()->validateUsername(username, id))
        problem = QStringLiteral("Username already exists!");
    else if (!UserManager::instance()->validateEmail(email, id))
        problem = QStringLiteral("Email is invalid or already exists!");

    if (problem.isEmpty())
        return true;
    // Built by hand rather than with QMessageBox::warning() so that the text format can be set.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Validation Error"), problem, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return false;
}

void UserDialog::onSave()
{
    // After a failed check the dialog stays open with the input intact.
    if (validateInput())
        accept();
}

void UserDialog::onPasswordStrengthCheck()
{
    const QString strength = UserManager::getPasswordStrength(m_passwordEdit->text());
    m_strengthLabel->setText(QStringLiteral("Strength: %1").arg(strength));
    const QString kind = strengthKind(strength);
    // Restyling is needed only when the kind changes, not at each keystroke. On the first call the
    // property is unset and reads as an empty text, so the style is applied.
    if (m_strengthLabel->property("kind").toString() == kind)
        return;
    m_strengthLabel->setProperty("kind", kind);
    // Qt does not re-evaluate style sheet rules when a dynamic property changes; without unpolish
    // and polish the label would keep its old colour.
    m_strengthLabel->style()->unpolish(m_strengthLabel);
    m_strengthLabel->style()->polish(m_strengthLabel);
}
