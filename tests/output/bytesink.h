#pragma once

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

// A printer stand-in on 127.0.0.1: accepts one connection on its own thread
// and keeps every byte until the peer closes. Blocking senders on the test
// thread can therefore talk to it without an event loop.
class ByteSink
{
public:
    ByteSink()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { run(); });
    }

    ~ByteSink()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }

    quint16 port() const { return port_; }

    // Waits for the peer to close (or the time to run out) and returns the bytes.
    QByteArray take(int timeoutMs = 20000)
    {
        for (int waited = 0; !done_ && waited < timeoutMs; waited += 10)
            ::usleep(10000);
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return received_;
    }

    // A port on 127.0.0.1 where nothing listens.
    static quint16 closedPort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(fd);
        return ntohs(addr.sin_port);
    }

private:
    bool waitReadable(int fd)
    {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0)
                return true;
        }
        return false;
    }

    void run()
    {
        if (!waitReadable(listener_))
            return;
        const int peer = ::accept(listener_, nullptr, nullptr);
        char buffer[4096];
        while (waitReadable(peer)) {
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received_.append(buffer, n);
        }
        ::close(peer);
        done_ = true;
    }

    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    QByteArray received_;
};
