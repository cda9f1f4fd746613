#pragma once

#include "app/dialogkit.h"

class MpesaClient;
class QComboBox;
class QFormLayout;
class QJsonObject;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;

// Gives the vendor service the shop's own Daraja app or Paystack account
// for M-Pesa prompts. The details are kept at the service, never on the
// till; the window reads back what is set up (without secrets), replaces
// or removes it, and sends a real test prompt.
class MpesaSetupDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit MpesaSetupDialog(QWidget* parent = nullptr);

    QLabel* statusLabel() const { return m_status; }

public slots:
    void onSave();
    void onRemove();
    void onTest();
    void onTypeChanged();
    void onProviderChanged();

private:
    void setStatus(const QString& text, const QString& kind);
    QNetworkReply* configRequest(const QByteArray& method, const QByteArray& body);
    void loadCurrent();
    void setBusy(bool busy);
    bool isPaystack() const;
    // The reply's JSON object; `reached` false when the service never answered.
    static QJsonObject readReply(QNetworkReply* reply, bool* reached);
    void showFailure(const QJsonObject& reply, bool reached);

    QNetworkAccessManager* m_network = nullptr;
    MpesaClient* m_testClient = nullptr;
    QComboBox* m_provider = nullptr;
    QLineEdit* m_secretKey = nullptr;
    QLineEdit* m_fallbackEmail = nullptr;
    QFormLayout* m_form = nullptr;
    QComboBox* m_accountType = nullptr;
    QComboBox* m_environment = nullptr;
    QLineEdit* m_shortcode = nullptr;
    QLineEdit* m_tillNumber = nullptr;
    QLineEdit* m_consumerKey = nullptr;
    QLineEdit* m_consumerSecret = nullptr;
    QLineEdit* m_passkey = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_testButton = nullptr;
    QPushButton* m_removeButton = nullptr;
};
