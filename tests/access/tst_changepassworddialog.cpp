/*
 * Checks the password change window in its two modes, voluntary and forced, by typing and clicking
 * as a user would. The helpers find the password fields by their place on screen and the error
 * label by its kind, so the tests need no access to the dialog's own members. Data-driven slots
 * cover the window's look and the order of the input rules. Later slots cover the Return key, how
 * long an error stays, and a full sign-in with a temporary password. The field helpers need a
 * dialog that has been shown, because positions come from its layout.
 */
#include "access/changepassworddialog.h"
#include "access/usermanager.h"
#include "accountfixture.h"
#include "findwidgets.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Lets the mode be the type of a test data column, which Qt Test stores and fetches by meta type.
// The macro has to stand at global scope, so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(ChangePasswordDialog::Mode)

namespace {

// The password fields in window order: current (voluntary only), new, confirm.
QList<QLineEdit*> fields(ChangePasswordDialog& dialog)
{
    QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
    // findChildren follows the object tree, not the screen, so the fields are sorted from top to
    // bottom. y() has useful values once the layout has run; the tests call show() first for that
    // reason.
    std::sort(edits.begin(), edits.end(), [](QLineEdit* a, QLineEdit* b) { return a->y() < b->y(); });
    return edits;
}

QLineEdit* newField(ChangePasswordDialog& dialog)
{
    // Counts from the end so that one expression serves both modes: index 1 of three fields in
    // voluntary mode, index 0 of two in forced mode.
    return fields(dialog).at(fields(dialog).size() - 2);
}

QLineEdit* confirmField(ChangePasswordDialog& dialog)
{
    return fields(dialog).last();
}

QLabel* errorLabel(ChangePasswordDialog& dialog)
{
    // Finds the label by its kind rather than its text, so the same lookup works before, during
    // and after an error.
    return FindWidgets::labelOfKind(&dialog, QStringLiteral("danger"));
}

// Types into the fields as a person would; the current field only exists in voluntary mode.
void fill(ChangePasswordDialog& dialog, const QString& current, const QString& fresh, const QString& confirm)
{
    // With two fields the first one is the new password, so typing the current password there
    // would spoil the input. In forced mode the argument is ignored.
    if (fields(dialog).size() == 3)
        QTest::keyClicks(fields(dialog).first(), current);
    // keyClicks inserts into whatever the field already holds. A second fill() on the same dialog
    // therefore needs the fields cleared first.
    QTest::keyClicks(newField(dialog), fresh);
    QTest::keyClicks(confirmField(dialog), confirm);
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row.
class TestChangePasswordDialog : public QObject
{
    Q_OBJECT
private slots:
    void windowFollowsTheMode_data()
    {
        QTest::addColumn<ChangePasswordDialog::Mode>("mode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("fieldCount");
        QTest::addColumn<QString>("cancelText");
        QTest::addColumn<bool>("notice");
        QTest::newRow("voluntary") << ChangePasswordDialog::Voluntary << QStringLiteral("Change Password") << 3
                                   << QStringLiteral("Cancel") << false;
        // In a button text a single ampersand marks the shortcut letter, so the doubled one stands
        // for a visible ampersand. The lookup compares against the text with both characters.
        QTest::newRow("forced") << ChangePasswordDialog::Forced << QStringLiteral("Password Change Required") << 2
                                << QStringLiteral("Cancel && Log Out") << true;
    }

    void windowFollowsTheMode()
    {
        QFETCH(ChangePasswordDialog::Mode, mode);
        QFETCH(QString, title);
        QFETCH(int, fieldCount);
        QFETCH(QString, cancelText);
        QFETCH(bool, notice);

        ChangePasswordDialog dialog(mode);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), title);
        QVERIFY(dialog.isModal());
        QVERIFY(dialog.width() >= 380);
        QCOMPARE(fields(dialog).size(), fieldCount);
        for (QLineEdit* edit : fields(dialog)) {
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
            QVERIFY(edit->minimumHeight() >= 36);
        }
        QCOMPARE(newField(dialog)->placeholderText(), QStringLiteral("Minimum 8 characters"));
        // The focus starts in the first field of the window.
        QCOMPARE(dialog.focusWidget(), fields(dialog).first());

        QVERIFY(FindWidgets::button(&dialog, cancelText));
        QPushButton* change = FindWidgets::button(&dialog, QStringLiteral("Change Password"));
        QVERIFY(change && change->isDefault());
        QCOMPARE(change->property("kind").toString(), QStringLiteral("primary"));
        bool hasNotice = false;
        // The notice is searched for by its exact text among all labels, so the voluntary row also
        // proves that it is absent there.
        for (QLabel* label : dialog.findChildren<QLabel*>())
            hasNotice |= label->text() == QLatin1String("You must set a new password before continuing.");
        QCOMPARE(hasNotice, notice);
        // isHidden() asks about the label itself, so a label hidden inside a visible window counts
        // as hidden.
        QVERIFY(errorLabel(dialog)->isHidden());

        // Comes last because the click closes the dialog. Finding the button by the row's text
        // also shows that the relabelled forced button still rejects.
        QTest::mouseClick(FindWidgets::button(&dialog, cancelText), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void rulesInOrder_data()
    {
        QTest::addColumn<ChangePasswordDialog::Mode>("mode");
        QTest::addColumn<QString>("known");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("error");  // empty: accepted
        // Uses the same top-to-bottom order as fields(), so the new password is 1 in voluntary
        // mode but 0 in forced mode. Accepted rows hold -1.
        QTest::addColumn<int>("focusField"); // index into the window's fields

        const auto V = ChangePasswordDialog::Voluntary;
        const auto F = ChangePasswordDialog::Forced;
        const QString tooShort = QStringLiteral("The new password must be at least 8 characters.");
        const QString same = QStringLiteral("The new password must differ from the current one.");
        const QString mismatch = QStringLiteral("The passwords do not match.");
        // The new password is also too short and the confirmation also differs. Seeing the message
        // about the current password proves that this rule is checked first.
        QTest::newRow("no current password before anything else")
            << V << QString() << QString() << QStringLiteral("abc") << QStringLiteral("xyz")
            << QStringLiteral("Please enter your current password.") << 0;
        QTest::newRow("seven characters") << V << QString() << QStringLiteral("old-pass") << QStringLiteral("1234567")
                                          << QStringLiteral("1234567") << tooShort << 1;
        // Together with the row above this fixes the limit: 7 characters are refused and 8 are
        // accepted.
        QTest::newRow("eight characters") << V << QString() << QStringLiteral("old-pass") << QStringLiteral("12345678")
                                          << QStringLiteral("12345678") << QString() << -1;
        // Six digits and two outer spaces make 8 characters. Trimming before the length check
        // would leave 6 and refuse the password.
        QTest::newRow("spaces count") << V << QString() << QStringLiteral("old-pass") << QStringLiteral(" 123456 ")
                                      << QStringLiteral(" 123456 ") << QString() << -1;
        QTest::newRow("spaces are not trimmed") << V << QString() << QStringLiteral("old-pass")
                                                << QStringLiteral(" 123456 ") << QStringLiteral("123456") << mismatch << 2;
        // Long enough and confirmed correctly, so the comparison with the current password is what
        // refuses it.
        QTest::newRow("same as current") << V << QString() << QStringLiteral("Old-pass1") << QStringLiteral("Old-pass1")
                                         << QStringLiteral("Old-pass1") << same << 1;
        QTest::newRow("differs only in case") << V << QString() << QStringLiteral("Old-pass1")
                                              << QStringLiteral("old-PASS1") << QStringLiteral("old-PASS1") << QString()
                                              << -1;
        QTest::newRow("confirmation differs") << V << QString() << QStringLiteral("old-pass")
                                              << QStringLiteral("New-pass1") << QStringLiteral("New-pass2") << mismatch << 2;
        // Forced mode has no field for the current password, so the comparison uses the value
        // given to setKnownCurrentPassword().
        QTest::newRow("forced, known password again") << F << QStringLiteral("Temp-pass") << QString()
                                                      << QStringLiteral("Temp-pass") << QStringLiteral("Temp-pass") << same
                                                      << 0;
        // With an empty known password there is nothing to compare against, and the change is
        // accepted.
        QTest::newRow("forced without a known password") << F << QString() << QString() << QStringLiteral("New-pass1")
                                                         << QStringLiteral("New-pass1") << QString() << -1;
        QTest::newRow("forced, too short") << F << QStringLiteral("Temp-pass") << QString() << QStringLiteral("short")
                                           << QStringLiteral("short") << tooShort << 0;
    }

    void rulesInOrder()
    {
        QFETCH(ChangePasswordDialog::Mode, mode);
        QFETCH(QString, known);
        QFETCH(QString, current);
        QFETCH(QString, fresh);
        QFETCH(QString, confirm);
        QFETCH(QString, error);
        QFETCH(int, focusField);

        ChangePasswordDialog dialog(mode);
        // Set before the input is checked. The voluntary rows pass an empty string and depend on
        // the typed password instead.
        dialog.setKnownCurrentPassword(known);
        dialog.show();
        fill(dialog, current, fresh, confirm);
        QTest::mouseClick(FindWidgets::button(&dialog, QStringLiteral("Change Password")), Qt::LeftButton);

        QCOMPARE(dialog.result() == QDialog::Accepted, error.isEmpty());
        QCOMPARE(dialog.isVisible(), !error.isEmpty());
        QCOMPARE(errorLabel(dialog)->isVisible(), !error.isEmpty());
        // In forced mode the caller gets the known password back, so it can make the change
        // without asking which mode was used.
        QCOMPARE(dialog.currentPassword(), mode == ChangePasswordDialog::Forced ? known : current);
        // Holds for refused rows too, and shows that the text is returned as typed, with its outer
        // spaces.
        QCOMPARE(dialog.newPassword(), fresh);
        // Accepted rows stop here, because their focusField of -1 is not a valid index for at().
        if (error.isEmpty())
            return;
        QCOMPARE(errorLabel(dialog)->text(), error);
        QLineEdit* focused = fields(dialog).at(focusField);
        QCOMPARE(dialog.focusWidget(), focused);
        // After a mismatch the whole confirmation is selected, so the next typing replaces it. Row
        // "confirmation differs" expects "New-pass2" to be selected.
        if (focused == confirmField(dialog))
            QCOMPARE(focused->selectedText(), confirm);
    }

    void returnInAnyFieldRunsTheChecks_data()
    {
        QTest::addColumn<int>("field");
        QTest::newRow("current") << 0;
        QTest::newRow("new") << 1;
        QTest::newRow("confirm") << 2;
    }

    void returnInAnyFieldRunsTheChecks()
    {
        QFETCH(int, field);
        ChangePasswordDialog rejected(ChangePasswordDialog::Voluntary);
        rejected.show();
        fill(rejected, QStringLiteral("old-pass"), QStringLiteral("short"), QStringLiteral("short"));
        QTest::keyClick(fields(rejected).at(field), Qt::Key_Return);
        QVERIFY(rejected.isVisible());
        QCOMPARE(errorLabel(rejected)->text(), QStringLiteral("The new password must be at least 8 characters."));

        // A second dialog is used because the first still holds the typed text, and new keys would
        // be added to it.
        ChangePasswordDialog accepted(ChangePasswordDialog::Voluntary);
        accepted.show();
        fill(accepted, QStringLiteral("old-pass"), QStringLiteral("New-pass1"), QStringLiteral("New-pass1"));
        QTest::keyClick(fields(accepted).at(field), Qt::Key_Return);
        QCOMPARE(accepted.result(), int(QDialog::Accepted));
    }

    void anErrorStaysUntilReplaced()
    {
        ChangePasswordDialog dialog(ChangePasswordDialog::Voluntary);
        dialog.show();
        // Called from outside the dialog's own checks, as code would do after the change itself
        // has failed.
        dialog.showError(QStringLiteral("Your current password is not correct."));
        QVERIFY(errorLabel(dialog)->isVisible());
        QCOMPARE(errorLabel(dialog)->text(), QStringLiteral("Your current password is not correct."));
        QTest::keyClicks(newField(dialog), QStringLiteral("x"));
        QCOMPARE(errorLabel(dialog)->text(), QStringLiteral("Your current password is not correct."));
        // The current password is still empty, so that rule replaces the old message, although the
        // single "x" is too short as well.
        QTest::keyClick(newField(dialog), Qt::Key_Return);
        QCOMPARE(errorLabel(dialog)->text(), QStringLiteral("Please enter your current password."));
    }

    // The sign-in sequence for an account that must choose its own password:
    // sign in, open the forced window over the password just typed, make the
    // change with what it returns, then sign in with the new password.
    void forcedChangeAtSignIn()
    {
        TestDatabase t;
        const QString temporary = QStringLiteral("Temp-pass");
        // The later checks depend on this account being one that login reports with
        // mustChangePassword set.
        const int id = AccountFixture::insert(
            {QStringLiteral("clerk"), temporary, QStringLiteral("Cashier"), true, {}, {}, true});
        UserManager* users = UserManager::instance();
        QVERIFY(users->login(QStringLiteral("clerk"), temporary));
        QVERIFY(users->getCurrentUser().mustChangePassword);

        ChangePasswordDialog dialog(ChangePasswordDialog::Forced);
        dialog.setKnownCurrentPassword(temporary);
        dialog.show();
        // "Temp-pass" has 9 characters and is confirmed correctly, so the refusal comes from its
        // being the known password, not from the length rule.
        fill(dialog, {}, temporary, temporary);
        QTest::keyClick(confirmField(dialog), Qt::Key_Return);
        QVERIFY2(dialog.isVisible(), "the temporary password cannot be kept");

        // Both fields still hold the temporary password; without clearing, the new keys would be
        // mixed into it.
        newField(dialog)->clear();
        confirmField(dialog)->clear();
        fill(dialog, {}, QStringLiteral("Own-pass1"), QStringLiteral("Own-pass1"));
        QTest::keyClick(confirmField(dialog), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Has to run before logout(), because it changes the password of whoever is signed in. The
        // dialog hands back the temporary password as the current one.
        QVERIFY(users->changeOwnPassword(dialog.currentPassword(), dialog.newPassword()));
        // Reads the stored column, while the check after the next login covers the flag on the
        // loaded user.
        QCOMPARE(AccountFixture::column(id, QStringLiteral("must_change_password")).toInt(), 0);
        users->logout();

        // The old password is tried first, while nobody is signed in, to show that the change
        // replaced it.
        QVERIFY(!users->login(QStringLiteral("clerk"), temporary));
        QVERIFY(users->login(QStringLiteral("clerk"), QStringLiteral("Own-pass1")));
        QVERIFY(!users->getCurrentUser().mustChangePassword);
        users->logout();
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the generated moc code is included after it.
QUORVANE_TEST_MAIN(TestChangePasswordDialog)
#include "tst_changepassworddialog.moc"
