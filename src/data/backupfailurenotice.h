#pragma once

#include <QObject>
#include <QString>

// A failure of the day's backup, kept for the till window: the backup starts
// beside the sign-in, before the window exists, and may end after the window
// is shown. The window takes the failure once, whenever it comes.
class BackupFailureNotice : public QObject
{
    Q_OBJECT

public:
    static BackupFailureNotice* instance();

    void report(const QString& reason);
    // The failure not yet shown, emptied by the call.
    QString takePending();

signals:
    void failed();

private:
    QString m_pending;
};
