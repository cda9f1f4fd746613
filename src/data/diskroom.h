#pragma once

#include <QString>

namespace DiskRoom {

// True when the volume holding `path` has under 1 MB left: a write that
// failed there ran out of room, whatever reason the writer gave (a write
// the disk cut short part way can come back as "Unknown error").
bool isFull(const QString& path);

} // namespace DiskRoom
