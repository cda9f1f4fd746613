#pragma once

#include "support/testenv.h"

#include <QImage>
#include <QProcess>

// Reads a QR symbol from an image with zbarimg (Debian's zbar-tools), a
// decoder that knows nothing of our encoder. The exact payload bytes, or a
// marker text when nothing was found.
inline QByteArray decodeWithZbar(const QImage& image)
{
    const QString file = TestEnv::newFolder(QStringLiteral("qr")) + QStringLiteral("/symbol.png");
    if (!image.save(file))
        return "<not saved>";
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), file});
    if (!zbar.waitForFinished(30000) || zbar.exitCode() != 0)
        return "<no symbol found>";
    return zbar.readAllStandardOutput();
}
