#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

// A cupsd of the test's own: its configuration, spool and logs live in a
// private folder, it listens on 127.0.0.1 only, and it knows one raw queue
// whose device is a socket:// address given by the test. No system service
// is touched; libcups is pointed at it through CUPS_SERVER.
class PrivateCupsd
{
public:
    static bool available()
    {
        return QFile::exists(QStringLiteral("/usr/sbin/cupsd"));
    }

    // The folder lies outside the test's private home because the backend
    // runs as cupsd's unprivileged user and must reach the spool files.
    bool start(const QString& queue, quint16 devicePort, QString* why)
    {
        if (!dir_.isValid()) {
            *why = QStringLiteral("no temporary folder");
            return false;
        }
        const QString folder = dir_.path();
        folder_ = folder;
        QFile::setPermissions(folder, QFile::Permissions(0x7755));
        port_ = freePort();
        for (const char* sub : {"spool", "tmp", "cache", "state", "log", "ppd"}) {
            QDir().mkpath(folder + QLatin1Char('/') + QLatin1String(sub));
            QFile::setPermissions(folder + QLatin1Char('/') + QLatin1String(sub), QFile::Permissions(0x7755));
        }
        QFile::setPermissions(folder + QStringLiteral("/spool"), QFile::Permissions(0x7777));
        QFile::setPermissions(folder + QStringLiteral("/tmp"), QFile::Permissions(0x7777));

        write(QStringLiteral("cupsd.conf"), QStringLiteral(
            "Listen 127.0.0.1:%1\n"
            "ServerName 127.0.0.1\n"
            "LogLevel debug\n"
            "Browsing No\n"
            "DefaultAuthType None\n"
            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n").arg(port_));
        write(QStringLiteral("cups-files.conf"), QStringLiteral(
            "ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\n"
            "StateDir %1/state\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
            "PageLog %1/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
            "FileDevice No\nSystemGroup root\n").arg(folder));
        write(QStringLiteral("printers.conf"), QStringLiteral(
            "<Printer %1>\nInfo %1\nDeviceURI socket://127.0.0.1:%2\nState Idle\n"
            "Accepting Yes\nShared No\n</Printer>\n").arg(queue).arg(devicePort));

        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("/usr/sbin/cupsd"),
                       {QStringLiteral("-f"), QStringLiteral("-c"), folder + QStringLiteral("/cupsd.conf"),
                        QStringLiteral("-s"), folder + QStringLiteral("/cups-files.conf")});
        if (!process_.waitForStarted(5000)) {
            *why = process_.errorString();
            return false;
        }
        for (int i = 0; i < 100; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), port_);
            if (probe.waitForConnected(200)) {
                qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(port_).toUtf8());
                return true;
            }
            if (process_.state() != QProcess::Running)
                break;
            QThread::msleep(50);
        }
        *why = QString::fromLocal8Bit(process_.readAll()) + errorLog();
        return false;
    }

    QString errorLog() const
    {
        QFile log(folder_ + QStringLiteral("/log/error_log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
    }

    // The log lines about print jobs, for failure messages.
    QString jobLog() const
    {
        QStringList lines = errorLog().split(QLatin1Char('\n'));
        lines.removeIf([](const QString& l) { return !l.contains(QLatin1String("[Job ")) || l.contains(QLatin1String("envp[")) || l.contains(QLatin1String("argv[")); });
        return lines.join(QLatin1Char('\n'));
    }

    ~PrivateCupsd()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000))
                process_.kill();
            process_.waitForFinished(2000);
        }
    }

private:
    void write(const QString& name, const QString& text)
    {
        QFile f(folder_ + QLatin1Char('/') + name);
        if (f.open(QIODevice::WriteOnly))
            f.write(text.toUtf8());
    }

    static quint16 freePort();

    QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/quorvane-cupsd-XXXXXX")};
    QString folder_;
    quint16 port_ = 0;
    QProcess process_;
};

#include "bytesink.h"
inline quint16 PrivateCupsd::freePort()
{
    return ByteSink::closedPort();
}
