#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>

#include <atomic>
#include <thread>

// A mail server stand-in on 127.0.0.1 that plays a fixed script on its own
// thread and records every byte the client sends (decrypted after TLS).
// Entry 0 of the script is the greeting; every later entry answers one
// client line (after a 354 reply: the whole message up to its end marker).
// A "|" in a reply splits it into writes 150 ms apart; the reply "<close>"
// drops the connection instead.
class ScriptedSmtpServer
{
public:
    struct Step
    {
        QByteArray reply;
        bool startTls = false; // secure the connection after this reply
    };

    struct Tls
    {
        QSslCertificate certificate;
        QSslKey key;
    };

    ScriptedSmtpServer(QList<Step> script, const Tls* tls = nullptr, bool implicitTls = false)
        : script_(std::move(script)), implicitTls_(implicitTls)
    {
        if (tls)
            tls_ = *tls;
        thread_ = std::thread([this] { run(); });
        while (!ready_)
            QThread::msleep(5);
    }

    ~ScriptedSmtpServer() { finish(); }

    quint16 port() const { return port_; }

    // Waits until the client has gone and returns what it sent.
    QByteArray transcript()
    {
        finish();
        return transcript_;
    }

    bool accepted() const { return accepted_; }

private:
    class Listener : public QTcpServer
    {
    public:
        qintptr descriptor = -1;

    protected:
        void incomingConnection(qintptr handle) override { descriptor = handle; }
    };

    void finish()
    {
        if (thread_.joinable())
            thread_.join();
    }

    bool readUntil(QSslSocket& socket, QByteArray& pending, const QByteArray& terminator, QByteArray* out)
    {
        while (!pending.contains(terminator)) {
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(20000))
                return false;
            pending += socket.readAll();
        }
        const qsizetype end = pending.indexOf(terminator) + terminator.size();
        *out = pending.left(end);
        pending.remove(0, end);
        return true;
    }

    bool secure(QSslSocket& socket)
    {
        socket.setLocalCertificate(tls_.certificate);
        socket.setPrivateKey(tls_.key);
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.startServerEncryption();
        return socket.waitForEncrypted(20000);
    }

    bool reply(QSslSocket& socket, const QByteArray& text)
    {
        if (text == "<close>") {
            socket.disconnectFromHost();
            return false;
        }
        const QList<QByteArray> pieces = text.split('|');
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                QThread::msleep(150);
            socket.write(pieces[i]);
            while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(5000)) {
            }
        }
        return true;
    }

    void run()
    {
        Listener listener;
        listener.listen(QHostAddress::LocalHost, 0);
        port_ = listener.serverPort();
        ready_ = true;
        if (!listener.waitForNewConnection(20000) || listener.descriptor < 0)
            return;
        accepted_ = true;
        QSslSocket socket;
        socket.setSocketDescriptor(listener.descriptor);
        if (implicitTls_ && !secure(socket))
            return;

        QByteArray pending;
        bool inData = false;
        for (qsizetype i = 0; i < script_.size(); ++i) {
            if (i > 0) {
                QByteArray got;
                if (!readUntil(socket, pending, inData ? QByteArray("\r\n.\r\n") : QByteArray("\r\n"), &got))
                    break;
                transcript_ += got;
            }
            if (!reply(socket, script_[i].reply))
                break;
            inData = script_[i].reply.startsWith("354");
            if (script_[i].startTls && !secure(socket))
                break;
        }
        // Whatever else the client sends until it goes away.
        transcript_ += pending;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(3000))
            transcript_ += socket.readAll();
    }

    QList<Step> script_;
    Tls tls_;
    bool implicitTls_ = false;
    std::thread thread_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> accepted_{false};
    quint16 port_ = 0;
    QByteArray transcript_;
};
