#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;

// Asks the vendor service once per start which version is the latest and
// announces a newer one. Silent on every failure, and when the program runs
// as a packaged application. Nothing is downloaded or run: the notice only
// names the version, its notes and (when it is an https address on the
// vendor's own host) where to get it.
class UpdateChecker : public QObject
{
    Q_OBJECT

public:
    explicit UpdateChecker(QObject* parent = nullptr);

    void checkNow();

    // True when `candidate` is a higher dotted version than `current`; a
    // missing, empty, non-numeric or out-of-range part counts as 0.
    static bool isNewer(const QString& candidate, const QString& current);

    // The link of a notice: kept only when it is https on the vendor
    // service's own host, else empty.
    static QString safeLink(const QString& url);

    // Whether the process runs with a package identity (Windows packaged
    // install); tests may replace it.
    std::function<bool()> hasPackageIdentity;

    static constexpr const char* kCurrentVersion = "2.3.0";
    static constexpr int kTimeoutMs = 15000;

signals:
    void updateAvailable(const QString& latestVersion, const QString& url, const QString& notes);

private:
    QNetworkAccessManager* m_network = nullptr;
};
