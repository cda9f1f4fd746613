/*
 * Drives the setup wizard as a user would, on its own and from the main window, and checks what
 * ends up in the database. Each case gets a fresh till; small helpers find the wizard's fields,
 * walk it to the end and read the settings back through a new manager. The first cases build the
 * wizard directly over a SettingsManager. The last three open it from the Help menu or at first
 * start, where a ModalScript set up beforehand has to answer the dialog.
 */
#include "access/modalscript.h"
#include "app/appstyle.h"
#include "app/tillfixture.h"
#include "preferences/onboardingvalues.h"
#include "preferences/onboardingwizard.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>

using namespace TillFixture;

namespace {

QLineEdit* nameEdit(QWizard& w)
{
    return w.findChild<QLineEdit*>(QStringLiteral("businessNameEdit"));
}

// Matches the visible text exactly, so rewording a box in the wizard makes this return null and
// the helpers below with it.
QCheckBox* checkBox(QWizard& w, const QString& text)
{
    for (QCheckBox* c : w.findChildren<QCheckBox*>())
        if (c->text() == text)
            return c;
    return nullptr;
}

QCheckBox* taxBox(QWizard& w) { return checkBox(w, QStringLiteral("Enable Tax on Sales")); }
QCheckBox* inclusiveBox(QWizard& w)
{
    return checkBox(w, QStringLiteral("Prices already include tax (tax-inclusive pricing)"));
}
// Finds the field by type alone, which relies on the rate being the wizard's only double spin box.
QDoubleSpinBox* rateBox(QWizard& w) { return w.findChild<QDoubleSpinBox*>(); }

QLineEdit* labelEdit(QWizard& w)
{
    return w.findChild<QLineEdit*>(QStringLiteral("taxLabelEdit"));
}

QAbstractButton* nextButton(QWizard& w) { return w.button(QWizard::NextButton); }

// Moves to the last page and presses "Start POS".
void finish(QWizard& w)
{
    // A page that refuses to turn would keep this loop going, so a name must be in place before
    // finish() is called.
    while (w.currentId() != w.pageIds().last())
        w.next();
    QAbstractButton* done = w.button(QWizard::FinishButton);
    // On a mismatch QCOMPARE leaves only this helper: the case is marked failed, the button is not
    // pressed and the caller carries on.
    QCOMPARE(done->text(), QStringLiteral("Start POS"));
    done->click();
}

// The settings as a new reader finds them in the database.
BusinessSettings stored()
{
    SettingsManager fresh;
    return fresh.settings();
}

} // namespace

class TestOnboardingWizard : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;

private slots:
    void init()
    {
        // Keeps the main window from opening the wizard by itself; the first-start cases switch it
        // on after this.
        Onboarding::setStartupWizardAllowed(false);
        t = freshTill();
    }
    void cleanup()
    {
        // The switch is not part of the till, so a case that turned it on has to be followed by
        // turning it off, even when it failed halfway.
        Onboarding::setStartupWizardAllowed(false);
        t.reset();
    }

    void pagesAndLook()
    {
        SettingsManager manager;
        OnboardingWizard w(&manager, nullptr);
        QCOMPARE(w.windowTitle(), QStringLiteral("QuorvanePOS Setup"));
        QCOMPARE(w.pageIds().size(), 3);
        QVERIFY(w.minimumWidth() >= 560 && w.minimumHeight() >= 400);
        w.show();
        QCOMPARE(w.currentPage()->title(), QStringLiteral("Welcome to QuorvanePOS"));
        QCOMPARE(nameEdit(w)->placeholderText(), QStringLiteral("e.g. Mama Fua General Store"));
        // The stored name is still the default "My Business", which the wizard shows as an empty
        // field.
        QCOMPARE(nameEdit(w)->text(), QString());
        QVERIFY(!nextButton(w)->isEnabled());
        w.next(); // refused while the name is empty
        QCOMPARE(w.currentPage()->title(), QStringLiteral("Welcome to QuorvanePOS"));
    }

    void storesItsFiveValues()
    {
        SettingsManager manager;
        // The footer is not among the wizard's questions; it is stored first to show that
        // finishing leaves it alone.
        manager.settings().receiptFooter = QStringLiteral("Karibu tena");
        QVERIFY(manager.save());
        // Created after the save above, so it counts only what the wizard causes.
        QSignalSpy changed(&manager, &SettingsManager::settingsChanged);
        OnboardingWizard w(&manager, nullptr);
        w.show();
        nameEdit(w)->setText(QStringLiteral("  Mama Fua General Store  "));
        w.next();
        QCOMPARE(w.currentPage()->title(), QStringLiteral("Tax Configuration"));
        taxBox(w)->setChecked(true);
        rateBox(w)->setValue(8);
        labelEdit(w)->setText(QStringLiteral(" GST "));
        inclusiveBox(w)->setChecked(true);
        finish(w);
        // Five values, one signal: they are saved together rather than one by one.
        QCOMPARE(changed.count(), 1);

        const BusinessSettings s = stored();
        QCOMPARE(s.businessName, QStringLiteral("Mama Fua General Store"));
        QCOMPARE(s.taxEnabled, true);
        QVERIFY(qAbs(s.taxRate - 0.08) < 1e-9);
        QCOMPARE(s.taxLabel, QStringLiteral("GST"));
        QCOMPARE(s.taxInclusive, true);
        QCOMPARE(s.receiptFooter, QStringLiteral("Karibu tena"));
    }

    // Only the name is typed. The 16 % and "VAT" offered on the tax page are stored even though
    // tax stays off, ready for when it is switched on.
    void untouchedTaxPageStoresTheStartingAnswers()
    {
        SettingsManager manager;
        OnboardingWizard w(&manager, nullptr);
        w.show();
        nameEdit(w)->setText(QStringLiteral("Kiosk"));
        finish(w);
        const BusinessSettings s = stored();
        QCOMPARE(s.businessName, QStringLiteral("Kiosk"));
        QCOMPARE(s.taxEnabled, false);
        QVERIFY(qAbs(s.taxRate - 0.16) < 1e-9);
        QCOMPARE(s.taxLabel, QStringLiteral("VAT"));
        QCOMPARE(s.taxInclusive, false);
    }

    void taxOffDisablesTheRateLabelAndInclusive()
    {
        SettingsManager manager;
        OnboardingWizard w(&manager, nullptr);
        w.show();
        nameEdit(w)->setText(QStringLiteral("Kiosk"));
        w.next();
        // The three fields are looked up once and followed through on and off again, so the link
        // to the tax box is checked in both directions.
        QList<QWidget*> dependents = {rateBox(w), labelEdit(w), inclusiveBox(w)};
        for (QWidget* d : dependents)
            QVERIFY(!d->isEnabled());
        // A disabled field still shows its starting value.
        QCOMPARE(rateBox(w)->value(), 16.0);
        QCOMPARE(rateBox(w)->suffix(), QStringLiteral(" %"));
        QCOMPARE(rateBox(w)->maximum(), 100.0);
        taxBox(w)->setChecked(true);
        for (QWidget* d : dependents)
            QVERIFY(d->isEnabled());
        taxBox(w)->setChecked(false);
        for (QWidget* d : dependents)
            QVERIFY(!d->isEnabled());
    }

    // With tax off the rate, the label and the inclusive box are drawn as
    // disabled, on every theme with a style sheet: another ground or ink
    // than when they are on.
    void disabledTaxFieldsLookDisabled_data()
    {
        QTest::addColumn<int>("theme");
        QTest::newRow("light") << int(AppTheme::Light);
        QTest::newRow("dark") << int(AppTheme::Dark);
        QTest::newRow("classic") << int(AppTheme::Classic);
        QTest::newRow("silver") << int(AppTheme::Silver);
    }
    void disabledTaxFieldsLookDisabled()
    {
        QFETCH(int, theme);
        // Set up before the theme changes and run on any way out, including a failed check, so
        // later cases start from the light theme again.
        const auto back = qScopeGuard([] { applyAppTheme(AppTheme::Light); });
        applyAppTheme(AppTheme(theme));
        SettingsManager manager;
        OnboardingWizard w(&manager, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        nameEdit(w)->setText(QStringLiteral("Kiosk"));
        w.next();
        // The colour that covers most of a widget: its ground.
        const auto ground = [](QWidget* widget) {
            // Counts the pixels of each colour in a snapshot. In a field with 900 white and 80
            // black pixels the answer is white, so text and frame do not matter.
            const QImage image = widget->grab().toImage();
            QHash<QRgb, int> counts;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    ++counts[image.pixel(x, y)];
            // Zero is only a starting point: if no pixel has that value its count is 0, and the
            // first colour met replaces it.
            QRgb most = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.value() > counts.value(most))
                    most = it.key();
            return most;
        };
        QVERIFY(!rateBox(w)->isEnabled());
        // The disabled looks have to be taken now, before tax is switched on below.
        const QRgb rateOff = ground(rateBox(w));
        const QRgb labelOff = ground(labelEdit(w));
        // The box is compared as a whole picture, not by its ground, so a change in the ink alone
        // counts too.
        const QImage inclusiveOff = inclusiveBox(w)->grab().toImage();
        taxBox(w)->setChecked(true);
        QVERIFY(rateBox(w)->isEnabled());
        QVERIFY(ground(rateBox(w)) != rateOff);
        QVERIFY(ground(labelEdit(w)) != labelOff);
        QVERIFY(inclusiveBox(w)->grab().toImage() != inclusiveOff);
    }

    void nameOfBlanksKeepsNextOff_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("nextOn");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("spaces") << "   " << false;
        QTest::newRow("tab") << "\t" << false;
        QTest::newRow("one letter") << "A" << true;
        QTest::newRow("padded") << "  Duka  " << true;
    }

    void nameOfBlanksKeepsNextOff()
    {
        QFETCH(QString, name);
        QFETCH(bool, nextOn);
        SettingsManager manager;
        OnboardingWizard w(&manager, nullptr);
        w.show();
        nameEdit(w)->setText(name);
        // Blanks count as no name, while a padded name is enough.
        QCOMPARE(nextButton(w)->isEnabled(), nextOn);
        // Calling next() goes past the disabled button, so the wizard itself must refuse to leave
        // the page.
        w.next();
        QCOMPARE(w.currentId() != w.startId(), nextOn);
    }

    void summaryShowsTheNameLiterally()
    {
        SettingsManager manager;
        OnboardingWizard w(&manager, nullptr);
        w.show();
        // The name carries real bold tags, so only escaping can tell them from the wizard's own
        // pair around it.
        nameEdit(w)->setText(QStringLiteral("Tom & Jerry <b>Shop</b>"));
        w.next();
        w.next();
        QCOMPARE(w.currentPage()->title(), QStringLiteral("You're all set!"));
        auto* summary = w.findChild<QLabel*>(QStringLiteral("summaryLabel"));
        QVERIFY(summary->text().contains(QStringLiteral("<b>Tom &amp; Jerry &lt;b&gt;Shop&lt;/b&gt;</b>")));
        QVERIFY(summary->text().contains(QStringLiteral("Click Finish to open the POS screen")));
    }

    void cancellingStoresNothing()
    {
        SettingsManager manager;
        QSignalSpy changed(&manager, &SettingsManager::settingsChanged);
        OnboardingWizard w(&manager, nullptr);
        w.show();
        // Answers are changed on two pages before the wizard is dismissed, so a page that saved as
        // it was left would show up here.
        nameEdit(w)->setText(QStringLiteral("Kiosk"));
        w.next();
        taxBox(w)->setChecked(true);
        w.reject();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(stored().businessName, QStringLiteral("My Business"));
        QCOMPARE(stored().taxEnabled, false);
    }

    // Opened again later, the wizard shows what the shop has; clicking
    // straight through keeps its VAT on.
    void reopenedWizardKeepsTheShopsVat()
    {
        SettingsManager manager;
        // A reference into the manager, so these edits are what save() writes.
        BusinessSettings& s = manager.settings();
        s.businessName = QStringLiteral("Duka Bora");
        s.taxEnabled = true;
        s.taxRate = 0.16;
        s.taxLabel = QStringLiteral("VAT");
        s.taxInclusive = true;
        QVERIFY(manager.save());

        // Built after the save, since the fields are filled from the manager's settings.
        OnboardingWizard w(&manager, nullptr);
        w.show();
        QCOMPARE(nameEdit(w)->text(), QStringLiteral("Duka Bora"));
        QVERIFY(nextButton(w)->isEnabled());
        w.next();
        QVERIFY(taxBox(w)->isChecked());
        QVERIFY(rateBox(w)->isEnabled());
        QCOMPARE(rateBox(w)->value(), 16.0);
        finish(w);
        const BusinessSettings after = stored();
        QCOMPARE(after.businessName, QStringLiteral("Duka Bora"));
        QCOMPARE(after.taxEnabled, true);
        QVERIFY(qAbs(after.taxRate - 0.16) < 1e-9);
        QCOMPARE(after.taxLabel, QStringLiteral("VAT"));
        QCOMPARE(after.taxInclusive, true);
    }

    void helpEntryOpensTheWizardOrRefuses_data()
    {
        QTest::addColumn<QString>("role");
        // One row per role; the case itself works out which of them may open the wizard.
        for (const char* role : {"Admin", "Manager", "Cashier", "Viewer", "Accountant"})
            QTest::newRow(role) << QString::fromLatin1(role);
    }

    void helpEntryOpensTheWizardOrRefuses()
    {
        QFETCH(QString, role);
        QVERIFY(signIn(role));
        // The expected outcome is taken from the permission, not from a list of roles, so changing
        // a role's rights needs no change here.
        const bool opens = UserManager::instance()->hasPermission(Permission::AccessSettings);
        MainWindow w(t->db());
        w.show();
        QAction* action = entry(w, QStringLiteral("&Help"), QStringLiteral("Run Setup Wizard..."));
        QVERIFY(action);
        // The reply must be prepared before trigger(): the modal dialog holds up that call until
        // something answers it.
        ModalScript script;
        if (opens) {
            script.handleDialog<OnboardingWizard>([](OnboardingWizard* wizard) {
                nameEdit(*wizard)->setText(QStringLiteral("From Help"));
                finish(*wizard);
            });
        } else {
            script.answerMessage(QMessageBox::Ok);
        }
        action->trigger();
        QVERIFY(script.allAnswered());
        // Exactly one dialog: a refused user sees the message and no wizard after it.
        QCOMPARE(script.seen.size(), 1);
        if (opens) {
            QCOMPARE(script.seen[0].title, QStringLiteral("QuorvanePOS Setup"));
            // Saved through the window's own manager, so it sees the name at once.
            QCOMPARE(w.businessSettings()->settings().businessName, QStringLiteral("From Help"));
        } else {
            QCOMPARE(script.seen[0].title, QStringLiteral("Access Denied"));
            QCOMPARE(stored().businessName, QStringLiteral("My Business"));
        }
    }

    void firstStartRunsTheWizard_data()
    {
        // The wizard is due only when the name is exactly the default and the user is an admin;
        // each "false" row breaks one of the two.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("runs");
        QTest::newRow("new shop, admin") << "Admin" << "My Business" << true;
        QTest::newRow("new shop, cashier") << "Cashier" << "My Business" << false;
        QTest::newRow("named shop") << "Admin" << "Duka Bora" << false;
        QTest::newRow("other case") << "Admin" << "MY BUSINESS" << false;
    }

    void firstStartRunsTheWizard()
    {
        QFETCH(QString, role);
        QFETCH(QString, name);
        QFETCH(bool, runs);
        {
            // The name is saved by a short-lived manager, so it is in the database before the
            // window is built.
            SettingsManager m;
            m.settings().businessName = name;
            QVERIFY(m.save());
        }
        // Has to come before show(), which sets off the start-up.
        Onboarding::setStartupWizardAllowed(true);
        QVERIFY(signIn(role));
        MainWindow w(t->db());
        ModalScript script;
        bool ran = false;
        // Starts as true so that only the handler, finding no reader yet, can produce the false
        // checked below.
        bool readerBefore = true;
        // Registered for the rows without a wizard too; there "ran" has to stay false.
        script.handleDialog<OnboardingWizard>([&](OnboardingWizard* wizard) {
            ran = true;
            readerBefore = w.barcodes() != nullptr;
            wizard->reject();
        });
        w.show();
        // The rest of the start-up runs once the wizard has closed.
        QTRY_VERIFY_WITH_TIMEOUT(w.barcodes(), 30000);
        // Leaves a moment for a late dialog to turn up before the counts are checked.
        QTest::qWait(50);
        QCOMPARE(ran, runs);
        if (runs)
            QVERIFY(!readerBefore);
        QCOMPARE(script.unexpectedCount(), 0);
        // Dismissing the wizard leaves the stored name as it was, so a new shop is still unnamed.
        QCOMPARE(stored().businessName, name);
    }

    // A code scanned into the first-start questions (the till's own reader
    // is not running yet) neither fills the shop's name nor turns the page.
    void scanIntoTheFirstStartQuestionsActsOnNothing()
    {
        Onboarding::setStartupWizardAllowed(true);
        QVERIFY(signIn(QStringLiteral("Admin")));
        MainWindow w(t->db());
        ModalScript script;
        // The starting values differ from each other, and the name's is not empty, so the
        // comparisons at the end fail if the handler did not run.
        int pageBefore = -1;
        int pageAfter = -2;
        QString nameAfter = QStringLiteral("<not scanned>");
        script.handleDialog<OnboardingWizard>([&](OnboardingWizard* wizard) {
            pageBefore = wizard->currentId();
            QLineEdit* name = wizard->currentPage()->findChild<QLineEdit*>();
            QVERIFY(name);
            name->setFocus();
            // Keys sent without a pause and closed by Return, as a scanner types. Taken as normal
            // typing, "W1L" would be a valid name and Return could turn the page.
            QTest::keyClicks(name, QStringLiteral("W1L"));
            QTest::keyClick(name, Qt::Key_Return);
            pageAfter = wizard->currentId();
            nameAfter = name->text();
            wizard->reject();
        });
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(w.barcodes(), 30000);
        // Both halves matter: the page has not moved and the letters are gone from the field.
        QCOMPARE(pageAfter, pageBefore);
        QCOMPARE(nameAfter, QString());
        QCOMPARE(script.unexpectedCount(), 0);
    }
};

QUORVANE_TEST_MAIN(TestOnboardingWizard)
#include "tst_onboardingwizard.moc"
