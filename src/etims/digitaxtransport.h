#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QNetworkReply;
class QNetworkRequest;

// How the filing code talks to the DigiTax REST API: one POST and one GET,
// each answered exactly once with the HTTP status (0: no reply) and body.
class IDigitaxTransport
{
public:
    struct Reply
    {
        int status = 0;
        QByteArray body;
        // The request went out and was given up at its overall deadline:
        // DigiTax may have acted on it without its answer reaching us.
        bool deadlinePassed = false;
        // The whole request body left this till (false when no connection
        // was made): with no status, DigiTax may still have acted on it.
        bool requestSent = false;
    };
    using Done = std::function<void(const Reply&)>;

    virtual ~IDigitaxTransport() = default;
    virtual void post(const QString& path, const QByteArray& body, Done done) = 0;
    virtual void get(const QString& path, Done done) = 0;
};

// The DigiTax transport over HTTPS. The root must be an https address (http
// only on a loopback host, for local test servers); certificate errors are
// never ignored and the key header never follows a redirect to another
// origin. A request is abandoned after 20 s without data moving, and in any
// case once its overall deadline (60 s) has passed.
class DigitaxHttpTransport : public QObject, public IDigitaxTransport
{
    Q_OBJECT

public:
    static const QString kDefaultBaseUrl;
    static constexpr int kTimeLimitMs = 20000;

    explicit DigitaxHttpTransport(QObject* parent = nullptr);

    void setBaseUrl(const QString& url) { m_baseUrl = url; }
    void setApiKey(const QString& key) { m_apiKey = key; }
    // The overall deadline of later requests.
    void setDeadline(int milliseconds) { m_deadlineMs = milliseconds; }
    // The idle limit of later requests (20 s), settable for tests.
    void setTimeLimit(int milliseconds) { m_timeLimitMs = milliseconds; }

    void post(const QString& path, const QByteArray& body, Done done) override;
    void get(const QString& path, Done done) override;

    // The address of a request: the root without trailing slashes, then the
    // path. Invalid when the root is not an allowed address.
    static QUrl urlFor(const QString& baseUrl, const QString& path);
    static bool isAllowedRoot(const QUrl& root);

private:
    void send(const QString& path, const QByteArray* body, Done done);
    QNetworkRequest makeRequest(const QUrl& url) const;
    void watch(QNetworkReply* reply, Done done, std::shared_ptr<bool> sent);

    QNetworkAccessManager m_network;
    QString m_baseUrl = kDefaultBaseUrl;
    QString m_apiKey;
    int m_deadlineMs;
    int m_timeLimitMs = kTimeLimitMs;
};
