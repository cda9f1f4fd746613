#include "access/userdialog.h"
#include "access/usermanager.h"
#include "accountfixture.h"
#include "findwidgets.h"
#include "modalscript.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// The field of the form row whose label reads `label`.
template<class W>
W* field(UserDialog& dialog, const QString& label)
{
    auto* form = dialog.findChild<QFormLayout*>();
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem* labelItem = form->itemAt(row, QFormLayout::LabelRole);
        auto* text = labelItem ? qobject_cast<QLabel*>(labelItem->widget()) : nullptr;
        if (text && text->text() == label)
            return qobject_cast<W*>(form->itemAt(row, QFormLayout::FieldRole)->widget());
    }
    return nullptr;
}

struct Input
{
    QString username, password, confirm, fullName, email;
};

// Retypes every field the input gives a text for; the others keep theirs.
void typeInto(UserDialog& dialog, const Input& in)
{
    const QList<QPair<QString, QString>> typing = {{QStringLiteral("Username:"), in.username},
                                                   {QStringLiteral("Password:"), in.password},
                                                   {QStringLiteral("Confirm Password:"), in.confirm},
                                                   {QStringLiteral("Full Name:"), in.fullName},
                                                   {QStringLiteral("Email:"), in.email}};
    for (const auto& [label, text] : typing) {
        QLineEdit* edit = field<QLineEdit>(dialog, label);
        if (!edit || text.isEmpty())
            continue;
        edit->clear();
        QTest::keyClicks(edit, text);
    }
}

} // namespace

Q_DECLARE_METATYPE(Input)

class TestUserDialog : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_taken.id = AccountFixture::insert({QStringLiteral("taken"), QStringLiteral("Taken-pass1"),
                                             QStringLiteral("Manager"), true, QStringLiteral("Taken Person"),
                                             QStringLiteral("taken@shop.example")});
        m_taken = UserManager::instance()->getUserById(m_taken.id);
        AccountFixture::insert({QStringLiteral("other"), QStringLiteral("Other-pass1")});
    }

    void cleanup() { m_db.reset(); }

    void createModeWindow()
    {
        UserDialog dialog(User{}, false);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Add User"));
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.size(), QSize(500, 550));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Create New User"));
        QCOMPARE(field<QLineEdit>(dialog, QStringLiteral("Username:"))->placeholderText(),
                 QStringLiteral("Enter username (min 3 characters)"));
        QCOMPARE(field<QLineEdit>(dialog, QStringLiteral("Password:"))->echoMode(), QLineEdit::Password);
        QCOMPARE(field<QLineEdit>(dialog, QStringLiteral("Confirm Password:"))->echoMode(), QLineEdit::Password);
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("strengthLabel"))->text().isEmpty());
        auto* roles = field<QComboBox>(dialog, QStringLiteral("Role:"));
        QStringList roleTexts;
        for (int i = 0; i < roles->count(); ++i)
            roleTexts << roles->itemText(i);
        QCOMPARE(roleTexts, RoleManager::getAllRoles());
        QCOMPARE(roles->currentText(), QStringLiteral("Cashier"));
        QVERIFY(field<QCheckBox>(dialog, QStringLiteral("Status:"))->isChecked());
        QPushButton* create = FindWidgets::button(&dialog, QStringLiteral("Create User"));
        QVERIFY(create && create->isDefault());
        QVERIFY(FindWidgets::button(&dialog, QStringLiteral("Cancel")));
    }

    void editModeWindowShowsTheAccount()
    {
        m_taken.isActive = false;
        UserDialog dialog(m_taken, true);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit User"));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Edit User Details"));
        QVERIFY(!field<QLineEdit>(dialog, QStringLiteral("Password:")));
        QVERIFY(!field<QLineEdit>(dialog, QStringLiteral("Confirm Password:")));
        QVERIFY(!dialog.findChild<QLabel*>(QStringLiteral("strengthLabel")));
        QCOMPARE(field<QLineEdit>(dialog, QStringLiteral("Username:"))->text(), QStringLiteral("taken"));
        QCOMPARE(field<QLineEdit>(dialog, QStringLiteral("Full Name:"))->text(), QStringLiteral("Taken Person"));
        QCOMPARE(field<QLineEdit>(dialog, QStringLiteral("Email:"))->text(), QStringLiteral("taken@shop.example"));
        QCOMPARE(field<QComboBox>(dialog, QStringLiteral("Role:"))->currentText(), QStringLiteral("Manager"));
        QVERIFY(!field<QCheckBox>(dialog, QStringLiteral("Status:"))->isChecked());
        QVERIFY(FindWidgets::button(&dialog, QStringLiteral("Update User"))->isDefault());
        QVERIFY(dialog.getPassword().isEmpty());
    }

    void validation_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<Input>("input");
        QTest::addColumn<QString>("problem"); // empty: accepted

        const QString good = QStringLiteral("Secret1");
        QTest::newRow("short name wins over everything") << false << Input{QStringLiteral("ab"), {}, {}, {}, {}}
                                                         << QStringLiteral("Username must be at least 3 characters!");
        QTest::newRow("blank-padded short name")
            << false << Input{QStringLiteral("  ab  "), good, good, QStringLiteral("A"), QStringLiteral("a@b.co")}
            << QStringLiteral("Username must be at least 3 characters!");
        QTest::newRow("five-character password, matching")
            << false << Input{QStringLiteral("abc"), QStringLiteral("12345"), QStringLiteral("12345"), {}, {}}
            << QStringLiteral("Password must be at least 6 characters!");
        QTest::newRow("passwords differ")
            << false << Input{QStringLiteral("abc"), QStringLiteral("123456"), QStringLiteral("1234567"), {}, {}}
            << QStringLiteral("Passwords do not match!");
        QTest::newRow("no full name") << false
                                      << Input{QStringLiteral("abc"), good, good, QStringLiteral("   "), {}}
                                      << QStringLiteral("Full name is required!");
        QTest::newRow("no e-mail") << false << Input{QStringLiteral("abc"), good, good, QStringLiteral("A B"), {}}
                                   << QStringLiteral("Email is required!");
        QTest::newRow("name in use")
            << false << Input{QStringLiteral("taken"), good, good, QStringLiteral("A B"), QStringLiteral("new@shop.example")}
            << QStringLiteral("Username already exists!");
        QTest::newRow("malformed e-mail")
            << false << Input{QStringLiteral("abc"), good, good, QStringLiteral("A B"), QStringLiteral("a@b.c")}
            << QStringLiteral("Email is invalid or already exists!");
        QTest::newRow("e-mail in use")
            << false << Input{QStringLiteral("abc"), good, good, QStringLiteral("A B"), QStringLiteral("taken@shop.example")}
            << QStringLiteral("Email is invalid or already exists!");
        QTest::newRow("valid new account")
            << false << Input{QStringLiteral("  abc  "), good, good, QStringLiteral(" A B "), QStringLiteral(" a@b.co ")}
            << QString();
        QTest::newRow("edit keeps own name and e-mail") << true << Input{} << QString();
        QTest::newRow("edit to a short name") << true << Input{QStringLiteral("ab"), {}, {}, {}, {}}
                                              << QStringLiteral("Username must be at least 3 characters!");
        QTest::newRow("edit to another account's name") << true << Input{QStringLiteral("other"), {}, {}, {}, {}}
                                                        << QStringLiteral("Username already exists!");
        QTest::newRow("edit to another account's e-mail")
            << true << Input{{}, {}, {}, {}, QStringLiteral("other@shop.example")}
            << QStringLiteral("Email is invalid or already exists!");
    }

    void validation()
    {
        QFETCH(bool, edit);
        QFETCH(Input, input);
        QFETCH(QString, problem);

        UserDialog dialog(m_taken, edit);
        dialog.show();
        typeInto(dialog, input);
        ModalScript script;
        script.answerMessage(QMessageBox::Ok);
        QTest::mouseClick(FindWidgets::button(&dialog, edit ? QStringLiteral("Update User") : QStringLiteral("Create User")),
                          Qt::LeftButton);

        QCOMPARE(dialog.result() == QDialog::Accepted, problem.isEmpty());
        if (problem.isEmpty()) {
            QVERIFY(script.seen.isEmpty());
            return;
        }
        QVERIFY(script.allAnswered());
        QCOMPARE(script.seen.size(), 1);
        QCOMPARE(script.seen.first().title, QStringLiteral("Validation Error"));
        QCOMPARE(script.seen.first().icon, QMessageBox::Warning);
        QCOMPARE(script.seen.first().text, problem);
        QVERIFY(dialog.isVisible());
    }

    void editKeepsTheRecordAndTakesTheFields()
    {
        m_taken.mustChangePassword = true;
        UserDialog dialog(m_taken, true);
        auto* name = field<QLineEdit>(dialog, QStringLiteral("Username:"));
        name->clear();
        QTest::keyClicks(name, QStringLiteral("  renamed "));
        field<QComboBox>(dialog, QStringLiteral("Role:"))->setCurrentText(QStringLiteral("Viewer"));
        field<QCheckBox>(dialog, QStringLiteral("Status:"))->setChecked(false);

        const User out = dialog.getUser();
        QCOMPARE(out.id, m_taken.id);
        QCOMPARE(out.username, QStringLiteral("renamed"));
        QCOMPARE(out.passwordHash, m_taken.passwordHash);
        QCOMPARE(out.fullName, m_taken.fullName);
        QCOMPARE(out.email, m_taken.email);
        QCOMPARE(out.role, UserRole::Viewer);
        QVERIFY(!out.isActive);
        QCOMPARE(out.createdDate, m_taken.createdDate);
        QCOMPARE(out.createdBy, m_taken.createdBy);
        QVERIFY(out.mustChangePassword);
    }

    void createStartsFromADefaultRecord()
    {
        UserDialog dialog(m_taken, false);
        typeInto(dialog, {QStringLiteral(" newbie "), QStringLiteral(" pass word "), QStringLiteral(" pass word "),
                          QStringLiteral(" New Person "), QStringLiteral(" new@shop.example ")});
        const User out = dialog.getUser();
        QCOMPARE(out.id, -1);
        QCOMPARE(out.username, QStringLiteral("newbie"));
        QCOMPARE(out.fullName, QStringLiteral("New Person"));
        QCOMPARE(out.email, QStringLiteral("new@shop.example"));
        QCOMPARE(out.role, UserRole::Cashier);
        QVERIFY(out.isActive);
        QVERIFY(out.passwordHash.isEmpty());
        QVERIFY(out.createdBy.isEmpty());
        QVERIFY(!out.mustChangePassword);
        QCOMPARE(dialog.getPassword(), QStringLiteral(" pass word "));
    }

    void strengthHintFollowsTheTyping_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        QTest::newRow("weak") << QStringLiteral("abcdefgh") << QStringLiteral("Strength: Weak") << QStringLiteral("danger");
        QTest::newRow("medium") << QStringLiteral("Abcdefg1") << QStringLiteral("Strength: Medium")
                                << QStringLiteral("warning");
        QTest::newRow("strong") << QStringLiteral("Abcdefgh123!") << QStringLiteral("Strength: Strong")
                                << QStringLiteral("success");
    }

    void strengthHintFollowsTheTyping()
    {
        QFETCH(QString, password);
        QFETCH(QString, text);
        QFETCH(QString, kind);
        UserDialog dialog(User{}, false);
        dialog.show();
        auto* hint = dialog.findChild<QLabel*>(QStringLiteral("strengthLabel"));
        QTest::keyClicks(field<QLineEdit>(dialog, QStringLiteral("Password:")), password);
        QCOMPARE(hint->text(), text);
        QCOMPARE(hint->property("kind").toString(), kind);
        QCOMPARE(hint->property("bold").toString(), QStringLiteral("true"));
        QCOMPARE(hint->property("textScale").toString(), QStringLiteral("sm"));

        QTest::keyClicks(field<QLineEdit>(dialog, QStringLiteral("Confirm Password:")), QStringLiteral("zz"));
        QCOMPARE(hint->text(), text);
    }

private:
    std::unique_ptr<TestDatabase> m_db;
    User m_taken;
};

QUORVANE_TEST_MAIN(TestUserDialog)
#include "tst_userdialog.moc"
