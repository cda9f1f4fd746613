#include "data/workclaim.h"

#include "data/databasepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A folder someone made where the lock file belongs.
QString folderInPlace(const QString& lockPath)
{
    return QStringLiteral("%1 is a folder where this till keeps a lock file, so its background work cannot start: "
                          "remove that folder.")
        .arg(QDir::toNativeSeparators(lockPath));
}

} // namespace

#ifndef Q_OS_WIN
namespace {

// Whether the open file `fd` is still the one at `path`: a lock file removed
// (or replaced) while held no longer keeps anyone out.
bool isFileAtPath(int fd, const QByteArray& path)
{
    struct stat opened;
    struct stat atPath;
    if (::fstat(fd, &opened) != 0 || ::lstat(path.constData(), &atPath) != 0)
        return false;
    return opened.st_dev == atPath.st_dev && opened.st_ino == atPath.st_ino;
}

// Why the lock file could not be opened, in words the shop owner can act on.
QString openFailure(const QString& lockPath, const QByteArray& path, int error)
{
    const QString shown = QDir::toNativeSeparators(lockPath);
    struct stat info;
    const bool exists = ::lstat(path.constData(), &info) == 0;
    if (error == EISDIR || (exists && S_ISDIR(info.st_mode)))
        return folderInPlace(lockPath);
    if ((error == EACCES || error == EPERM) && exists && info.st_uid != ::geteuid())
        return QStringLiteral("The lock file %1 belongs to another account (the program was once started as "
                              "another user, for instance with sudo), so this till's background work cannot start: "
                              "give the file back to this account or remove it.")
            .arg(shown);
    if (error == EACCES || error == EPERM)
        return QStringLiteral("Cannot open the lock file %1: this account may not write in its folder. Make the "
                              "folder writable for this account.")
            .arg(shown);
    return QStringLiteral("Cannot open the lock file %1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace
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
#ifndef Q_OS_WIN
    // Someone removed the lock file: another copy may have made a new one
    // and holds that, so this claim is taken again before it counts.
    if (m_held && m_fd >= 0 && !isFileAtPath(m_fd, QFile::encodeName(m_lockPath)))
        release();
#endif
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
        m_lastError = QFileInfo(m_lockPath).isDir()
                          ? folderInPlace(m_lockPath)
                          : QStringLiteral("Cannot open the lock file %1").arg(QDir::toNativeSeparators(m_lockPath));
        return Outcome::Failed;
    }
    m_handle = handle;
#else
    // Owner-only like the database beside it. The file stays in place: only
    // the lock on it counts, so removing it would only race a new holder.
    const QByteArray path = QFile::encodeName(m_lockPath);
    // A few rounds: a file removed between its open and its lock is
    // opened again at its path.
    int fd = -1;
    for (int round = 0; round < 5 && fd < 0; ++round) {
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // The lock needs no write access: a lock file the user made read-only
        // (or one in a read-only folder) still serves, left as it is.
        const int openError = errno;
        if (fd < 0 && (openError == EACCES || openError == EROFS))
            fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            m_lastError = openFailure(m_lockPath, path, openError);
            return Outcome::Failed;
        }
        // flock belongs to this open file: another open of the same file, in
        // this process or another, is refused until this one closes.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Outcome::HeldElsewhere;
            m_lastError = QStringLiteral("Cannot lock %1: %2")
                              .arg(QDir::toNativeSeparators(m_lockPath), QString::fromLocal8Bit(std::strerror(error)));
            return Outcome::Failed;
        }
        if (!isFileAtPath(fd, path)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        m_lastError = QStringLiteral("Cannot keep the lock file %1 in place: something removes it as soon as it is "
                                     "made.")
                          .arg(QDir::toNativeSeparators(m_lockPath));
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

QString WorkClaim::reasonInSentence(QString reason)
{
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return reason;
}
