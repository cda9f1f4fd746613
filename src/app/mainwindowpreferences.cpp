// Preferences, about, backup, receipt reprint and e-mail, setup wizard and
// help actions of the till window.

#include "app/mainwindow.h"

#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "app/helpdialog.h"
#include "app/permissiongate.h"
#include "app/plainmessage.h"
#include "buildinfo.h"
#include "data/database.h"
#include "messaging/providersetup.h"
#include "network/mobilescannerdialog.h"
#include "output/receiptmail.h"
#include "output/receiptprinter.h"
#include "output/smtpclient.h"
#include "preferences/onboardingwizard.h"
#include "preferences/settingsdialog.h"

#include <QFutureWatcher>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QtConcurrent>

namespace {

// Runs the preferences, backup, setup and receipt actions of the till. The preference slots pass a
// page and a log text to openPreferences(), which applies the stored settings to receipts and
// messaging once the dialog is accepted. Backup and e-mail stop at the first failed step, and
// where an action is logged, the entry is written only after it succeeded. Mail goes out on a
// worker thread, and MailResult carries the outcome back to the window's thread.
struct MailResult
{
    bool sent = false;
    QString error;
};

} // namespace

// An empty page leaves the dialog on the page it opens with. The log text is used only when the
// dialog is accepted.
void MainWindow::openPreferences(const QString& page, const QString& logDetails)
{
    if (!checkPermission(this, Permission::AccessSettings, QStringLiteral("access settings")))
        return;
    SettingsDialog dialog(settingsManager, this);
    if (!page.isEmpty())
        dialog.showPage(page);
    // The tools the preferences only point to open over them and save
    // their own settings.
    connect(&dialog, &SettingsDialog::openRequested, this, [this, &dialog](const QString& what) {
        // Capturing the dialog by reference works because exec() below blocks while it is open,
        // and its connections end with it. A name outside these five does nothing, and each tool
        // called here checks the settings permission again itself.
        if (what == QLatin1String("mpesa"))
            onMpesaSetup();
        else if (what == QLatin1String("schedules"))
            onManageSchedules();
        else if (what == QLatin1String("terminal"))
            onShowTerminalMode();
        else if (what == QLatin1String("wizard"))
            onRunSetupWizard();
        else if (what == QLatin1String("scanner"))
            openMobileScannerOver(&dialog);
    });
    if (dialog.exec() != QDialog::Accepted) {
        // A reset stored the defaults and removed the messaging keys even
        // when the window is then discarded: the senders follow the store.
        if (dialog.wasReset()) {
            applyReceiptSettings(settingsManager->settings());
            reloadMessagingProviders(scheduleManager, this, settingsManager->settings().country);
        }
        return;
    }
    // Read after the dialog has closed, so one copy of the stored values serves both the receipts
    // and the messaging providers.
    const BusinessSettings settings = settingsManager->settings();
    applyReceiptSettings(settings);
    reloadMessagingProviders(scheduleManager, this, settings.country);
    showStatus(tr("Settings saved."));
    UserManager::instance()->logUserAction(QStringLiteral("Updated Settings"), logDetails);
}

// The preferences dialog is the parent of both the permission check and the scanner, so whatever
// they show sits over it and not behind it.
void MainWindow::openMobileScannerOver(QWidget* preferences)
{
    if (!checkPermission(preferences, Permission::AccessSettings, QStringLiteral("access settings")))
        return;
    // A scanner window opened from the till would sit blocked under the
    // modal preferences; it gives way to one over them.
    if (mobileScannerWindow)
        mobileScannerWindow->close();
    MobileScannerDialog scanner(apiServer, preferences);
    scanner.exec();
}

void MainWindow::onPreferences()
{
    openPreferences(QString(), QStringLiteral("Settings changed"));
}

// The page name is a fixed key for showPage(), so it is not translated.
void MainWindow::onCompanySettings()
{
    openPreferences(QStringLiteral("Business"), QStringLiteral("Company settings changed"));
}

void MainWindow::onReceiptSettings()
{
    openPreferences(QStringLiteral("Receipt"), QStringLiteral("Receipt settings changed"));
}

void MainWindow::onAbout()
{
    QMessageBox::about(this, tr("About QuorvanePOS"),
                       QStringLiteral("QuorvanePOS %1\n\nPoint of sale, stock and back-office for shops.\n\n"
                                      "Help > User Manual (F1) explains selling, shifts, stock, reports and the back office.\n\n"
                                      "This application uses Qt %2, licensed under the GNU LGPL v3.\n"
                                      "Qt is a trademark of The Qt Company.")
                           .arg(QLatin1String(quorvaneBuildText()), QLatin1String(qVersion())));
}

void MainWindow::onBackupNow()
{
    if (!checkPermission(this, Permission::BackupRestore, QStringLiteral("back up the database")))
        return;
    const QString folder = database.backupDirectory();
    QString path;
    // The path is filled in by the backup itself and then used for the rotation, the log and the
    // message.
    if (!database.backupTo(folder, &path)) {
        plainMessage(this, QMessageBox::Warning, tr("Backup Failed"), database.getLastError());
        return;
    }
    // Old backups are rotated only once the new one exists, so a failed backup never costs an
    // older one. The new file's path goes along with the call.
    database.rotateBackups(folder, 10, path);
    showStatus(tr("Backup created."));
    UserManager::instance()->logUserAction(QStringLiteral("Backup"), QStringLiteral("Created manual backup: ") + path);
    plainMessage(this, QMessageBox::Information, tr("Backup Complete"), tr("Database backed up to:\n%1").arg(path));
}

void MainWindow::onRunSetupWizard()
{
    if (!checkPermission(this, Permission::AccessSettings, QStringLiteral("access settings")))
        return;
    OnboardingWizard wizard(settingsManager, this);
    wizard.exec();
}

void MainWindow::onReprintReceipt()
{
    if (!receiptPrinter->reprintLastReceipt()) {
        plainMessage(this, QMessageBox::Warning, tr("Reprint Failed"), receiptPrinter->getLastError());
        return;
    }
    showStatus(tr("Receipt reprinted successfully"));
    UserManager::instance()->logUserAction(QStringLiteral("Reprint Receipt"), QStringLiteral("Reprinted last receipt"));
}

void MainWindow::onEmailReceipt()
{
    const Receipt receipt = receiptPrinter->getLastReceipt();
    // A sale number of 0 marks an empty receipt, so there is nothing to send.
    if (receipt.saleId == 0) {
        QMessageBox::information(this, tr("No Receipt"), tr("There is no recent receipt to email."));
        return;
    }
    const BusinessSettings settings = settingsManager->settings();
    bool ok = false;
    // The business's own address is offered as the starting text. Trimming makes an entry of
    // spaces only count as empty, which ends quietly like Cancel.
    const QString recipient = QInputDialog::getText(this, tr("Email Receipt"),
                                                    tr("Send receipt #%1 to:").arg(receipt.saleId), QLineEdit::Normal,
                                                    settings.email, &ok)
                                  .trimmed();
    if (!ok || recipient.isEmpty())
        return;
    if (!ReceiptMail::looksLikeAddress(recipient)) {
        QMessageBox::warning(this, tr("Invalid Email"), tr("Please enter a valid email address."));
        return;
    }
    // A copy, so the worker thread sends with the settings as they were at this moment.
    const SmtpConfig config = receiptPrinter->smtpConfig;
    if (!ReceiptMail::isSetUp(config)) {
        QMessageBox::warning(this, tr("Email Not Set Up"),
                             tr("Add your mail server under Settings > Preferences > Receipt before emailing receipts."));
        return;
    }
    const QString subject = ReceiptMail::subject(receipt.saleId, settings.businessName);
    // Rendered before the worker starts, which then needs neither the printer nor the window, only
    // its captured copies.
    const QString body = receiptPrinter->generateReceiptHTML(receipt);
    showStatus(QStringLiteral("Sending receipt to %1…").arg(recipient));

    // Kept by number, so the log still names this receipt if another sale is rung up while the
    // mail is on its way.
    const int saleId = receipt.saleId;
    auto* watcher = new QFutureWatcher<MailResult>(this);
    // Connected before setFuture(), so even a send that ends at once is reported. With the window
    // as context the handler runs on its thread, where message boxes are allowed, and not at all
    // once the window is gone.
    connect(watcher, &QFutureWatcher<MailResult>::finished, this, [this, watcher, recipient, saleId] {
        const MailResult result = watcher->result();
        // The watcher is still emitting finished here, so it is deleted later and not on the spot.
        watcher->deleteLater();
        if (result.sent) {
            showStatus(QStringLiteral("Receipt emailed to %1").arg(recipient));
            UserManager::instance()->logUserAction(QStringLiteral("Email Receipt"),
                                                   QStringLiteral("Emailed receipt #%1 to %2").arg(QString::number(saleId), recipient));
            plainMessage(this, QMessageBox::Information, tr("Receipt Sent"),
                         QStringLiteral("The receipt was emailed to %1.").arg(recipient));
            return;
        }
        showStatus(tr("Email failed"));
        plainMessage(this, QMessageBox::Warning, tr("Email Failed"), tr("Failed to email receipt: ") + result.error);
    });
    // Runs on a pool thread so that a slow mail server doesn't freeze the till. It must not touch
    // widgets: the client is created and used here, and failure text travels back in the result.
    watcher->setFuture(QtConcurrent::run([config, recipient, subject, body] {
        MailResult result;
        SmtpClient client(config);
        result.sent = client.send(recipient, subject, body, &result.error);
        return result;
    }));
}

void MainWindow::onShowHelp()
{
    HelpDialog::showHelp(this);
}
