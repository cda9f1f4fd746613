#pragma once

#include <QFile>
#include <QString>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

// A folder where writing runs out of room: a small file system of its own
// filled to the last byte (as root), or, where no mount is allowed, this
// process's file size limit, which fails a write past it the same way.
class FullDisk
{
public:
    explicit FullDisk(const QString& folder) : m_folder(folder) {}
    ~FullDisk()
    {
        if (m_limited) {
            ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
            std::signal(SIGXFSZ, SIG_DFL);
        }
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }

    bool mount()
    {
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", 0, "size=64k") == 0;
        return m_mounted;
    }

    // Takes the room left (a mounted file system) or caps the size of any
    // file written from now on.
    bool fill()
    {
        if (m_mounted) {
            QFile filler(m_folder + QStringLiteral("/filler"));
            if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                return false;
            const QByteArray block(512, 'x');
            while (filler.write(block) == block.size()) {
            }
            while (filler.write("x", 1) == 1) {
            }
            return true;
        }
        std::signal(SIGXFSZ, SIG_IGN);
        if (::getrlimit(RLIMIT_FSIZE, &m_oldLimit) != 0)
            return false;
        struct rlimit small = m_oldLimit;
        small.rlim_cur = 2048;
        m_limited = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
        return m_limited;
    }

private:
    QString m_folder;
    bool m_mounted = false;
    bool m_limited = false;
    struct rlimit m_oldLimit = {};
};
