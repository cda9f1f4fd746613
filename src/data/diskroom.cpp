#include "data/diskroom.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace DiskRoom {

bool isFull(const QString& path)
{
    const QStorageInfo volume(QFileInfo(path).absolutePath());
    return volume.isValid() && volume.bytesAvailable() < 1024 * 1024;
}

} // namespace DiskRoom
