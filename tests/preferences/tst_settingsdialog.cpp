/*
 * Drives the settings window through its real widgets, found by object name, and then checks what
 * reached the database, the QSettings stores and the running filing service. Each test builds a
 * SettingsDialog on the shared SettingsManager, edits fields, queues replies in a ModalScript and
 * calls save(), reject() or resetToDefaults(). Results are read back through newly built objects
 * or raw store values, so a value held only in the window's memory does not pass. Tests about
 * refused or unchanged saves compare a text snapshot of the stores taken before and after. Stores
 * and theme are global to the process, so init() resets them before the database and manager are
 * created.
 */
#include "access/accountfixture.h"
#include "access/modalscript.h"
#include "access/secretstore.h"
#include "access/settingsmanager.h"
#include "app/appstyle.h"
#include "app/colorscheme.h"
#include "app/uilanguage.h"
#include "messaging/providersetup.h"
#include "etims/etimsconfig.h"
#include "etims/etimsservice.h"
#include "preferences/preferencesform.h"
#include "preferences/secretfield.h"
#include "preferences/settingsdialog.h"
#include "platform/dataprotection.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testsql.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// Returns the QSettings by value, which works although the class cannot be copied because the
// returned object is built directly in the caller. Its destructor writes pending changes, so a
// temporary such as tillStore().setValue(...) is enough to store a value.
QSettings tillStore()
{
    return QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
}

// Everything the window can change, as text, to compare stores before and
// after.
QString snapshotOfStores()
{
    // The result is one "key=value" line per entry. The Etims store is not among those read here,
    // so a test that cares about it must compare it separately, as
    // aSecretThatCannotBeStoredIsAnError does.
    QStringList lines;
    // Ordered by key so that rows rewritten in another order by a save still give the same text.
    QSqlQuery q(QStringLiteral("SELECT key, value FROM AppSettings ORDER BY key"));
    while (q.next())
        lines << q.value(0).toString() + u'=' + q.value(1).toString();
    // The statutory payroll rates, whatever columns they have.
    QSqlQuery rates(QStringLiteral("SELECT * FROM payroll_config"));
    // Column names come from the record itself, so a column added to the table is compared without
    // a change here.
    while (rates.next())
        for (int i = 0; i < rates.record().count(); ++i)
            lines << QStringLiteral("payroll_config.%1=%2").arg(rates.record().fieldName(i), rates.value(i).toString());
    // The application name is put before each key, so equal keys in the two stores stay distinct
    // lines.
    for (const QString& app : {QStringLiteral("QuorvanePOS"), QStringLiteral("ReceiptPrinter")}) {
        QSettings store(QStringLiteral("QuorvanePOS"), app);
        for (const QString& key : store.allKeys())
            lines << app + u'/' + key + u'=' + store.value(key).toString();
    }
    return lines.join(u'\n');
}

// WCAG contrast of two colours, 1 to 21.
double contrast(const QColor& a, const QColor& b)
{
    // Relative luminance: each channel is made linear and then weighted, and the weights add up to
    // 1, so black gives 0 and white gives 1. Alpha is ignored.
    const auto luminance = [](const QColor& c) {
        // Dark channel values use the straight part of the curve: 10 gives 10 / 255 = 0.0392 and
        // is divided by 12.92, while 11 gives 0.0431 and takes the power branch.
        const auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    // The lighter colour always ends up on top, so the order of the arguments does not matter.
    // White on black gives (1 + 0.05) / (0 + 0.05) = 21, and a colour on itself gives 1.
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Searches the whole widget tree below w. Both the object name and the type must match, otherwise
// the result is null; most callers use it directly, so renaming a widget in the dialog means
// renaming it here too.
template<class T>
T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QLatin1String(name));
}

} // namespace

// QtTest runs the private slots in order, and runs a test once for each row of its matching _data
// slot. The database and manager are rebuilt for every one of those runs, so no test may rely on
// what an earlier one stored.
class TestSettingsDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<SettingsManager> manager;

private slots:
    void init()
    {
        // The order matters: old settings go first, so that neither the database set-up nor the
        // manager can pick up values left by the previous run, and the database exists before the
        // manager is built.
        TestEnv::clearSettings();
        ThemeManager::instance()->setTheme(AppTheme::Light);
        t = std::make_unique<TestDatabase>(true, true);
        manager = std::make_unique<SettingsManager>();
    }
    void cleanup()
    {
        // The reverse of init(): the manager goes while the database still exists.
        manager.reset();
        t.reset();
    }

    void secretsResolve_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("result");
        // Values follow the column order remove, typed, stored, result. An empty typed text means
        // "not touched", not "clear": with "old" stored it still gives "old", and only the remove
        // flag empties the secret.
        QTest::newRow("untouched keeps") << false << "" << "old" << "old";
        QTest::newRow("typed replaces") << false << "new" << "old" << "new";
        QTest::newRow("remove clears") << true << "" << "old" << "";
    }
    void secretsResolve()
    {
        QFETCH(bool, remove);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, result);
        SecretEntry entry{true, typed, remove};
        QCOMPARE(entry.resolve(stored), result);
    }

    void checksInOrder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("clears");
        // An empty title stands for a form that passes. Leaving both PIN fields empty is valid and
        // means that no new PIN is asked for.
        QTest::newRow("no pin") << "Shop" << "" << "" << "" << false;
        QTest::newRow("short pin") << "Shop" << "123" << "123" << "PIN Too Short" << false;
        QTest::newRow("confirm missing") << "Shop" << "1234" << "" << "PIN Mismatch" << true;
        QTest::newRow("different") << "Shop" << "1234" << "1235" << "PIN Mismatch" << true;
        // Three spaces count as no name, so the check cannot be a plain isEmpty() on the raw text.
        QTest::newRow("blank name") << "   " << "" << "" << "Required Field" << false;
        // This row breaks three rules at once: the name is empty, "12" is too short and the
        // confirmation differs. The expected title shows that the mismatch is reported ahead of
        // the other two.
        QTest::newRow("pin checked first") << "" << "12" << "" << "PIN Mismatch" << true;
    }
    void checksInOrder()
    {
        QFETCH(QString, name);
        QFETCH(QString, pin);
        QFETCH(QString, confirm);
        QFETCH(QString, title);
        QFETCH(bool, clears);
        PreferencesForm f;
        f.businessName = name;
        f.newPin = pin;
        f.confirmPin = confirm;
        const Preferences::Check c = Preferences::check(f);
        // The expected ok flag is derived from the title, so a refusal without a title, or a pass
        // with one, fails here.
        QCOMPARE(c.ok, title.isEmpty());
        QCOMPARE(c.title, title);
        QCOMPARE(c.clearPins, clears);
    }

    // A save of the window as opened changes nothing in any store, and every
    // value round-trips unchanged.
    void unchangedSaveChangesNothing()
    {
        // The values below are picked to suffer from careless conversion: a fractional tax rate,
        // an amount finer than the currency's zero decimals, and a password whose leading space
        // would be lost by trimming.
        BusinessSettings& s = manager->settings();
        s.businessName = QStringLiteral("Duka");
        s.currencyDecimals = 0;
        s.numberFormat = QStringLiteral("eu");
        s.taxEnabled = true;
        s.taxRate = 0.0725;
        // Amounts are kept in hundredths, so this is 123.45. If the save wrote back a field
        // rounded to 123, the store would hold 12300.
        s.loyaltySpendPerPoint = 12345; // not a whole unit
        s.smtpPassword = QStringLiteral(" pass word");
        s.smtpHost = QStringLiteral("mail.duka.test");
        QVERIFY(manager->save());
        PrinterConfig printer;
        printer.mode = 1;
        printer.link = 2;
        printer.host = QStringLiteral("10.0.0.5");
        printer.columns = 64;
        printer.save();
        {
            QSettings store = tillStore();
            store.setValue(QStringLiteral("twilio/sid"), QStringLiteral("AC1"));
            store.setValue(QStringLiteral("twilio/token"), SecretStore::encrypt(QStringLiteral("tok")));
            store.setValue(QStringLiteral("africastalking/username"), QStringLiteral("shop"));
        }
        // Taken after all the seeding and before the window is built, so that a write made merely
        // by opening the window is caught as well.
        const QString before = snapshotOfStores();

        SettingsDialog dialog(manager.get());
        // Secrets are never loaded into their fields.
        for (SecretField* secret : dialog.findChildren<SecretField*>())
            QVERIFY(secret->edit()->text().isEmpty());
        // The placeholder is the only sign that a secret is stored, as the field itself stays
        // empty. Saving that empty field must keep the secret.
        QVERIFY(child<SecretField>(&dialog, "smtpPassword")->edit()->placeholderText().contains(QStringLiteral("saved")));
        ModalScript script;
        // The reply is queued before save(), which raises the message box. QTRY_VERIFY then keeps
        // the event loop running until every queued reply has been used.
        script.answerMessage(QMessageBox::Ok);
        dialog.save();
        QTRY_VERIFY(script.allAnswered());
        QCOMPARE(script.seen.value(0).title, QStringLiteral("Settings Saved"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QString after = snapshotOfStores();
        // Prints only the lines that differ, "now" for new or changed ones and "was" for their
        // former state, because a failed comparison of two long texts would be hard to read.
        if (after != before) {
            const QStringList a = after.split(u'\n'), b = before.split(u'\n');
            for (const QString& l : a)
                if (!b.contains(l))
                    qWarning() << "now" << l;
            for (const QString& l : b)
                if (!a.contains(l))
                    qWarning() << "was" << l;
        }
        QCOMPARE(after, before);
        // A second manager reads the stored values; the one given to the dialog could still hold
        // them in memory alone.
        SettingsManager reread;
        QCOMPARE(reread.settings().loyaltySpendPerPoint, 12345);
        QCOMPARE(reread.settings().smtpPassword, QStringLiteral(" pass word"));
        QCOMPARE(reread.settings().taxRate, 0.0725);
        QCOMPARE(PrinterConfig::load().columns, 64);
    }

    void editedValuesReachTheirStores()
    {
        SettingsDialog dialog(manager.get());
        // The surrounding spaces here and in the Twilio SID are expected to be trimmed. Secrets
        // differ: unchangedSaveChangesNothing shows that a password keeps its leading space.
        child<QLineEdit>(&dialog, "businessName")->setText(QStringLiteral("  New Name  "));
        // The field takes whole currency units and the setting holds hundredths, so 150 is stored
        // as 15000.
        child<QDoubleSpinBox>(&dialog, "spendPerPoint")->setValue(150);
        child<QLineEdit>(&dialog, "twilioSid")->setText(QStringLiteral(" AC77 "));
        child<SecretField>(&dialog, "twilioToken")->edit()->setText(QStringLiteral("fresh-token"));
        child<QLineEdit>(&dialog, "newPin")->setText(QStringLiteral("4321"));
        child<QLineEdit>(&dialog, "confirmPin")->setText(QStringLiteral("4321"));
        // An edited page carries a bullet in its list entry. pageName() gives the name without it,
        // so code that looks up pages must use that rather than the item text.
        QCOMPARE(dialog.pages()->item(0)->text(), QStringLiteral("Business  •"));
        QCOMPARE(dialog.pageName(0), QStringLiteral("Business"));
        ModalScript script;
        script.answerMessage(QMessageBox::Ok);
        dialog.save();
        QTRY_VERIFY(script.allAnswered());
        SettingsManager reread;
        QCOMPARE(reread.settings().businessName, QStringLiteral("New Name"));
        QCOMPARE(reread.settings().loyaltySpendPerPoint, 15000);
        QVERIFY(reread.verifyDiscountPin(QStringLiteral("4321")));
        QSettings store = tillStore();
        QCOMPARE(store.value(QStringLiteral("twilio/sid")).toString(), QStringLiteral("AC77"));
        const QString token = store.value(QStringLiteral("twilio/token")).toString();
        // Checked on the raw stored text, so that a token written in plain form fails even if
        // decrypt() were to hand it back unchanged.
        QVERIFY(SecretStore::isEncrypted(token));
        QCOMPARE(SecretStore::decrypt(token), QStringLiteral("fresh-token"));
    }

    void removeClearsASecretAndEmptiedNamesGo()
    {
        {
            QSettings store = tillStore();
            store.setValue(QStringLiteral("africastalking/key"), SecretStore::encrypt(QStringLiteral("k")));
            store.setValue(QStringLiteral("africastalking/username"), QStringLiteral("shop"));
        }
        SettingsDialog dialog(manager.get());
        // The button only marks the secret for removal in the window; the store is read after
        // save().
        child<SecretField>(&dialog, "africasTalkingKey")->removeButton()->click();
        child<QLineEdit>(&dialog, "africasTalkingUsername")->clear();
        ModalScript script;
        script.answerMessage(QMessageBox::Ok);
        dialog.save();
        QTRY_VERIFY(script.allAnswered());
        QSettings store = tillStore();
        // The keys themselves must be gone. An empty value left behind would still make contains()
        // true.
        QVERIFY(!store.contains(QStringLiteral("africastalking/key")));
        QVERIFY(!store.contains(QStringLiteral("africastalking/username")));
    }

    void refusedSaveKeepsTheWindowAndWritesNothing()
    {
        const QString before = snapshotOfStores();
        SettingsDialog dialog(manager.get());
        child<QLineEdit>(&dialog, "businessName")->setText(QStringLiteral("   "));
        // A valid edit beside the invalid name. It must not reach its store either, which means
        // that all checks have to finish before the first write.
        child<QLineEdit>(&dialog, "twilioSid")->setText(QStringLiteral("AC1"));
        ModalScript script;
        script.answerMessage(QMessageBox::Ok);
        dialog.save();
        QTRY_VERIFY(script.allAnswered());
        QCOMPARE(script.seen.value(0).title, QStringLiteral("Required Field"));
        // Zero is both a dialog's starting result and QDialog::Rejected, so this shows that the
        // save did not accept the window, not that the window is still open.
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(snapshotOfStores(), before);
    }

    void searchAndPages()
    {
        SettingsDialog dialog(manager.get());
        QStringList names;
        for (int i = 0; i < dialog.pages()->count(); ++i)
            names << dialog.pageName(i);
        QVERIFY(!names.contains(QStringLiteral("KRA eTIMS"))); // no filing service here
        QCOMPARE(names.first(), QStringLiteral("Business"));
        QCOMPARE(names.mid(1, 3), (QStringList{QStringLiteral("Tax"), QStringLiteral("Statutory"), QStringLiteral("Receipt")}));
        QCOMPARE(names.last(), QStringLiteral("Appearance"));
        dialog.search()->setText(QStringLiteral("SMTP"));
        // Hidden must equal "is not Receipt" for each row, so this fails both when another page
        // stays listed and when Receipt disappears.
        for (int i = 0; i < dialog.pages()->count(); ++i)
            QCOMPARE(dialog.pages()->item(i)->isHidden(), dialog.pageName(i) != QLatin1String("Receipt"));
        // The filter also moves the selection to the page that matches, so the page on view is
        // never one hidden from the list.
        QCOMPARE(dialog.pageName(dialog.pages()->currentRow()), QStringLiteral("Receipt"));
        // A search of blanks alone counts as no search and brings every page back.
        dialog.search()->setText(QStringLiteral("   "));
        for (int i = 0; i < dialog.pages()->count(); ++i)
            QVERIFY(!dialog.pages()->item(i)->isHidden());
        // This text matches no page. showPage() therefore has to clear the search first, or the
        // page it selects would stay hidden in the list.
        dialog.search()->setText(QStringLiteral("zzzz"));
        dialog.showPage(QStringLiteral("payments"));
        QVERIFY(dialog.search()->text().isEmpty());
        QCOMPARE(dialog.pageName(dialog.pages()->currentRow()), QStringLiteral("Payments"));
        // An unknown page key leaves the current page as it was.
        dialog.showPage(QStringLiteral("nothing"));
        QCOMPARE(dialog.pageName(dialog.pages()->currentRow()), QStringLiteral("Payments"));
    }

    void closingAsksAboutMarkedPages()
    {
        SettingsDialog dialog(manager.get());
        child<QLineEdit>(&dialog, "businessName")->setText(QStringLiteral("Other"));
        // One digit is enough to mark the Security page. It would not pass the PIN checks, but
        // closing only looks at which pages were changed.
        child<QLineEdit>(&dialog, "newPin")->setText(QStringLiteral("1"));
        ModalScript script;
        // The button is found by its exact label, so rewording it in the dialog means nothing is
        // clicked here.
        script.handleDialog<QMessageBox>([](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QLatin1String("Keep editing"))
                    b->click();
        });
        dialog.reject();
        QTRY_VERIFY(script.allAnswered());
        QCOMPARE(script.seen.value(0).text,
                 QStringLiteral("You changed settings on: Business, Security.\n\nSave them before closing?"));
        // The result would read 0 after a rejection too. The stronger sign that the window kept
        // its edits is that the second reject() below asks again.
        QCOMPARE(dialog.result(), 0);
        script.handleDialog<QMessageBox>([](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QLatin1String("Discard changes"))
                    b->click();
        });
        dialog.reject();
        QTRY_VERIFY(script.allAnswered());
        // "My Business" is the default name in a fresh database, so the discarded "Other" was not
        // stored.
        QCOMPARE(SettingsManager().settings().businessName, QStringLiteral("My Business"));
    }

    // The window opens within the screen, buttons on it; screenshots of
    // each page are kept under QUORVANE_SCREENSHOTS.
    void opensWithinTheScreen()
    {
        SettingsDialog dialog(manager.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect screen = dialog.screen()->availableGeometry();
        QVERIFY(dialog.width() <= screen.width() && dialog.height() <= screen.height());
        const QString folder = qEnvironmentVariable("QUORVANE_SCREENSHOTS");
        // Without the variable the test ends here, having checked the size only.
        if (folder.isEmpty())
            return;
        for (int i = 0; i < dialog.pages()->count(); ++i) {
            dialog.pages()->setCurrentRow(i);
            // Lets the newly chosen page be laid out and painted before it is grabbed.
            QCoreApplication::processEvents();
            dialog.grab().save(QStringLiteral("%1/preferences-%2.png").arg(folder, dialog.pageName(i)));
        }
    }

    // The KRA eTIMS page exists for a Kenyan shop with a filing service; its
    // saved key is never shown, and its checks and defaults apply on save.
    void etimsPageWithAFilingService()
    {
        EtimsConfig stored;
        stored.apiKey = QStringLiteral("digitax-secret");
        stored.businessId = QStringLiteral("BIZ1");
        stored.save();
        // The lambda reads the manager at each call, so the service follows the country changes
        // made below without being rebuilt.
        EtimsService service(QSqlDatabase::database(), [this] { return manager->settings(); });
        service.setConfig(EtimsConfig::load());
        {
            // The country code is matched exactly: "ke" gives no page although the service exists.
            // The inner block destroys this window before the real one is built.
            manager->settings().country = QStringLiteral("ke");
            SettingsDialog lowerCase(manager.get());
            for (int i = 0; i < lowerCase.pages()->count(); ++i)
                QVERIFY(lowerCase.pageName(i) != QLatin1String("KRA eTIMS"));
            manager->settings().country = QStringLiteral("KE");
        }
        SettingsDialog dialog(manager.get());
        QStringList names;
        for (int i = 0; i < dialog.pages()->count(); ++i)
            names << dialog.pageName(i);
        // A missing page gives -1, which can never equal the index of Security plus one, so this
        // also fails when the eTIMS page is absent.
        QCOMPARE(names.indexOf(QStringLiteral("KRA eTIMS")), names.indexOf(QStringLiteral("Security")) + 1);
        auto* key = child<SecretField>(&dialog, "etimsKey");
        QVERIFY(key->edit()->text().isEmpty());
        QVERIFY(key->edit()->placeholderText().contains(QStringLiteral("saved")));
        QVERIFY(child<QLabel>(&dialog, "etimsStatus")->text().contains(QStringLiteral("waiting")));

        child<QCheckBox>(&dialog, "etimsEnabled")->setChecked(true);
        // Five digits are refused with a box, and the window is not accepted. The same dialog is
        // then corrected and saved again, which shows that a refusal leaves it usable.
        child<QLineEdit>(&dialog, "etimsDefaultCode")->setText(QStringLiteral("12345"));
        ModalScript script;
        script.answerMessage(QMessageBox::Ok);
        dialog.save();
        QTRY_VERIFY(script.allAnswered());
        QCOMPARE(script.seen.value(0).title, QStringLiteral("Classification code"));
        QCOMPARE(dialog.result(), 0);

        child<QLineEdit>(&dialog, "etimsDefaultCode")->clear();
        script.answerMessage(QMessageBox::Ok);
        dialog.save();
        QTRY_VERIFY(script.allAnswered());
        const EtimsConfig saved = EtimsConfig::load();
        QVERIFY(saved.enabled);
        // An emptied code is stored as this default, not as an empty text.
        QCOMPARE(saved.defaultClassCode, QStringLiteral("99010000"));
        QCOMPARE(saved.apiKey, QStringLiteral("digitax-secret"));
        // The key field was left empty, so the key must survive both in the store and in the
        // running service.
        QCOMPARE(service.config().apiKey, QStringLiteral("digitax-secret"));
    }

    void themeIsAppliedAtOnceAndMarksNothing()
    {
        SettingsDialog dialog(manager.get());
        QComboBox* theme = child<QComboBox>(&dialog, "theme");
        theme->setCurrentIndex(1);
        // setCurrentIndex() does not emit activated(), which Qt sends only for a user's choice, so
        // the signal is raised by hand.
        emit theme->activated(1);
        QCOMPARE(ThemeManager::instance()->theme(), AppTheme::Dark);
        // No reply is queued, because closing must not ask anything: the theme is already applied
        // and does not count as an unsaved change.
        dialog.reject();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        ThemeManager::instance()->setTheme(AppTheme::Light);
    }

    // Enter in the search box searches: the window stays open, nothing is
    // saved and no box shows.
    void enterInTheSearchBoxSearches()
    {
        const QString before = snapshotOfStores();
        SettingsDialog dialog(manager.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.search()->setFocus();
        // Nothing is queued; the script only records boxes, so that seen can be checked for being
        // empty.
        ModalScript script;
        QTest::keyClicks(dialog.search(), QStringLiteral("SMTP"));
        // Return and the keypad's Enter are separate key codes, and in a QDialog either can press
        // the default button, so both are tried.
        QTest::keyClick(dialog.search(), Qt::Key_Return);
        QTest::keyClick(dialog.search(), Qt::Key_Enter);
        // Gives a box or a save started through the event loop time to show up before its absence
        // is checked.
        QTest::qWait(100);
        QVERIFY(script.seen.isEmpty());
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(dialog.pageName(dialog.pages()->currentRow()), QStringLiteral("Receipt"));
        QCOMPARE(snapshotOfStores(), before);
    }

    // The PIN fields show nothing until a digit is typed (their placeholder
    // then reads), take four digits at most and refuse letters.
    void pinFieldsStartEmptyAndTakeFourDigits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << "" << "";
        QTest::newRow("four digits") << "4321" << "4321";
        // Keys arrive one at a time: the fifth and sixth are dropped, which leaves "1234". In the
        // next row the letters are skipped and the digits around them close up to "12".
        QTest::newRow("a fifth digit") << "123456" << "1234";
        QTest::newRow("letters") << "1a2b" << "12";
    }
    void pinFieldsStartEmptyAndTakeFourDigits()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        SettingsDialog dialog(manager.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.showPage(QStringLiteral("security"));
        for (const char* name : {"newPin", "confirmPin"}) {
            auto* pin = child<QLineEdit>(&dialog, name);
            QCOMPARE(pin->echoMode(), QLineEdit::Password);
            // An input mask would draw its blanks in an empty field and fail here, even with
            // text() empty.
            QCOMPARE(pin->displayText(), QString());
            QVERIFY(!pin->placeholderText().isEmpty());
            pin->setFocus();
            QTest::keyClicks(pin, typed);
            QCOMPARE(pin->text(), text);
            // Only the length is compared, as the display shows mask characters in place of the
            // digits.
            QCOMPARE(pin->displayText().size(), text.size());
        }
    }

    // The page names the menu entries that open and close a shift.
    void securityPageNamesTheShiftEntries()
    {
        SettingsDialog dialog(manager.get());
        QStringList texts;
        // Labels from all pages are gathered, so the old wording may not appear anywhere in the
        // window.
        for (QLabel* label : dialog.findChildren<QLabel*>())
            texts << label->text();
        const QString all = texts.join(QLatin1Char('\n'));
        QVERIFY(!all.contains(QLatin1String("Shift button")));
        // text() returns the label's markup as written, hence &gt; rather than the sign the user
        // sees.
        QVERIFY(all.contains(QLatin1String("Sales &gt; Open Shift... and Sales &gt; Close Shift...")));
    }

    // Help texts, inline colours and links stand out from the page by at
    // least 4.5:1 on every theme.
    void helpTextsAndLinksAreReadable_data()
    {
        QTest::addColumn<int>("theme");
        QTest::newRow("light") << int(AppTheme::Light);
        QTest::newRow("dark") << int(AppTheme::Dark);
        QTest::newRow("classic") << int(AppTheme::Classic);
    }

    void helpTextsAndLinksAreReadable()
    {
        QFETCH(int, theme);
        // Runs on every way out, including a failed check that returns early. init() resets the
        // ThemeManager but does not call applyAppTheme(), so the application's look has to be put
        // back here.
        const auto back = qScopeGuard([] {
            ThemeManager::instance()->setTheme(AppTheme::Light);
            applyAppTheme(AppTheme::Light);
        });
        ThemeManager::instance()->setTheme(AppTheme(theme));
        applyAppTheme(AppTheme(theme));
        SettingsDialog dialog(manager.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Shows each page once, so that its widgets are set up as a user would see them before
        // their colours are read.
        for (int row = 0; row < dialog.pages()->count(); ++row) {
            dialog.pages()->setCurrentRow(row);
            QCoreApplication::processEvents();
        }
        const ColorScheme scheme = colorSchemeFor(AppTheme(theme));
        // Each ink must be readable on both backgrounds, whichever one its label really sits on.
        const QList<QColor> grounds{QColor(scheme.bgPrimary), QColor(scheme.bgSecondary)};
        static const QRegularExpression inlineColour(QStringLiteral("color\\s*:\\s*(#[0-9a-fA-F]{3,8})"));
        QStringList faults;
        int links = 0;
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->text().trimmed().isEmpty())
                continue;
            // Makes sure the style has been applied to the label, since its palette could
            // otherwise still hold colours from before the style sheet.
            label->ensurePolished();
            QList<std::pair<QString, QColor>> inks{{QStringLiteral("text"), label->palette().color(QPalette::WindowText)}};
            for (auto it = inlineColour.globalMatch(label->text()); it.hasNext();)
                inks.append({QStringLiteral("inline"), QColor(it.next().captured(1))});
            if (label->text().contains(QLatin1String("<a "))) {
                inks.append({QStringLiteral("link"), label->palette().color(QPalette::Link)});
                ++links;
            }
            // The colour a link is drawn in is the one its text document
            // holds, fixed when the text was set, not the label's palette.
            if (const auto* document = label->findChild<QTextDocument*>()) {
                for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
                    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
                        if (fragment.fragment().charFormat().isAnchor()
                            && fragment.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush))
                            inks.append({QStringLiteral("drawn link"),
                                         fragment.fragment().charFormat().foreground().color()});
            }
            // Failures are gathered rather than stopping at the first, so one run lists each
            // unreadable text with its colours and ratio.
            for (const auto& [kind, ink] : inks)
                for (const QColor& ground : grounds)
                    if (contrast(ink, ground) < 4.5)
                        faults << QStringLiteral("%1 %2 on %3 (%4:1): %5")
                                      .arg(kind, ink.name(), ground.name(), QString::number(contrast(ink, ground), 'f', 2),
                                           label->text().left(70));
        }
        // Guards against an empty pass: if the links vanished or their markup changed, the link
        // checks above would have nothing to test.
        QVERIFY(links >= 2);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // A secret the store cannot protect (its key file copied with mode
    // 0644) is an error: nothing is written, the stored key is kept, and
    // the filing service says at its next start why it cannot file.
    void aSecretThatCannotBeStoredIsAnError_data()
    {
        QTest::addColumn<QString>("field");
        // Each row names a secret field by its object name. The stores behind them differ, and the
        // rule has to hold for each.
        QTest::newRow("eTIMS key") << "etimsKey";
        QTest::newRow("Twilio token") << "twilioToken";
        QTest::newRow("Africa's Talking key") << "africasTalkingKey";
        QTest::newRow("SMTP password") << "smtpPassword";
    }

    void aSecretThatCannotBeStoredIsAnError()
    {
        QFETCH(QString, field);
        EtimsConfig stored;
        stored.enabled = true;
        stored.apiKey = QStringLiteral("digitax-old");
        QVERIFY(stored.save());
        {
            QSettings till = tillStore();
            till.setValue(QStringLiteral("twilio/token"), SecretStore::encrypt(QStringLiteral("twilio-old")));
        }
        // Needed for the eTIMS page to exist; without it the etimsKey row would find no field.
        manager->settings().country = QStringLiteral("KE");
        QVERIFY(manager->save());
        EtimsService service(QSqlDatabase::database(), [this] { return manager->settings(); });
        // Loaded while the key file is still readable, so the running service holds the key in
        // memory and must go on holding it after the failed save.
        service.setConfig(EtimsConfig::load());
        QCOMPARE(service.config().apiKey, QStringLiteral("digitax-old"));

        const QString keyFile = DataProtection::keyFilePath();
        // Declared before the mode is changed, so that the file returns to 0600 even when a check
        // fails early. A file left at 0644 would make later tests that store secrets fail.
        const auto restore = qScopeGuard([keyFile] { QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner); });
        // Owner read and write give 6, group read and other read give 4 each: mode 0644.
        QVERIFY(QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        // Read raw because the snapshot leaves this store out and because EtimsConfig::load() can
        // no longer recover the key at this point.
        const QString etimsBefore = QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("Etims")).value(QStringLiteral("apiKey")).toString();
        const QString before = snapshotOfStores();

        SettingsDialog dialog(manager.get());
        auto* secret = dialog.findChild<SecretField*>(field);
        QVERIFY(secret);
        secret->edit()->setText(QStringLiteral("typed-new-secret"));
        ModalScript script;
        script.answerMessage(QMessageBox::Ok);
        dialog.save();
        QTRY_VERIFY(script.allAnswered());
        QCOMPARE(script.seen.value(0).title, QStringLiteral("Settings Not Saved"));
        // The message has to name the mode the key file needs, so that the user can put it right.
        QVERIFY2(script.seen.value(0).text.contains(QStringLiteral("0600")), qPrintable(script.seen.value(0).text));
        // Just one box: the error must not be followed by a "Settings Saved" message.
        QCOMPARE(script.seen.size(), 1);
        QCOMPARE(dialog.result(), 0);
        // The typed secret stays in the field, so the save can be tried again without typing it
        // anew.
        QCOMPARE(secret->edit()->text(), QStringLiteral("typed-new-secret"));
        QCOMPARE(snapshotOfStores(), before);
        QCOMPARE(QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("Etims")).value(QStringLiteral("apiKey")).toString(),
                 etimsBefore);
        QCOMPARE(service.config().apiKey, QStringLiteral("digitax-old"));

        // Started again over the same store, filing says why it is stopped.
        const EtimsConfig reread = EtimsConfig::load();
        // An unreadable key loads as empty, with the cause in keyError. That keeps it distinct
        // from a key that was never entered.
        QVERIFY(reread.apiKey.isEmpty());
        QVERIFY2(reread.keyError.contains(QStringLiteral("0600")), qPrintable(reread.keyError));
        service.setConfig(reread);
        QVERIFY2(service.inactiveReason().contains(QStringLiteral("cannot be read")), qPrintable(service.inactiveReason()));
        // The reason given by the service includes the store's own message, so the cause is not
        // lost on the way to the user.
        QVERIFY(service.inactiveReason().contains(reread.keyError));
        QVERIFY(!service.chipText().isEmpty());
    }

    void resetStoresDefaultsAndClearsMessaging()
    {
        manager->settings().businessName = QStringLiteral("Duka");
        manager->settings().taxEnabled = true;
        QVERIFY(manager->save());
        tillStore().setValue(QStringLiteral("twilio/sid"), QStringLiteral("AC1"));
        SettingsDialog dialog(manager.get());
        ModalScript script;
        // Replies are used in the order queued: Yes to the question whether to reset, then OK to
        // the message that follows.
        script.answerMessage(QMessageBox::Yes);
        script.answerMessage(QMessageBox::Ok);
        dialog.resetToDefaults();
        QTRY_VERIFY(script.allAnswered());
        SettingsManager reread;
        QCOMPARE(reread.settings().businessName, QStringLiteral("My Business"));
        QVERIFY(!reread.settings().taxEnabled);
        QCOMPARE(reread.settings().smtpPort, 587);
        // In hundredths, so one point for each 100 units spent.
        QCOMPARE(reread.settings().loyaltySpendPerPoint, 10000);
        QVERIFY(!tillStore().contains(QStringLiteral("twilio/sid")));
        // The open window must show the defaults as well; fields still holding "Duka" would write
        // it back at the next save.
        QCOMPARE(child<QLineEdit>(&dialog, "businessName")->text(), QStringLiteral("My Business"));
    }
};

// The class with Q_OBJECT is declared in this source file, so the code moc generates for it is
// included after the class.
QUORVANE_TEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
