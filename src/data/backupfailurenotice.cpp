/*
 * Holds the latest failure reason, stored before the signal so a directly connected slot can
 * already take it.
 */
#include "data/backupfailurenotice.h"

BackupFailureNotice* BackupFailureNotice::instance()
{
    static BackupFailureNotice notice;
    return &notice;
}

void BackupFailureNotice::report(const QString& reason)
{
    m_pending = reason;
    emit failed();
}

QString BackupFailureNotice::takePending()
{
    QString reason;
    reason.swap(m_pending);
    return reason;
}
