#pragma once

#include "support/testenv.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

// A small tmpfs of its own, mounted for one test and filled to the last few
// bytes on request, so a write onto it runs out of space part way. Mounting
// needs root; a test skips when it cannot mount (ok() is false).
class SmallDisk
{
public:
    // Mounted on a new folder, or on `folder` (made when missing).
    explicit SmallDisk(int kilobytes = 1024, const QString& folder = QString())
    {
        path_ = folder.isEmpty() ? TestEnv::newFolder(QStringLiteral("smalldisk")) : folder;
        QDir().mkpath(path_);
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        mounted_ = ::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", 0, options.constData()) == 0;
    }

    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }

    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const { return mounted_; }
    QString path() const { return path_; }
    QString file(const QString& name) const { return path_ + QLatin1Char('/') + name; }

    // Fills the disk, then frees `leftBytes` of it again (whole pages), so
    // the next write stops after about that many bytes.
    bool fill(qint64 leftBytes = 0)
    {
        const QByteArray filler = QFile::encodeName(file(QStringLiteral(".filler")));
        FILE* out = ::fopen(filler.constData(), "wb");
        if (!out)
            return false;
        const QByteArray block(4096, 'x');
        qint64 written = 0;
        while (::fwrite(block.constData(), 1, size_t(block.size()), out) == size_t(block.size()))
            written += block.size();
        ::fclose(out);
        QFile f(QFile::decodeName(filler));
        written = f.size();
        return ::truncate(filler.constData(), qMax<qint64>(0, written - leftBytes)) == 0;
    }

    // Frees the whole disk again.
    void empty() { QFile::remove(file(QStringLiteral(".filler"))); }

private:
    QString path_;
    bool mounted_ = false;
};

// Where no file system can be mounted: this process's file size limit, held
// while alive, fails any write past `bytes` the way a full disk does.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes = 2048)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        if (::getrlimit(RLIMIT_FSIZE, &oldLimit_) != 0)
            return;
        struct rlimit small = oldLimit_;
        small.rlim_cur = bytes;
        limited_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }

    ~FileSizeLimit()
    {
        if (limited_)
            ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
        std::signal(SIGXFSZ, SIG_DFL);
    }

    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool ok() const { return limited_; }

private:
    struct rlimit oldLimit_ = {};
    bool limited_ = false;
};
