#include "data/workclaim.h"

#include "data/databasepath.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

WorkClaim::WorkClaim(const QString& databasePath, const QString& job)
    : m_lockPath(lockPathFor(databasePath, job))
    , m_inMemory(!isFileDatabase(databasePath))
{
}

WorkClaim::~WorkClaim()
{
    release();
}

QString WorkClaim::lockPathFor(const QString& databasePath, const QString& job)
{
    return databasePath + u'-' + job + QStringLiteral(".lock");
}

bool WorkClaim::isHeld() const
{
    return m_held;
}

WorkClaim::Outcome WorkClaim::take()
{
    if (m_held)
        return Outcome::Taken;
    if (m_inMemory) {
        m_held = true;
        return Outcome::Taken;
    }
#ifdef Q_OS_WIN
    // Opened without sharing: a second open fails while this handle lives,
    // and the system closes it when the process ends.
    HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(m_lockPath.utf16()), GENERIC_READ | GENERIC_WRITE,
                                0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_SHARING_VIOLATION)
            return Outcome::HeldElsewhere;
        m_lastError = QStringLiteral("Cannot open the lock file %1").arg(m_lockPath);
        return Outcome::Failed;
    }
    m_handle = handle;
#else
    // Owner-only like the database beside it. The file stays in place: only
    // the lock on it counts, so removing it would only race a new holder.
    const QByteArray path = QFile::encodeName(m_lockPath);
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The lock needs no write access: a lock file the user made read-only
    // (or one in a read-only folder) still serves, left as it is.
    const int openError = errno;
    if (fd < 0 && (openError == EACCES || openError == EROFS))
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        m_lastError = QStringLiteral("Cannot open the lock file %1: %2")
                          .arg(m_lockPath, QString::fromLocal8Bit(std::strerror(openError)));
        return Outcome::Failed;
    }
    // flock belongs to this open file: another open of the same file, in
    // this process or another, is refused until this one closes.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Outcome::HeldElsewhere;
        m_lastError = QStringLiteral("Cannot lock %1: %2").arg(m_lockPath, QString::fromLocal8Bit(std::strerror(error)));
        return Outcome::Failed;
    }
    m_fd = fd;
#endif
    m_held = true;
    return Outcome::Taken;
}

void WorkClaim::release()
{
    if (!m_held)
        return;
    m_held = false;
#ifdef Q_OS_WIN
    if (m_handle)
        CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
#else
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
#endif
}
