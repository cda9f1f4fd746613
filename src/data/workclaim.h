#pragma once

#include <QString>

// Background work that every program copy on one database file shares (the
// day's backup, the hub sync, a scheduled report, the filing sender) is done
// by the copy that holds its claim. The claim is a lock the operating system
// keeps on a small file beside the database ("<database>-<job>.lock"): it
// ends when its holder releases it or ends in any way, a killed one
// included, so no claim outlives the copy that took it. Two claims on one
// job exclude each other also within one process.
class WorkClaim
{
public:
    enum class Outcome { Taken, HeldElsewhere, Failed };

    WorkClaim(const QString& databasePath, const QString& job);
    ~WorkClaim();
    WorkClaim(const WorkClaim&) = delete;
    WorkClaim& operator=(const WorkClaim&) = delete;

    // Takes the claim without waiting; Taken also when this object holds it
    // already and its lock file is still the one at its path (one removed
    // meanwhile is taken again, HeldElsewhere when another copy made and
    // locked a new one). Failed (the reason in lastError()) when the lock file cannot
    // be made; its text names the lock file and what the owner can do.
    Outcome take();
    bool isHeld() const;
    void release();

    QString lockPath() const { return m_lockPath; }
    QString lastError() const { return m_lastError; }

    // The lock file of a job on a database file.
    static QString lockPathFor(const QString& databasePath, const QString& job);
    // A lastError() text without its closing full stops, to go inside a
    // sentence that says what waits on the claim.
    static QString reasonInSentence(QString reason);

private:
    QString m_lockPath;
    QString m_lastError;
    bool m_inMemory = false; // a database with no file has no other copy
    bool m_held = false;
#ifdef Q_OS_WIN
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};
