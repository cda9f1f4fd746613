#include "data/diskroom.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QStorageInfo>

namespace DiskRoom {

bool isFull(const QString& path)
{
    const QStorageInfo volume(QFileInfo(path).absolutePath());
    return volume.isValid() && volume.bytesAvailable() < 1024 * 1024;
}

bool flushed(QFileDevice& file)
{
    return file.flush() && file.error() == QFileDevice::NoError;
}

QString writeFailure(const QString& path, const QString& otherwise)
{
    const QString reason = isFull(path) ? QStringLiteral("No space left on device") : otherwise;
    return QStringLiteral("Cannot write %1: %2").arg(path, reason);
}

} // namespace DiskRoom
