#pragma once

#include <QString>

class QFileDevice;

namespace DiskRoom {

// True when the volume holding `path` has under 1 MB left: a write that
// failed there ran out of room, whatever reason the writer gave (a write
// the disk cut short part way can come back as "Unknown error").
bool isFull(const QString& path);

// Whether all written to `file` reached it: QSaveFile::commit() can succeed
// after a buffered write failed, so the flush and the file's error are
// checked before it.
bool flushed(QFileDevice& file);

// "Cannot write <path>: <reason>", the reason being the full disk when the
// volume is full, else `otherwise`.
QString writeFailure(const QString& path, const QString& otherwise);

} // namespace DiskRoom
