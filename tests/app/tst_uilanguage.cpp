/*
 * Checks the list of interface languages, how the chosen code is stored and matched, and what the
 * French translation file holds. Settings are cleared before each case, so a code saved by one
 * can't reach the next. Saving and loading take any code as it is; whether the program carries
 * that language is a separate question, put to isCarried. The translation cases load the file into
 * a local translator and query it directly, without installing it in the application.
 */
#include "app/uilanguage.h"
#include "support/testenv.h"

#include <QSettings>
#include <QTranslator>
#include <QtTest>

class TestUiLanguage : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestEnv::clearSettings(); }

    void offersEnglishThenFrench()
    {
        const QList<UiLanguage::Entry> entries = UiLanguage::available();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).code, QStringLiteral("en"));
        QCOMPARE(entries.at(0).name, QStringLiteral("English"));
        QCOMPARE(entries.at(1).code, QStringLiteral("fr"));
        QCOMPARE(entries.at(1).name, QStringLiteral("Français"));
    }

    void freshMachineReadsEnglish() { QCOMPARE(UiLanguage::load(), QStringLiteral("en")); }

    // "de" comes back as "de" although it isn't among the offered languages, so code that needs a
    // carried language must ask isCarried after loading.
    void savedCodeIsReadBackUnchecked_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("carried") << "fr";
        QTest::newRow("not carried") << "de";
    }

    void savedCodeIsReadBackUnchecked()
    {
        QFETCH(QString, code);
        UiLanguage::save(code);
        QCOMPARE(UiLanguage::load(), code);
        // Kept per till under the program's own settings key.
        const QSettings store(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
        QCOMPARE(store.value(QStringLiteral("ui/language")).toString(), code);
    }

    // Matching neither folds case, trims blanks nor cuts off a region: "fr" passes while "FR", "
    // fr" and "fr_FR" fail.
    void carriedCodesMatchExactly_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("carried");
        QTest::newRow("en") << "en" << true;
        QTest::newRow("fr") << "fr" << true;
        QTest::newRow("upper case") << "FR" << false;
        QTest::newRow("region") << "fr_FR" << false;
        QTest::newRow("blank around") << " fr" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("path") << "../fr" << false;
    }

    void carriedCodesMatchExactly()
    {
        QFETCH(QString, code);
        QFETCH(bool, carried);
        QCOMPARE(UiLanguage::isCarried(code), carried);
    }

    void frenchTranslationCarriesTheSignInTexts_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("french");
        QTest::newRow("cancel") << "Cancel" << "Annuler";
        QTest::newRow("password hint") << "Enter password" << "Entrez le mot de passe";
        QTest::newRow("username hint") << "Enter username" << "Entrez le nom d'utilisateur";
        QTest::newRow("forgot") << "Forgot password?" << "Mot de passe oublié ?";
        // The text is the same in both languages but still needs its entry, because the translator
        // returns an empty string for a text it doesn't have.
        QTest::newRow("heading") << "QUORVANE POS" << "QUORVANE POS";
        QTest::newRow("title") << "QUORVANE POS - Login" << "QUORVANE POS - Connexion";
        QTest::newRow("login") << "Login" << "Connexion";
        QTest::newRow("password") << "Password:" << "Mot de passe :";
        QTest::newRow("both needed") << "Please enter username and password"
                                     << "Veuillez entrer le nom d'utilisateur et le mot de passe";
        QTest::newRow("subtitle") << "Please log in to continue" << "Veuillez vous connecter pour continuer";
        QTest::newRow("username") << "Username:" << "Nom d'utilisateur :";
    }

    void frenchTranslationCarriesTheSignInTexts()
    {
        QFETCH(QString, english);
        QFETCH(QString, french);
        QTranslator translator;
        QVERIFY(translator.load(UiLanguage::translationResource(QStringLiteral("fr"))));
        // Lookups go by context and source text together, so the same English words under another
        // context find nothing.
        QCOMPARE(translator.translate("LoginDialog", english.toUtf8().constData()), french);
        // Only the sign-in window is translated.
        QVERIFY(translator.translate("MainWindow", english.toUtf8().constData()).isEmpty());
    }

    // The source texts are already English, so that language needs no file; a code that isn't
    // offered has none either.
    void onlyFrenchHasAFile()
    {
        QTranslator translator;
        QVERIFY(!translator.load(UiLanguage::translationResource(QStringLiteral("en"))));
        QVERIFY(!translator.load(UiLanguage::translationResource(QStringLiteral("de"))));
    }
};

QUORVANE_TEST_MAIN(TestUiLanguage)
#include "tst_uilanguage.moc"
