// The local API and the hub sync, timed on this machine:
//   server  requests per second of POST /scan and GET /inventory/products
//           against a bare QHttpServer route answering the same bytes; p95
//           scan latency at fleet load (5 terminals and 3 phones, about 10
//           requests a second) and the longest stall of the event loop; the
//           hub's time to take one pushed 5-line sale beside finalizeSale of
//           the same cart.
//           50 kept-alive clients reading the catalogue against a bare
//           QHttpServer with TCP_NODELAY serving the same bytes.
//           A paired device's request latency while 8 addresses hold idle
//           and half-sent connections, against the same quiet.
//   pull    the longest event-loop stall of a terminal while it pulls an
//           unchanged 50,000-product catalogue.
// Without an argument both run, each in a process of its own.
#include "access/settingsmanager.h"
#include "data/database.h"
#include "data/productrepository.h"
#include "network/hubsyncagent.h"
#include "network/posapiserver.h"
#include "network/ratelimiter.h"
#include "selling/cartservice.h"
#include "selling/carttotals.h"
#include "selling/checkoutservice.h"
#include "selling/inventorymanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Drops debug messages and sends the others to stderr, which keeps them apart from the results on
// stdout.
void quiet(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(msg));
}

// One request on a fresh connection; the reply's status, 0 on failure.
int httpOnce(quint16 port, const std::string& request, std::string* body = nullptr)
{
    // The socket blocks, while the servers under test answer from the main thread's event loop.
    // This must therefore run on a client thread, as timedOnClient arranges; on the main thread it
    // would wait for a reply that nobody could send.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return 0;
    }
    // send() may take only part of the data, so the rest is offered again until everything is out
    // or the connection fails.
    size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, 0);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    std::string in;
    char buf[65536];
    // -1 means that no length is known yet. If the reply names none, it stays -1 and reading goes
    // on until the server closes the connection.
    long long need = -1;
    size_t headerEnd = std::string::npos;
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        in.append(buf, size_t(n));
        if (headerEnd == std::string::npos) {
            headerEnd = in.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                std::string head = in.substr(0, headerEnd);
                // Header names may come in any case, so the head is lowered before the search.
                for (auto& c : head)
                    c = char(std::tolower(c));
                const size_t at = head.find("content-length:");
                // 15 is the length of "content-length:", and stoll skips the blank after it, so
                // "content-length: 42" gives 42.
                need = at == std::string::npos ? -1 : std::stoll(head.substr(at + 15));
            }
        }
        // Stops as soon as the reply is complete, without waiting for the close. With the blank
        // line at 100 and a length of 42, that is at 100 + 4 + 42 = 146 bytes.
        if (headerEnd != std::string::npos && need >= 0 && in.size() >= headerEnd + 4 + size_t(need))
            break;
    }
    ::close(fd);
    // "HTTP/1.1 200" is 12 characters long and the status starts at offset 9. Anything shorter
    // holds no full status and counts as a failure.
    if (in.size() < 12)
        return 0;
    if (body && headerEnd != std::string::npos)
        *body = in.substr(headerEnd + 4);
    return std::atoi(in.c_str() + 9);
}

// Every request asks for the connection to be closed; the kept-alive test cuts that exact header
// line out again. An empty token leaves out the Authorization header, and a POST states its length
// even when the body is empty.
std::string request(const char* method, const char* path, const std::string& token, const std::string& body = {})
{
    std::string r = std::string(method) + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!token.empty())
        r += "Authorization: Bearer " + token + "\r\n";
    if (!body.empty() || std::string(method) == "POST")
        r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

// Runs `work` on a client thread while the event loop turns; returns ms.
double timedOnClient(QCoreApplication& app, const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    // The lambda uses the caller's variables by reference. That holds because join() comes before
    // the return, so the thread never outlives them, and what it wrote can be read afterwards
    // without a lock.
    std::thread client([&] {
        work();
        // Posted to the main thread and not called here. If the work ends before exec() has
        // started, the queued call waits and still ends the loop, where a direct exit() would come
        // too early and be lost.
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    app.exec();
    client.join();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Reads one whole reply (by its Content-Length) from a kept-alive
// connection; the status, 0 when the connection broke.
int readReply(int fd, std::string& carry)
{
    // Bytes that arrive beyond the current reply stay in carry for the next call, so the caller
    // must pass the same string for as long as it uses the connection.
    char buf[65536];
    for (;;) {
        const size_t headerEnd = carry.find("\r\n\r\n");
        if (headerEnd != std::string::npos) {
            std::string head = carry.substr(0, headerEnd);
            for (auto& c : head)
                c = char(std::tolower(c));
            const size_t at = head.find("content-length:");
            // Without a length the reply is taken to have no body. Waiting for the close, as
            // httpOnce does, would never end on a connection that stays open.
            const size_t need = at == std::string::npos ? 0 : size_t(std::stoll(head.substr(at + 15)));
            if (carry.size() >= headerEnd + 4 + need) {
                const int status = carry.size() > 12 ? std::atoi(carry.c_str() + 9) : 0;
                // Removes just this reply; the start of a following one remains at the front.
                carry.erase(0, headerEnd + 4 + need);
                return status;
            }
        }
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return 0;
        carry.append(buf, size_t(n));
    }
}

// `clients` devices (each from an address of its own, 127.0.1.x) each send
// `perClient` requests one after another on one kept-alive connection.
// Returns the elapsed ms; `failed` counts requests not answered 200.
double keptAliveRun(QCoreApplication& app, quint16 port, const std::string& request, int clients, int perClient,
                    std::atomic<int>& failed)
{
    // The time includes starting the threads and connecting, on both sides of the comparison
    // alike.
    return timedOnClient(app, [&] {
        std::vector<std::thread> devices;
        for (int c = 0; c < clients; ++c) {
            // The number is captured by value, since the loop changes it while the thread may
            // still be starting.
            devices.emplace_back([&, c] {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in local{};
                local.sin_family = AF_INET;
                local.sin_addr.s_addr = htonl((127u << 24) | (1u << 8) | unsigned(c + 1));
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_port = htons(port);
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
                    || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                    // A device that cannot connect counts all of its requests as failed, so the
                    // total still adds up.
                    failed += perClient;
                    ::close(fd);
                    return;
                }
                std::string carry;
                for (int i = 0; i < perClient; ++i) {
                    if (::send(fd, request.data(), request.size(), 0) != ssize_t(request.size())
                        || readReply(fd, carry) != 200) {
                        // Counts the request that failed and those no longer sent: a break at i =
                        // 10 of 40 adds 30.
                        failed += perClient - i;
                        break;
                    }
                }
                ::close(fd);
            });
        }
        for (auto& t : devices)
            t.join();
    });
}

// A listener that only turns off Nagle's delay on what it accepts: the
// baseline a kept-alive reply is measured against.
class NoDelayTcpServer : public QTcpServer
{
protected:
    void incomingConnection(qintptr handle) override
    {
        // Replaces the step in which QTcpServer makes its socket, so that the option can be set
        // before anyone sees the connection. The option needs the descriptor in place first.
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Queues the socket as the base class would. Without this call the HTTP server would never
        // be handed the connection.
        addPendingConnection(socket);
    }
};

// A hostile device on 8 addresses (127.0.0.2 to .9) opening `perAddress`
// connections each, every other one idle and the rest with half a request.
// Returns the open descriptors; the till closes what it refuses.
std::vector<int> holdConnections(quint16 port, int perAddress)
{
    std::vector<int> fds;
    // The text ends inside a header, with no blank line, so a server that reads it has to go on
    // waiting for the rest of the request.
    static const std::string half = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";
    for (unsigned a = 2; a <= 9; ++a) {
        for (int i = 0; i < perAddress; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl((127u << 24) | a);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
                || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
                ::close(fd);
                // Connections that fail at this point are left out, so the list can be shorter
                // than eight times perAddress.
                continue;
            }
            // MSG_NOSIGNAL matters because the server may already have closed the connection;
            // without it the write could end the whole process with SIGPIPE.
            if (i % 2 == 1)
                ::send(fd, half.data(), half.size(), MSG_NOSIGNAL);
            // Ownership goes to the caller, who has to close each descriptor.
            fds.push_back(fd);
        }
    }
    return fds;
}

// `n` requests one after another from the paired device; their latencies
// in ms, `failed` counting those not answered 200.
std::vector<double> pairedLatencies(quint16 port, const std::string& request, int n, int& failed)
{
    // Failed requests keep their time in the list as well, so the percentile covers every attempt
    // while the counter tells how many went wrong.
    std::vector<double> out;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        if (httpOnce(port, request) != 200)
            ++failed;
        out.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return out;
}

// Takes a copy, so sorting leaves the caller's order alone. The index is p times the size, cut
// down to a whole number: 150 values at 0.5 give index 75. The limit keeps p = 1 inside the list,
// and an empty list gives 0.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Fills the catalogue in one transaction, with barcodes made of 600 and the index in nine digits,
// so index 7 is 600000000007. The scan request and the sale lines below rely on that pattern. The
// price of 1250 is the cost of 1000 plus 25 percent.
void addProducts(Database& db, int count, int stock)
{
    db.products()->ensureCategory(QStringLiteral("General"));
    QSqlDatabase c = db.connection();
    c.transaction();
    QSqlQuery q(c);
    q.prepare(QStringLiteral("INSERT INTO products (name, category, price, cost_price, profit_margin, stock_quantity, "
                             "reorder_level, barcode) VALUES (?, 'General', ?, ?, 25, ?, 20, ?)"));
    for (int i = 0; i < count; ++i) {
        q.addBindValue(QStringLiteral("Product %1").arg(i, 6, 10, QLatin1Char('0')));
        q.addBindValue(1250);
        q.addBindValue(1000);
        q.addBindValue(stock);
        q.addBindValue(QStringLiteral("600%1").arg(i, 9, 10, QLatin1Char('0')));
        // Reports the first row only, because a wrong statement would otherwise print the same
        // message for every row.
        if (!q.exec() && i == 0)
            std::fprintf(stderr, "insert failed: %s\n", qPrintable(q.lastError().text()));
    }
    c.commit();
}

// Returns 0 when the goals are met, 1 when one is missed, 2 when the database does not open and 3
// when the server cannot listen.
int runServer(QCoreApplication& app)
{
    QTemporaryDir dir;
    Database db;
    db.configureForTesting(dir.path() + QStringLiteral("/hub.db"));
    if (!db.initialize(false))
        return 2;
    constexpr int kCatalogue = 200;
    // The stock is far above what the sales take: 150 direct and 150 pushed sales of 2 each use
    // 600 of a product, so no sale is refused for want of stock.
    addProducts(db, kCatalogue, 1000000);
    InventoryManager inventory(db);
    CartService carts;
    carts.createCart();
    SettingsManager settings(db.connection());
    PosApiServer server(db, inventory, carts, settings);
    // Every request five seconds later: the limiters run but never refuse.
    const QDateTime base = QDateTime::currentDateTimeUtc();
    // Each reading of the clock moves it on by five seconds: base, base + 5, base + 10. The
    // counter is static because the function handed to ApiClock refers to it without holding a
    // copy, and could be called after a local one was gone.
    static qint64 tick = 0;
    ApiClock::set([base] { return base.addSecs(5 * tick++); });
    // Port 0 lets the system choose a free one, so the run does not clash with a server already on
    // this machine; server.port() gives the real number.
    if (!server.listen(0))
        return 3;
    std::string answer;
    // Pairing comes first, since its reply carries the token that the requests below send. A reply
    // without one leaves the token empty, and request() then adds no Authorization header.
    const std::string pairRequest = request("POST", "/pair", {}, "{\"pin\":\"" + server.pin().toStdString() + "\"}");
    timedOnClient(app, [&] { httpOnce(server.port(), pairRequest, &answer); });
    const std::string token =
        QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object().value("token").toString().toStdString();

    // The bare baseline answers the same bytes from a plain route.
    std::string scanBytes, listBytes;
    const std::string scanRequest = request("POST", "/scan", token, "{\"barcode\":\"600000000007\"}");
    const std::string listRequest = request("GET", "/inventory/products", token);
    // One real reply of each kind is kept. The bare server sends these bodies back, so both sides
    // move the same payload and the difference is the work done to produce it.
    timedOnClient(app, [&] {
        httpOnce(server.port(), scanRequest, &scanBytes);
        httpOnce(server.port(), listRequest, &listBytes);
    });
    QHttpServer bare;
    // The routes capture these arrays by value. Qt shares the data between copies, so the baseline
    // does not pay for copying the body at each capture.
    const QByteArray scanCopy = QByteArray::fromStdString(scanBytes), listCopy = QByteArray::fromStdString(listBytes);
    bare.route(QStringLiteral("/scan"), QHttpServerRequest::Method::Post,
               [scanCopy] { return QHttpServerResponse("application/json", scanCopy); });
    bare.route(QStringLiteral("/inventory/products"), QHttpServerRequest::Method::Get,
               [listCopy] { return QHttpServerResponse("application/json", listCopy); });
    const quint16 barePort = bare.listen(QHostAddress::LocalHost, 0);

    std::printf("local API (%d products, one connection per request)\n", kCatalogue);
    bool pass = true;
    // The same steps run for both requests. A scan is repeated 3000 times in a round and the
    // product list, whose reply is longer, 1000 times.
    for (const auto& [name, req] : {std::pair{"POST /scan", scanRequest}, std::pair{"GET /inventory/products", listRequest}}) {
        const int n = std::string(name) == "POST /scan" ? 3000 : 1000;
        int bad = 0;
        // Best of three interleaved runs of each side, on a shared machine.
        double ours = 1e300, baseline = 1e300;
        for (int round = 0; round < 3; ++round) {
        ours = std::min(ours, timedOnClient(app, [&] {
            for (int i = 0; i < n; ++i) {
                std::string got;
                const int status = httpOnce(server.port(), req, &got);
                // bad++ runs for each refusal but is 0 only at the first, so all are counted and
                // one is printed. The counter is shared with the main thread without a lock
                // because that thread reads it after the client has been joined.
                if (status != 200 && bad++ == 0)
                    std::fprintf(stderr, "  first refusal: %d %s\n", status, got.c_str());
            }
        }));
        baseline = std::min(baseline, timedOnClient(app, [&] {
            for (int i = 0; i < n; ++i)
                httpOnce(barePort, req);
        }));
        }
        // Both sides answer the same number of requests, so the ratio of times is the ratio of
        // speeds: 1200 ms for the bare route and 2000 ms here give 0.60.
        const double ratio = baseline / ours;
        std::printf("  %-24s %8.0f req/s  bare route %8.0f req/s  ratio %.2f (goal >= 0.50) %s\n", name,
                    n / ours * 1000.0, n / baseline * 1000.0, ratio,
                    bad ? "FAILED" : ratio >= 0.5 ? "ok" : "SLOW");
        pass = pass && ratio >= 0.5 && bad == 0;
    }

    // Kept-alive clients reading the catalogue, against a bare server with
    // TCP_NODELAY answering the same bytes.
    {
        QHttpServer bareNoDelay;
        bareNoDelay.route(QStringLiteral("/inventory/products"), QHttpServerRequest::Method::Get,
                          [listCopy] { return QHttpServerResponse("application/json", listCopy); });
        auto* noDelay = new NoDelayTcpServer; // the HTTP server owns it once bound
        // Must listen before bind() is called, as QHttpServer does not take over a server that is
        // not listening.
        noDelay->listen(QHostAddress::LocalHost, 0);
        const quint16 noDelayPort = noDelay->serverPort();
        bareNoDelay.bind(noDelay);
        std::string keptAlive = listRequest;
        // 19 is the length of "Connection: close" with its line end. The text must match what
        // request() writes: if it were not found, replace() would throw.
        keptAlive.replace(keptAlive.find("Connection: close\r\n"), 19, "");
        constexpr int kClients = 50;
        constexpr int kPerClient = 40;
        // Atomic because up to fifty device threads add to it at once. The counts run on over the
        // three rounds, so one lost request in any of them fails the line.
        std::atomic<int> failed{0};
        std::atomic<int> bareFailed{0};
        double ours = 1e300, baseline = 1e300;
        for (int round = 0; round < 3; ++round) {
            ours = std::min(ours, keptAliveRun(app, server.port(), keptAlive, kClients, kPerClient, failed));
            baseline = std::min(baseline, keptAliveRun(app, noDelayPort, keptAlive, kClients, kPerClient,
                                                       bareFailed));
        }
        const int n = kClients * kPerClient;
        const double ratio = baseline / ours;
        std::printf("  %-24s %8.0f req/s  bare TCP_NODELAY %8.0f req/s  ratio %.2f (goal >= 0.50) %s\n",
                    "catalogue, 50 kept-alive", n / ours * 1000.0, n / baseline * 1000.0, ratio,
                    failed || bareFailed ? "FAILED" : ratio >= 0.5 ? "ok" : "SLOW");
        if (failed)
            std::fprintf(stderr, "  %d kept-alive requests not answered 200\n", int(failed));
        pass = pass && ratio >= 0.5 && failed == 0 && bareFailed == 0;
    }

    // Fleet load: 8 devices, each scanning about every 0.8 s, for 8 s.
    std::vector<double> latencies;
    // Guards the list of latencies, which the eight device threads all append to.
    std::mutex lock;
    qint64 worstGap = 0;
    QElapsedTimer gapClock;
    gapClock.start();
    qint64 last = gapClock.elapsed();
    QTimer probe;
    // The timer should tick every 5 ms on the main thread, which also serves the requests. A tick
    // that comes late shows how long the loop was busy: ticks at 100 and 160 ms make a gap of 60.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = gapClock.elapsed();
        worstGap = std::max(worstGap, now - last);
        last = now;
    });
    probe.start(5);
    timedOnClient(app, [&] {
        std::vector<std::thread> devices;
        for (int d = 0; d < 8; ++d) {
            devices.emplace_back([&, d] {
                // The devices start 100 ms apart, the last after 700 ms, so their scans are spread
                // over the 800 ms pause and do not arrive in bursts of eight.
                std::this_thread::sleep_for(std::chrono::milliseconds(100 * d));
                for (int i = 0; i < 10; ++i) {
                    QElapsedTimer t;
                    t.start();
                    httpOnce(server.port(), scanRequest);
                    {
                        std::lock_guard<std::mutex> g(lock);
                        latencies.push_back(double(t.nsecsElapsed()) / 1e6);
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(800));
                }
            });
        }
        for (auto& t : devices)
            t.join();
    });
    probe.stop();
    const double p95 = percentile(latencies, 0.95);
    std::printf("  fleet load (%zu scans): p95 %.1f ms (goal < 250), longest event-loop gap %lld ms (goal < 100) %s\n",
                latencies.size(), p95, worstGap, p95 < 250 && worstGap < 100 ? "ok" : "SLOW");
    pass = pass && p95 < 250 && worstGap < 100;

    // A paired device during a flood of idle and half-sent connections from
    // 8 addresses, against its quiet figure, best of three rounds each.
    {
        const std::string categories = request("GET", "/inventory/categories", token);
        constexpr int kRequests = 300;
        int failed = 0;
        double quietP95 = 1e300, floodP95 = 1e300;
        int held = 0;
        for (int round = 0; round < 3; ++round) {
            // The quiet figure is taken before the connections are opened. They are closed again
            // at the end of the round, so the next quiet figure starts without them.
            timedOnClient(app, [&] {
                quietP95 = std::min(quietP95, percentile(pairedLatencies(server.port(), categories, kRequests, failed),
                                                         0.95));
            });
            std::vector<int> flood;
            timedOnClient(app, [&] { flood = holdConnections(server.port(), 32); });
            timedOnClient(app, [&] {
                floodP95 = std::min(floodP95, percentile(pairedLatencies(server.port(), categories, kRequests, failed),
                                                         0.95));
            });
            // How many the till kept open: a refused one reads as closed.
            for (int fd : flood) {
                char byte;
                // MSG_DONTWAIT returns at once. EAGAIN means the connection is open with nothing
                // to read, so it was held; a result of 0 means the server closed it, and a byte
                // means that it answered.
                if (::recv(fd, &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN)
                    ++held;
                ::close(fd);
            }
        }
        // Within three times the quiet figure, or a millisecond of it on a
        // machine where the quiet figure is tiny.
        const bool fast = floodP95 <= std::max(3 * quietP95, quietP95 + 1.0);
        std::printf("  paired request during a flood of 8 addresses x 32 connections (%d of %d held): p95 %.2f ms, "
                    "quiet %.2f ms (goal <= 3x) %s\n",
                    held / 3, 8 * 32, floodP95, quietP95, failed ? "FAILED (refused requests)" : fast ? "ok" : "SLOW");
        pass = pass && fast && failed == 0;
    }

    // One pushed 5-line sale against finalizeSale of the same cart.
    Cart cart;
    // Products 10 to 14, two of each. At 1250 a piece the lines come to 5 * 2 * 1250 = 12500, the
    // amount that the pushed sales name as their cash tender.
    for (int i = 0; i < 5; ++i) {
        const Product p = db.products()->getProductByBarcode(QStringLiteral("600%1").arg(i + 10, 9, 10, QLatin1Char('0')));
        cart.items.append(CartItem{p.id, p.name, p.price, p.costPrice, 2, p.category, -1});
    }
    const CartTotals totals = computeCartTotals(cart.taxInputs(), 0, settings.settings());
    // The till's own checkout writes its activity row too.
    OperatorContext cashier;
    cashier.log = [&db](const QString& action, const QString& details) {
        QSqlQuery q(db.connection());
        q.prepare(QStringLiteral("INSERT INTO device_activity_log (terminal_id, terminal_name, address, action, details) "
                                 "VALUES ('', '', '', ?, ?)"));
        q.addBindValue(action);
        q.addBindValue(details);
        q.exec();
    };
    CheckoutService checkout(db, &inventory, nullptr, cashier);
    constexpr int kSales = 150;
    // The same five lines as the cart above, written as JSON. Barcodes, quantity and price have to
    // follow any change made there, or the two sides would no longer sell the same thing.
    std::string items;
    for (int i = 0; i < 5; ++i)
        items += std::string(i ? "," : "") + "{\"barcode\":\"600"
                 + QStringLiteral("%1").arg(i + 10, 9, 10, QLatin1Char('0')).toStdString()
                 + "\",\"quantity\":2,\"unitPriceCents\":1250}";
    // Interleaved, so both sides meet the same state of the file (its
    // write-ahead log grows and is checkpointed as sales add up).
    std::vector<double> directTimes, pushTimes;
    int refused = 0;
    for (int i = 0; i < kSales; ++i) {
        QElapsedTimer direct;
        direct.start();
        checkout.finalizeSale(cart, totals, QStringLiteral("Cash"), {}, totals.total, 0, 0, 0,
                              {{QStringLiteral("Cash"), totals.total, {}}}, {}, {});
        // The direct sale is timed on the main thread with no network in between, so the ratio
        // shows what the HTTP request and the hub's handling add to it.
        directTimes.push_back(double(direct.nsecsElapsed()) / 1e6);
        // The number in the key makes each push a new sale. The replay below sends the first
        // thirty keys again.
        const std::string body = "{\"idempotencyKey\":\"bench-" + std::to_string(i) + "\",\"items\":[" + items
                                 + "],\"tenders\":[{\"method\":\"Cash\",\"amountCents\":12500}]}";
        const std::string push = request("POST", "/sales/sync", token, body);
        // Timed on the client around the request alone.
        timedOnClient(app, [&] {
            std::string got;
            QElapsedTimer t;
            t.start();
            const int status = httpOnce(server.port(), push, &got);
            pushTimes.push_back(double(t.nsecsElapsed()) / 1e6);
            // A pushed sale counts as taken only with status 201. Any other answer adds to the
            // refusals, which fail the line even when the time is good, and the first one is
            // printed.
            if (status != 201 && refused++ == 0)
                std::fprintf(stderr, "  first refused push: %d %s\n", status, got.c_str());
        });
    }
    // Repeats thirty of the sales with the same key and body, to time the answer to a push the hub
    // has seen before. The figure is printed for information and has no goal.
    std::vector<double> replayTimes;
    for (int i = 0; i < 30; ++i) {
        const std::string body = "{\"idempotencyKey\":\"bench-" + std::to_string(i) + "\",\"items\":[" + items
                                 + "],\"tenders\":[{\"method\":\"Cash\",\"amountCents\":12500}]}";
        const std::string push = request("POST", "/sales/sync", token, body);
        timedOnClient(app, [&] {
            QElapsedTimer t;
            t.start();
            httpOnce(server.port(), push);
            replayTimes.push_back(double(t.nsecsElapsed()) / 1e6);
        });
    }
    std::printf("  replayed push (answered from the stored key): %.3f ms\n", percentile(replayTimes, 0.5));
    // Medians, so that a few slow sales, such as one that meets a checkpoint of the write-ahead
    // log, do not decide the ratio.
    const double directMs = percentile(directTimes, 0.5);
    const double pushedMs = percentile(pushTimes, 0.5);
    std::printf("  pushed 5-line sale (median of %d): %.3f ms over HTTP, finalizeSale %.3f ms, ratio %.2f "
                "(goal <= 1.50) %s\n",
                kSales, pushedMs, directMs, pushedMs / directMs,
                refused ? "FAILED (refused pushes)" : pushedMs / directMs <= 1.5 ? "ok" : "SLOW");
    pass = pass && refused == 0 && pushedMs / directMs <= 1.5;
    std::printf("%s\n", pass ? "server: goals met" : "server: a goal was missed");
    return pass ? 0 : 1;
}

int runPull(QCoreApplication& app)
{
    QTemporaryDir dir;
    Database db;
    db.configureForTesting(dir.path() + QStringLiteral("/terminal.db"));
    if (!db.initialize(false))
        return 2;
    constexpr int kCatalogue = 50000;
    addProducts(db, kCatalogue, 7);
    QJsonArray list;
    // The hub's reply is made from the terminal's own rows, so the pull finds no difference and
    // should write nothing. That leaves the cost of reading and comparing 50,000 products, which
    // is what the gap is measured on.
    for (const Product& p : db.products()->getAllProducts())
        list.append(productDetailJson(p));
    const QByteArray body = QJsonDocument(QJsonObject{{"ok", true}, {"products", list}}).toJson(QJsonDocument::Compact);
    const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                             + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;

    // A hub on its own thread answering the catalogue, and no sale pending.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // The address was bound with port 0, so the port the system chose is read back here; the
    // agent's settings need it.
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    ::listen(listener, 8);
    std::atomic<bool> stop{false};
    // A thread of its own keeps the hub's blocking calls off the main event loop, where they would
    // be counted as stalls of the terminal.
    std::thread hub([&] {
        while (!stop) {
            const int fd = ::accept(listener, nullptr, nullptr);
            // accept() fails once the listener has been shut down, which is how the thread leaves
            // while it is waiting.
            if (fd < 0)
                break;
            // One read takes the request off the socket. Its content is not looked at, and every
            // connection gets the same catalogue.
            char buf[4096];
            ::recv(fd, buf, sizeof buf, 0);
            size_t sent = 0;
            // The reply is several megabytes long and send() may take it in pieces, so the loop
            // goes on from where the last piece ended.
            while (sent < size_t(reply.size())) {
                const ssize_t n = ::send(fd, reply.constData() + sent, size_t(reply.size()) - sent, 0);
                if (n <= 0)
                    break;
                sent += size_t(n);
            }
            ::close(fd);
        }
    });

    HubSyncAgent agent(db);
    TerminalConfig c;
    c.enabled = true;
    c.hubHost = QStringLiteral("127.0.0.1");
    // The port read back is in network byte order and has to be turned round before it goes into
    // the settings.
    c.hubPort = ntohs(a.sin_port);
    c.bearerToken = QStringLiteral("bench");
    agent.setConfig(c);
    qint64 worstGap = 0;
    QElapsedTimer clock;
    QTimer probe;
    qint64 last = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worstGap = std::max(worstGap, now - last);
        last = now;
    });
    int written = 0;
    bool pulled = false;
    QString summary;
    QObject::connect(&agent, &HubSyncAgent::catalogUpdated, [&](int n) { written = n; });
    // Ends the event loop once the agent reports the outcome, good or bad. Nothing else leaves
    // exec(), so the run lasts as long as the agent takes to report.
    QObject::connect(&agent, &HubSyncAgent::syncFinished, &app, [&](bool ok, const QString& text) {
        pulled = ok;
        summary = text;
        QCoreApplication::exit(0);
    });
    // The clock starts before the probe and last begins at 0, so a late first tick is measured as
    // a gap too.
    clock.start();
    probe.start(5);
    // Starts the sync from inside the running loop, where the probe is already ticking, so a stall
    // in the very first step of the pull shows up as a gap.
    QTimer::singleShot(0, &agent, &HubSyncAgent::syncNow);
    QElapsedTimer whole;
    whole.start();
    app.exec();
    probe.stop();
    // The flag is set first, then the listener is shut down to wake a waiting accept(), and join()
    // comes last. Joining earlier could wait forever on a hub thread that has no more connections
    // to take.
    stop = true;
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    hub.join();
    // A refused pull is named first, since its row count means nothing. Next comes a pull that
    // wrote rows although the catalogue was the same. An empty text means neither happened, and
    // then the gap alone decides.
    const QByteArray failure = !pulled ? "FAILED (pull refused: " + summary.toUtf8() + ")"
                               : written != 0 ? QByteArrayLiteral("FAILED (rows written)")
                                              : QByteArray();
    std::printf("catalogue pull (%d products, %.1f MB, unchanged): %.0f ms in all, %d rows written, "
                "longest event-loop gap %lld ms (goal < 50) %s\n",
                kCatalogue, body.size() / 1e6, double(whole.elapsed()), written, worstGap,
                !failure.isEmpty() ? failure.constData() : worstGap < 50 ? "ok" : "SLOW");
    return worstGap < 50 && failure.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    // Sends each finished line out at once. The modes run as child processes that write to the
    // same output, so results appear as they are measured even when it goes to a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList args = app.arguments();
    // The two modes leave by these branches. With no argument, or with any other, both are started
    // further down.
    if (args.size() > 1 && args.at(1) == QLatin1String("server"))
        return runServer(app);
    if (args.size() > 1 && args.at(1) == QLatin1String("pull"))
        return runPull(app);
    int rc = 0;
    // Separate processes keep the runs apart: the altered clock and the memory of the server run
    // do not reach the pull.
    for (const QString mode : {QStringLiteral("server"), QStringLiteral("pull")}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        // Starts this same program again with the mode as its argument. The child takes one of the
        // branches above, so it does not start further processes.
        p.start(args.at(0), {mode});
        // -1 waits without a limit, as the runs can last longer than the 30 seconds that Qt waits
        // by default.
        p.waitForFinished(-1);
        // The exit codes are merged bit by bit, so the result is 0 only when both children
        // returned 0. A 1 from one and a 2 from the other become 3.
        rc |= p.exitCode();
    }
    return rc;
}
