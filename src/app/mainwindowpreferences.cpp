// Preferences, about, backup, receipt reprint and e-mail, setup wizard and
// help actions of the till window.

#include "app/mainwindow.h"

#include "app/permissiongate.h"
#include "preferences/onboardingwizard.h"

void MainWindow::openPreferences(const QString& page, const QString& logDetails)
{
    Q_UNUSED(page);
    Q_UNUSED(logDetails);
    checkPermission(this, Permission::AccessSettings, QStringLiteral("access settings"));
}

void MainWindow::onPreferences()
{
    openPreferences(QString(), QStringLiteral("Settings changed"));
}

void MainWindow::onCompanySettings()
{
    openPreferences(QStringLiteral("Business"), QStringLiteral("Company settings changed"));
}

void MainWindow::onReceiptSettings()
{
    openPreferences(QStringLiteral("Receipt"), QStringLiteral("Receipt settings changed"));
}

void MainWindow::onAbout() {}

void MainWindow::onBackupNow()
{
    checkPermission(this, Permission::BackupRestore, QStringLiteral("back up the database"));
}

void MainWindow::onRunSetupWizard()
{
    if (!checkPermission(this, Permission::AccessSettings, QStringLiteral("access settings")))
        return;
    OnboardingWizard wizard(settingsManager, this);
    wizard.exec();
}

void MainWindow::onReprintReceipt() {}

void MainWindow::onEmailReceipt() {}

void MainWindow::onShowHelp()
{
    // The manual window arrives with the help viewer; until then the entry
    // and its F1 key do nothing.
}
