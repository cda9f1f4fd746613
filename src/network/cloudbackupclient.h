#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;

// Copies one backup file to the vendor service (POST /backup/upload), so a
// copy of the shop's data exists away from the till. The file is streamed,
// not read whole; the local backup is never touched.
class CloudBackupClient : public QObject
{
    Q_OBJECT

public:
    explicit CloudBackupClient(QObject* parent = nullptr);

    // One upload; every outcome ends in exactly one uploadFinished. Failures
    // found before sending are signalled before this returns.
    void uploadNow(const QString& path);

    // The request gives up after this long without data moving.
    static constexpr int kTimeoutMs = 15000;

signals:
    void uploadFinished(bool ok, const QString& error);

private:
    QNetworkAccessManager* m_network = nullptr;
};
