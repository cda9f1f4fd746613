/*
 * Checks the sign-in window and the password recovery that starts from it, against a new database
 * and cleared settings for each test. The window itself refuses empty input and hands out the
 * typed name and password; the tests then pass these to UserManager, which decides whether they
 * are right. Recovery runs through a chain of modal windows, so a ModalScript is given its answers
 * before the chain starts. Afterwards the tests look at the windows seen and try to sign in, to
 * learn whether the password really changed.
 */
#include "access/logindialog.h"
#include "access/recoverycodestore.h"
#include "access/usermanager.h"
#include "access/vendorservice.h"
#include "accountfixture.h"
#include "findwidgets.h"
#include "modalscript.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Contains capital letters and hyphens, which the rows of codeMustMatchExactly change one at a
// time.
const QString kCode = QStringLiteral("1234-ABCD-5678-EF90-1A2B-3C4D");
const QString kPassword = QStringLiteral("Owner-pass1");

// The two line edits of the sign-in window, user name first.
QList<QLineEdit*> fields(LoginDialog& dialog)
{
    QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
    // Normal has a lower enum value than Password, so the user name sorts first. Unlike a sort by
    // position, this works before the window is shown.
    std::sort(edits.begin(), edits.end(), [](QLineEdit* a, QLineEdit* b) { return a->echoMode() < b->echoMode(); });
    return edits;
}

QLabel* errorLabel(LoginDialog& dialog)
{
    return FindWidgets::labelOfKind(&dialog, QStringLiteral("danger"));
}

// The path up to the recovery code: intro accepted and the user name given.
void scriptUpToCode(ModalScript& script, const QString& username, const QString& code)
{
    // Ok goes on past the intro, while Cancel ends the recovery there. Answers are used in the
    // order in which they are queued.
    script.answerMessage(QMessageBox::Ok);
    script.answerInput(username);
    script.answerInput(code);
}

// Tries a login and always leaves nobody signed in, so calls can follow one another. It also ends
// a session that was open before.
bool signsIn(const QString& username, const QString& password)
{
    const bool ok = UserManager::instance()->login(username, password);
    UserManager::instance()->logout();
    return ok;
}

} // namespace

// The fixture slots give each row its own account and recovery code, so a password reset in one
// row does not reach the next.
class TestLoginDialog : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and again before every data row.
    void init()
    {
        // Has to come before the recovery code is written, because clearing the settings removes a
        // stored code too.
        TestEnv::clearSettings();
        m_db = std::make_unique<TestDatabase>();
        m_ownerId = AccountFixture::insert({QStringLiteral("owner"), kPassword, QStringLiteral("Admin")});
        // The code that the recovery tests type in. withoutAStoredCodeNothingIsReset takes it away
        // again.
        RecoveryCodeStore::instance()->writeRecoveryCode(kCode);
    }

    // Also runs when a check has failed and the test function returned early.
    void cleanup()
    {
        // Some tests end with a user signed in. The session is closed while the database still
        // exists.
        UserManager::instance()->logout();
        // Released here rather than by the assignment in init(), where the new database would be
        // built before the old one was destroyed.
        m_db.reset();
    }

    void windowShowsTheSignInForm()
    {
        LoginDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("QUORVANE POS - Login"));
        QVERIFY(dialog.isModal());
        dialog.show();
        QVERIFY(dialog.width() >= 420);
        const QList<QLineEdit*> edits = fields(dialog);
        QCOMPARE(edits.size(), 2);
        QCOMPARE(edits[0]->placeholderText(), QStringLiteral("Enter username"));
        QCOMPARE(edits[0]->echoMode(), QLineEdit::Normal);
        QCOMPARE(edits[1]->placeholderText(), QStringLiteral("Enter password"));
        QCOMPARE(edits[1]->echoMode(), QLineEdit::Password);
        QPushButton* login = FindWidgets::button(&dialog, QStringLiteral("Login"));
        QVERIFY(login && login->isDefault());
        QCOMPARE(login->property("kind").toString(), QStringLiteral("primary"));
        QPushButton* forgot = FindWidgets::button(&dialog, QStringLiteral("Forgot password?"));
        QVERIFY(forgot && forgot->isFlat());
        QCOMPARE(forgot->property("role").toString(), QStringLiteral("link"));
        QVERIFY(FindWidgets::button(&dialog, QStringLiteral("Cancel")));
        QVERIFY(errorLabel(dialog));
        // The label exists from the start and is hidden, so the check for a null pointer comes
        // first.
        QVERIFY(errorLabel(dialog)->isHidden());
    }

    // The name of the last try comes back selected: typing the name again
    // replaces it instead of being added to it.
    void prefilledNameIsReplacedByTyping()
    {
        LoginDialog dialog;
        dialog.setUsername(QStringLiteral("wanjiku"));
        dialog.show();
        // The application has a focus widget once one of its windows is active, so the test waits
        // before it sends keys.
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        const QList<QLineEdit*> edits = fields(dialog);
        QCOMPARE(edits[0]->selectedText(), QStringLiteral("wanjiku"));
        // The keys go to whatever has the focus, not to edits[0], so this also proves that the
        // focus starts in the name field. Without the selection the result would hold both names.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("owner"));
        QCOMPARE(edits[0]->text(), QStringLiteral("owner"));
    }

    void loginChecksTheFields_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("handedName");
        QTest::addColumn<QString>("handedPassword");
        QTest::newRow("empty name") << QString() << kPassword << false << QString() << QString();
        // Three spaces are trimmed to nothing, so the name counts as empty.
        QTest::newRow("blank name") << QStringLiteral("   ") << kPassword << false << QString() << QString();
        // A name was typed, yet getUsername() is expected to be empty: a refused try hands out
        // neither value.
        QTest::newRow("empty password") << QStringLiteral("owner") << QString() << false << QString() << QString();
        // The name "  owner " becomes "owner", while the password keeps its outer spaces, because
        // these may belong to it.
        QTest::newRow("name trimmed, password as typed")
            << QStringLiteral("  owner ") << QStringLiteral(" pass word ") << true << QStringLiteral("owner")
            << QStringLiteral(" pass word ");
    }

    void loginChecksTheFields()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        QFETCH(QString, handedName);
        QFETCH(QString, handedPassword);

        LoginDialog dialog;
        dialog.show();
        const QList<QLineEdit*> edits = fields(dialog);
        QTest::keyClicks(edits[0], username);
        QTest::keyClicks(edits[1], password);
        QTest::mouseClick(FindWidgets::button(&dialog, QStringLiteral("Login")), Qt::LeftButton);

        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        // A refused try leaves the window open for another attempt; an accepted one closes it.
        QCOMPARE(dialog.isVisible(), !accepted);
        QCOMPARE(dialog.getUsername(), handedName);
        QCOMPARE(dialog.getPassword(), handedPassword);
        QCOMPARE(errorLabel(dialog)->isVisible(), !accepted);
        if (!accepted)
            QCOMPARE(errorLabel(dialog)->text(), QStringLiteral("Please enter username and password"));
    }

    void returnInEitherFieldSignsIn_data()
    {
        QTest::addColumn<int>("field");
        QTest::newRow("user name field") << 0;
        QTest::newRow("password field") << 1;
    }

    void returnInEitherFieldSignsIn()
    {
        QFETCH(int, field);
        LoginDialog dialog;
        dialog.show();
        const QList<QLineEdit*> edits = fields(dialog);
        QTest::keyClicks(edits[0], QStringLiteral("owner"));
        QTest::keyClicks(edits[1], kPassword);
        // Both fields are filled before Return is pressed, so the row changes just the field that
        // receives the key.
        QTest::keyClick(edits[field], Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.getUsername(), QStringLiteral("owner"));
    }

    void cancelRejects()
    {
        LoginDialog dialog;
        dialog.show();
        QTest::keyClicks(fields(dialog)[0], QStringLiteral("owner"));
        QTest::mouseClick(FindWidgets::button(&dialog, QStringLiteral("Cancel")), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
        // The name had been typed, but after a cancel it is not handed to the caller.
        QVERIFY(dialog.getUsername().isEmpty());
    }

    void typedCredentialsSignIn_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("right password") << QStringLiteral(" owner ") << kPassword << true;
        // Differs from the right password in the case of its first letter alone.
        QTest::newRow("wrong password") << QStringLiteral("owner") << QStringLiteral("owner-pass1") << false;
        QTest::newRow("unknown name") << QStringLiteral("nobody") << kPassword << false;
    }

    void typedCredentialsSignIn()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, signedIn);
        LoginDialog dialog;
        dialog.show();
        QTest::keyClicks(fields(dialog)[0], username);
        QTest::keyClicks(fields(dialog)[1], password);
        QTest::keyClick(fields(dialog)[1], Qt::Key_Return);
        // Expected in all three rows, the wrong password included: the dialog checks that the
        // fields are filled, not that they are right.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(UserManager::instance()->login(dialog.getUsername(), dialog.getPassword()), signedIn);
        // With nobody signed in the current user's id is -1, so a failed login must leave no user
        // behind.
        QCOMPARE(UserManager::instance()->getCurrentUser().id, signedIn ? m_ownerId : -1);
    }

    void recoveryIntroNamesSupportAndDevice()
    {
        LoginDialog dialog;
        dialog.show();
        ModalScript script;
        // Queued before the click, because the click does not return until the message box has
        // been closed.
        script.answerMessage(QMessageBox::Cancel);
        QTest::mouseClick(FindWidgets::button(&dialog, QStringLiteral("Forgot password?")), Qt::LeftButton);

        QVERIFY(script.allAnswered());
        // One window seen means that Cancel on the intro ended the recovery without asking for a
        // name.
        QCOMPARE(script.seen.size(), 1);
        const ModalScript::Seen intro = script.seen.first();
        QCOMPARE(intro.title, QStringLiteral("Password Recovery"));
        QCOMPARE(intro.icon, QMessageBox::Information);
        QCOMPARE(intro.text, QStringLiteral("<b>Password Recovery</b>"));
        // Contact and device ID come from the functions that supply them, so the test fixes the
        // wording around them but not their values.
        QCOMPARE(intro.informative,
                 QStringLiteral("To reset a password you need your <b>recovery code</b>.<br><br>If you don't have it, "
                                "contact:<br><b>")
                     + RecoveryCodeStore::supportContact()
                     + QStringLiteral("</b><br><br>Device ID (quote this to support):<br><code>")
                     + QString::fromLatin1(VendorService::deviceId()) + QStringLiteral("</code>"));
        QVERIFY(intro.buttons.contains(QStringLiteral("I have my recovery code")));
        QVERIFY(dialog.isVisible());
    }

    void resetWithTheRightCode()
    {
        LoginDialog dialog;
        dialog.show();
        // Leaves text in the password field, so that the later check for an empty field has
        // something to prove.
        QTest::keyClicks(fields(dialog)[1], QStringLiteral("typed before"));
        ModalScript script;
        // Name and code get blanks around them; the reset must still find "owner" and accept the
        // code.
        scriptUpToCode(script, QStringLiteral(" owner "), QStringLiteral(" ") + kCode + QStringLiteral(" "));
        // Trimmed to "temp", which has exactly the four characters that are needed at least.
        script.answerInput(QStringLiteral("  temp  "));
        script.answerMessage(QMessageBox::Ok);
        // Called directly instead of by a click. It returns after the whole chain of windows has
        // ended.
        dialog.onForgotPassword();

        QVERIFY(script.allAnswered());
        QCOMPARE(script.unexpectedCount(), 0);
        // Intro, user name, code, temporary password and the final message: one window for each of
        // the five queued answers.
        QCOMPARE(script.seen.size(), 5);
        QCOMPARE(script.seen[1].text, QStringLiteral("Enter the username whose password you want to reset:"));
        QCOMPARE(script.seen[1].echo, QLineEdit::Normal);
        QCOMPARE(script.seen[2].text, QStringLiteral("Enter your recovery code to confirm your identity:"));
        QCOMPARE(script.seen[2].echo, QLineEdit::Password);
        QCOMPARE(script.seen[3].text, QStringLiteral("Enter a temporary password for this account:\n"
                                                     "(The user will be asked to change it on next login)"));
        QCOMPARE(script.seen[3].echo, QLineEdit::Password);
        // as_const keeps the loop from detaching the shared list.
        for (const ModalScript::Seen& seen : std::as_const(script.seen))
            QCOMPARE(seen.title, QStringLiteral("Password Recovery"));
        const ModalScript::Seen done = script.seen[4];
        QCOMPARE(done.icon, QMessageBox::Information);
        QCOMPARE(done.text, QStringLiteral("Password for <b>owner</b> has been reset.<br><br>"
                                           "The user will be required to set a new password on next login."));
        // The message must not show the temporary password. The search works because the rest of
        // the text does not contain "temp".
        QVERIFY(!done.text.contains(QStringLiteral("temp")));

        QVERIFY(dialog.isVisible());
        // The window is left ready for the new sign-in: trimmed name filled in, old password
        // removed, focus in the password field.
        QCOMPARE(fields(dialog)[0]->text(), QStringLiteral("owner"));
        QVERIFY(fields(dialog)[1]->text().isEmpty());
        QCOMPARE(dialog.focusWidget(), fields(dialog)[1]);

        // Comes before the next login because signsIn() ends by logging out, and the last check
        // needs a signed-in user.
        QVERIFY(!signsIn(QStringLiteral("owner"), kPassword));
        QVERIFY(UserManager::instance()->login(QStringLiteral("owner"), QStringLiteral("temp")));
        QVERIFY(UserManager::instance()->getCurrentUser().mustChangePassword);
    }

    void codeMustMatchExactly_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("as shown") << kCode << true;
        // A tab in front and two spaces behind are ignored, unlike changes inside the code.
        QTest::newRow("with blanks around") << QStringLiteral("\t") + kCode + QStringLiteral("  ") << true;
        QTest::newRow("lower case") << kCode.toLower() << false;
        // remove() changes the string in place, so it works on a copy of the constant.
        QTest::newRow("without hyphens") << QString(kCode).remove(QLatin1Char('-')) << false;
        QTest::newRow("another code") << QStringLiteral("FFFF-FFFF-FFFF-FFFF-FFFF-FFFF") << false;
    }

    void codeMustMatchExactly()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        LoginDialog dialog;
        dialog.show();
        ModalScript script;
        scriptUpToCode(script, QStringLiteral("owner"), typed);
        // The right code leads to two more windows, the password prompt and the final message. A
        // wrong one leads to the warning alone.
        if (accepted) {
            script.answerInput(QStringLiteral("temp1"));
            script.answerMessage(QMessageBox::Ok);
        } else {
            script.answerMessage(QMessageBox::Ok);
        }
        dialog.onForgotPassword();

        QVERIFY(script.allAnswered());
        QCOMPARE(script.unexpectedCount(), 0);
        const ModalScript::Seen last = script.seen.last();
        if (!accepted) {
            QCOMPARE(last.icon, QMessageBox::Warning);
            QCOMPARE(last.text, QStringLiteral("The recovery code you entered is not correct.\nContact ")
                                    + RecoveryCodeStore::supportContact() + QStringLiteral(" for help."));
        }
        // Exactly one of the two passwords must work: the old one after a refusal, the temporary
        // one after a reset.
        QCOMPARE(signsIn(QStringLiteral("owner"), kPassword), !accepted);
        QCOMPARE(signsIn(QStringLiteral("owner"), QStringLiteral("temp1")), accepted);
    }

    void withoutAStoredCodeNothingIsReset()
    {
        // Undoes the code stored by init(). The account stays, since it is in the database.
        TestEnv::clearSettings();
        LoginDialog dialog;
        dialog.show();
        ModalScript script;
        scriptUpToCode(script, QStringLiteral("owner"), kCode);
        script.answerMessage(QMessageBox::Ok);
        dialog.onForgotPassword();
        QCOMPARE(script.seen.last().icon, QMessageBox::Warning);
        // The answer is the same as for a wrong code, so the user is not told that none is stored.
        QVERIFY(script.seen.last().text.startsWith(QStringLiteral("The recovery code you entered is not correct.")));
        QVERIFY(signsIn(QStringLiteral("owner"), kPassword));
    }

    void temporaryPasswordNeedsFourCharacters_data()
    {
        QTest::addColumn<QString>("temporary");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("three") << QStringLiteral("abc") << false;
        // Seven characters as typed but three after trimming, so the length is measured on the
        // trimmed text.
        QTest::newRow("three after trimming") << QStringLiteral("  abc  ") << false;
        QTest::newRow("four") << QStringLiteral("abcd") << true;
    }

    void temporaryPasswordNeedsFourCharacters()
    {
        QFETCH(QString, temporary);
        QFETCH(bool, accepted);
        LoginDialog dialog;
        dialog.show();
        ModalScript script;
        scriptUpToCode(script, QStringLiteral("owner"), kCode);
        script.answerInput(temporary);
        // One queued Ok serves both outcomes, as a success message and a warning are closed the
        // same way.
        script.answerMessage(QMessageBox::Ok);
        dialog.onForgotPassword();

        QVERIFY(script.allAnswered());
        const ModalScript::Seen last = script.seen.last();
        if (accepted) {
            QCOMPARE(last.icon, QMessageBox::Information);
        } else {
            QCOMPARE(last.icon, QMessageBox::Warning);
            QCOMPARE(last.text, QStringLiteral("Temporary password must be at least 4 characters."));
        }
        // The old password still works after a refusal, so nothing was changed before the length
        // check.
        QCOMPARE(signsIn(QStringLiteral("owner"), kPassword), !accepted);
    }

    void resetOfAnAccountThatCannotSignIn_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("shownName");
        // The name contains markup on purpose: the message must show it escaped, as plain
        // characters, and not in italics.
        QTest::newRow("disabled") << QStringLiteral("<i>gone</i>") << false << QStringLiteral("&lt;i&gt;gone&lt;/i&gt;");
        // Here active means just that no account is inserted, so the name stays unknown.
        QTest::newRow("unknown") << QStringLiteral("ghost") << true << QStringLiteral("ghost");
    }

    void resetOfAnAccountThatCannotSignIn()
    {
        QFETCH(QString, username);
        QFETCH(bool, active);
        QFETCH(QString, shownName);
        if (!active)
            AccountFixture::insert({username, kPassword, QStringLiteral("Cashier"), false});
        LoginDialog dialog;
        dialog.show();
        ModalScript script;
        // The code is right in both rows, so the failure comes from the account and not from the
        // code check.
        scriptUpToCode(script, username, kCode);
        script.answerInput(QStringLiteral("temp1"));
        script.answerMessage(QMessageBox::Ok);
        dialog.onForgotPassword();

        QVERIFY(script.allAnswered());
        const ModalScript::Seen last = script.seen.last();
        QCOMPARE(last.icon, QMessageBox::Warning);
        // Rich text would interpret tags in the name, which is why the escaped form is expected
        // below.
        QCOMPARE(last.format, Qt::RichText);
        QCOMPARE(last.text, QStringLiteral("Could not reset password for <b>%1</b>.<br>Check the username and try again.")
                                .arg(shownName));
        // Unlike after a successful reset, the name is not carried over to the sign-in window.
        QVERIFY(fields(dialog)[0]->text().isEmpty());
    }

    void cancellingOrLeavingEmptyEndsSilently_data()
    {
        // The number of prompts answered normally before the one that ends the recovery.
        QTest::addColumn<int>("answeredInputs");
        QTest::addColumn<QString>("lastAnswer");
        QTest::addColumn<bool>("confirm");
        // The cancelled rows hold a usable answer, so it is the cancelling and not the content
        // that ends the recovery.
        QTest::newRow("name cancelled") << 0 << QStringLiteral("owner") << false;
        // Confirmed, but three spaces count as no answer, just like the empty code two rows below.
        QTest::newRow("name blank") << 0 << QStringLiteral("   ") << true;
        QTest::newRow("code cancelled") << 1 << kCode << false;
        QTest::newRow("code blank") << 1 << QString() << true;
        QTest::newRow("temporary password cancelled") << 2 << QStringLiteral("temp1") << false;
    }

    void cancellingOrLeavingEmptyEndsSilently()
    {
        QFETCH(int, answeredInputs);
        QFETCH(QString, lastAnswer);
        QFETCH(bool, confirm);
        // Two entries are enough: answeredInputs is at most 2, so the loop reads indexes 0 and 1.
        const QStringList answers = {QStringLiteral("owner"), kCode};
        LoginDialog dialog;
        dialog.show();
        ModalScript script;
        script.answerMessage(QMessageBox::Ok);
        for (int i = 0; i < answeredInputs; ++i)
            script.answerInput(answers[i]);
        script.answerInput(lastAnswer, confirm);
        dialog.onForgotPassword();

        QVERIFY(script.allAnswered());
        QCOMPARE(script.unexpectedCount(), 0);
        // The intro, the answered prompts and the one that ended it, so 2 answered inputs give 4
        // windows. A closing message would make one more.
        QCOMPARE(script.seen.size(), answeredInputs + 2);
        QVERIFY(dialog.isVisible());
        QVERIFY(signsIn(QStringLiteral("owner"), kPassword));
    }

private:
    std::unique_ptr<TestDatabase> m_db;
    // Starts with the value that the current user's id has when nobody is signed in; init()
    // replaces it with the id of the new account.
    int m_ownerId = -1;
};

QUORVANE_TEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
