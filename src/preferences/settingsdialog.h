#pragma once

#include "app/dialogkit.h"
#include "preferences/preferencesform.h"

#include <QSet>
#include <utility>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class SecretField;
class SettingsManager;
class StatutoryRatesForm;

// "Preferences": every setting of the shop and of this till, one page per
// subject, with a search, change marks and a prompt for unsaved changes.
// The values move through PreferencesForm; the window only shows them.
class SettingsDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(SettingsManager* manager, QWidget* parent = nullptr);

    void showPage(const QString& key);
    QString pageName(int row) const;
    QListWidget* pages() const { return pageList; }
    QLineEdit* search() const { return searchEdit; }

    // The form as the fields show it now.
    PreferencesForm form() const;
    PrinterConfig printerConfigFromUi() const;
    // True once Reset Defaults stored the defaults, whether or not the
    // window is then saved: the stores changed under the running services.
    bool wasReset() const { return resetDone; }

signals:
    void openRequested(QString what);

public slots:
    void save();
    void resetToDefaults();
    void onTaxEnabledChanged(bool checked);
    void filterPages(const QString& text);
    void reject() override;

protected:
    // Enter in the search box searches; it never reaches the window's
    // default button (which would save and close).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupUi();
    void loadCurrentValues();
    // The printer group shows the till's stored printer; a reset keeps it.
    void fillPrinter();
    void watchChanges();
    void markDirty(int row);
    void addPage(const QString& name, QWidget* page);
    QWidget* buildBusinessTab();
    QWidget* buildTaxTab();
    QWidget* buildStatutoryTab();
    QWidget* buildReceiptTab();
    QWidget* buildMessagingTab();
    QWidget* buildLoyaltyTab();
    QWidget* buildSecurityTab();
    QWidget* buildLauncherPage(const QString& text, const QList<std::pair<QString, QString>>& buttons);
    QWidget* buildAppearancePage();
    QWidget* buildEtimsTab();
    void refreshEtimsStatus();
    void testEtimsConnection();
    void refreshCountry();
    void applyCountryDefaults();
    void updatePrinterEnabling();
    void printTestPage();
    void testWhatsAppConnection();
    void showForm(const PreferencesForm& form);
    // Links in the help texts in a colour readable on the current theme.
    void colourLinks();

    QSet<int> dirtyPages;
    bool resetDone = false;
    QListWidget* pageList = nullptr;
    QStackedWidget* pageStack = nullptr;
    QLineEdit* searchEdit = nullptr;
    SettingsManager* manager = nullptr;

    // Business
    QLineEdit* businessName = nullptr;
    QLineEdit* address = nullptr;
    QLineEdit* phone = nullptr;
    QLineEdit* email = nullptr;
    QLineEdit* website = nullptr;
    QLineEdit* taxId = nullptr;
    QLineEdit* currencySymbol = nullptr;
    QLineEdit* currencyCode = nullptr;
    QComboBox* currencyDecimals = nullptr;
    QComboBox* numberFormat = nullptr;
    QCheckBox* symbolAfter = nullptr;
    QComboBox* country = nullptr;
    QPushButton* applyCountryButton = nullptr;
    QLabel* countryInfo = nullptr;
    QComboBox* language = nullptr;
    QCheckBox* cloudBackup = nullptr;
    // Tax
    QCheckBox* taxEnabled = nullptr;
    QLineEdit* taxLabel = nullptr;
    QDoubleSpinBox* taxRate = nullptr;
    QCheckBox* taxInclusive = nullptr;
    // Statutory payroll rates
    StatutoryRatesForm* statutoryForm = nullptr;
    // Receipt
    QCheckBox* printReceipt = nullptr;
    QPlainTextEdit* receiptFooter = nullptr;
    QComboBox* printerMode = nullptr;
    QComboBox* printerLink = nullptr;
    QComboBox* printerName = nullptr;
    QComboBox* comPort = nullptr;
    QSpinBox* baud = nullptr;
    QLineEdit* printerHost = nullptr;
    QSpinBox* printerPort = nullptr;
    QComboBox* paperWidth = nullptr;
    QCheckBox* alsoPdf = nullptr;
    QCheckBox* cutPaper = nullptr;
    QCheckBox* openDrawer = nullptr;
    QLineEdit* smtpHost = nullptr;
    QSpinBox* smtpPort = nullptr;
    QComboBox* smtpSecurity = nullptr;
    QLineEdit* smtpUsername = nullptr;
    SecretField* smtpPassword = nullptr;
    QLineEdit* smtpFrom = nullptr;
    // Messaging
    QLineEdit* twilioSid = nullptr;
    SecretField* twilioToken = nullptr;
    QLineEdit* twilioNumber = nullptr;
    SecretField* africasTalkingKey = nullptr;
    QLineEdit* africasTalkingUsername = nullptr;
    QLineEdit* africasTalkingSenderId = nullptr;
    // Loyalty and security
    QDoubleSpinBox* spendPerPoint = nullptr;
    QSpinBox* centsPerPoint = nullptr;
    QCheckBox* requirePin = nullptr;
    QLineEdit* newPin = nullptr;
    QLineEdit* confirmPin = nullptr;
    // KRA eTIMS (built only for a Kenyan shop with a filing service)
    QCheckBox* etimsEnabled = nullptr;
    SecretField* etimsKey = nullptr;
    QLineEdit* etimsBusinessId = nullptr;
    QLineEdit* etimsPrefix = nullptr;
    QLineEdit* etimsDefaultCode = nullptr;
    QPushButton* etimsTestButton = nullptr;
    QLabel* etimsStatus = nullptr;
    // Appearance
    QComboBox* theme = nullptr;
};
