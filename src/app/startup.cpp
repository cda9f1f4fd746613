#include "app/startup.h"

#include "access/changepassworddialog.h"
#include "access/logindialog.h"
#include "access/recoverycodenotice.h"
#include "access/recoverycodestore.h"
#include "access/usermanager.h"
#include "app/appstyle.h"
#include "app/colorscheme.h"
#include "app/mainwindow.h"
#include "app/uilanguage.h"
#include "data/database.h"
#include "network/cloudbackupclient.h"
#include "access/settingsmanager.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QMessageBox>
#include <QTranslator>

#include <memory>

namespace {

// Remaining tries shown after a failed sign-in; the cycle ends at 0.
constexpr int kExtraSignInTries = 2;
constexpr int kBackupsKept = 10;

enum class SignIn { Accepted, Cancelled, Exhausted };

// One sign-in cycle with three tries.
SignIn runSignInCycle()
{
    int remaining = kExtraSignInTries;
    QString lastName;
    for (;;) {
        LoginDialog dialog;
        // A retry keeps the name tried, selected: typing it again replaces it.
        if (!lastName.isEmpty())
            dialog.setUsername(lastName);
        if (dialog.exec() != QDialog::Accepted)
            return SignIn::Cancelled;
        if (UserManager::instance()->login(dialog.getUsername(), dialog.getPassword())) {
            // The forced change needs the password just typed.
            if (!UserManager::instance()->getCurrentUser().mustChangePassword)
                return SignIn::Accepted;
            ChangePasswordDialog change(ChangePasswordDialog::Forced);
            change.setKnownCurrentPassword(dialog.getPassword());
            while (change.exec() == QDialog::Accepted) {
                if (UserManager::instance()->changeOwnPassword(dialog.getPassword(), change.newPassword()))
                    return SignIn::Accepted;
                change.showError(QStringLiteral("Failed to update the password. Please try again."));
            }
            UserManager::instance()->logout();
            return SignIn::Cancelled;
        }
        lastName = dialog.getUsername();
        if (remaining == 0) {
            QMessageBox::critical(nullptr, QStringLiteral("Login Failed"),
                                  QStringLiteral("Maximum login attempts exceeded.\nApplication will now close."));
            return SignIn::Exhausted;
        }
        QMessageBox::warning(nullptr, QStringLiteral("Login Failed"),
                             QStringLiteral("Invalid username or password.\nRemaining attempts: %1").arg(remaining));
        --remaining;
    }
}

} // namespace

namespace Startup {

std::optional<QString> optionValue(const QStringList& arguments, const QString& option)
{
    const qsizetype at = arguments.indexOf(option);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

QString displayLanguage(const QStringList& arguments)
{
    return optionValue(arguments, QStringLiteral("--ui-lang")).value_or(UiLanguage::load());
}

bool installTranslation(QApplication& app, QTranslator& translator, const QString& language)
{
    // Only an exact carried code names a file: anything else (another
    // code, a path, a locale the loader would shorten to a carried one)
    // runs untranslated.
    if (language == QLatin1String("en") || !UiLanguage::isCarried(language))
        return false;
    if (!translator.load(UiLanguage::translationResource(language)))
        return false;
    return app.installTranslator(&translator);
}

void prepareLook(QApplication& app)
{
    app.setWindowIcon(QIcon(QStringLiteral(":/app.png")));
    registerAppFonts();
    applyAppTheme(ThemeManager::instance()->theme());
}

void uploadBackupOffSite(const QString& path)
{
    if (!SettingsManager(QSqlDatabase::database()).settings().cloudBackupEnabled)
        return;
    // Runs on in the background while the sign-in window is up.
    auto* client = new CloudBackupClient(qApp);
    QObject::connect(client, &CloudBackupClient::uploadFinished, qApp, [](bool ok, const QString& error) {
        if (!ok)
            qDebug() << "Cloud backup skipped/failed:" << error;
    });
    client->uploadNow(path);
}

bool openDatabase(Database& database, RecoveryCodeStore& recovery)
{
    recovery.ensureRecoveryCode();
    showNewRecoveryCode(recovery);

    if (!database.initialize(true)) {
        QMessageBox::critical(nullptr, QStringLiteral("Database Error"),
                              QStringLiteral("Failed to initialize database: %1").arg(database.getLastError()));
        return false;
    }

    QString newBackup;
    if (!database.backupIfDue(kBackupsKept, &newBackup))
        qDebug() << "[Startup] Daily backup skipped:" << database.getLastError();
    else if (!newBackup.isEmpty())
        uploadBackupOffSite(newBackup);
    return true;
}

int runLoginLoop(Database& database)
{
    for (;;) {
        switch (runSignInCycle()) {
        case SignIn::Cancelled:
            return 0;
        case SignIn::Exhausted:
            return 1;
        case SignIn::Accepted:
            break;
        }

        bool logoutRequested = false;
        auto window = std::make_unique<MainWindow>(database);
        if (!window->isReady()) {
            UserManager::instance()->logout();
            return 1;
        }
        QObject::connect(window.get(), &MainWindow::logoutRequested, window.get(),
                         [&logoutRequested] { logoutRequested = true; });
        window->show();
        const int code = QApplication::exec();
        window.reset();

        if (!logoutRequested) {
            UserManager::instance()->logout();
            return code;
        }
    }
}

int run(QApplication& app, const QStringList& arguments)
{
    QTranslator translator;
    installTranslation(app, translator, displayLanguage(arguments));
    prepareLook(app);

    Database database;
    if (!openDatabase(database, *RecoveryCodeStore::instance()))
        return 1;
    return runLoginLoop(database);
}

} // namespace Startup
