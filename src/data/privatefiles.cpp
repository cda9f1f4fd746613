#include "data/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace PrivateFiles {

namespace {

constexpr QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kGroupAndOther = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                              | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

} // namespace

bool makeFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return true;
    return QDir().mkpath(path) && QFile::setPermissions(path, kOwnerFolder);
}

bool prepareFile(const QString& path)
{
    if (QFileInfo::exists(path)) {
        tighten(path);
        return true;
    }
#ifdef Q_OS_UNIX
    // Created with its final mode in one step: no moment where the umask's
    // mode lets another account open it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
#else
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.setPermissions(kOwnerFile);
#endif
}

void tighten(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isSymLink())
        return;
    // The owner's own bits are the owner's choice: a read-only file or folder
    // stays read-only, and so does the rest of its mode.
    // Only the mode bits count: the "User" flags tell what this process may
    // do (root may write anything) and would be written back as owner bits.
    const QFile::Permissions mode = info.permissions() & (kOwnerFolder | kGroupAndOther);
    if (!mode.testFlag(QFile::WriteOwner))
        return;
    const QFile::Permissions narrowed = mode & kOwnerFolder;
    if (narrowed != mode)
        QFile::setPermissions(path, narrowed);
}

void tightenDatabase(const QString& databasePath)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        tighten(databasePath + QLatin1String(suffix));
}

void tightenFolder(const QString& folder)
{
    tighten(folder);
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden))
        tighten(entry.absoluteFilePath());
}

} // namespace PrivateFiles
