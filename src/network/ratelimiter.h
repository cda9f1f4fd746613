#pragma once

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>

// A fixed-window request counter per key (a peer address): at most
// `maxRequests` requests pass in one window of `windowSeconds`, which starts
// with the first request after the previous window ended. A refused request
// neither counts nor moves the window.
class RateLimiter
{
public:
    struct Entry
    {
        QDateTime windowStart; // UTC; invalid for a new entry
        int count = 0;
    };

    RateLimiter(int maxRequests, int windowSeconds);

    bool allow(const QString& key);
    // The same at a given time (UTC); allow() reads the clock first.
    bool allowAt(const QString& key, const QDateTime& now);

    // The same rule split in two, for counting only what turns out wrong:
    // whether a request would pass now (nothing changes), and counting one
    // that passed, which returns the start of the window it counted in.
    bool hasRoomAt(const QString& key, const QDateTime& now) const;
    QDateTime countAt(const QString& key, const QDateTime& now);
    // Takes back `count` requests counted in the window that started at
    // `windowStart`; nothing when that window is over.
    void takeBack(const QString& key, const QDateTime& windowStart, int count);

    // Forgets every key.
    void clear();

    // Entries held; windows that ran out are dropped once the table grows,
    // which changes no answer (such an entry would open a new window).
    int size() const;

    int maxRequests() const { return m_maxRequests; }
    int windowSeconds() const { return m_windowSeconds; }

    // Entries kept before expired windows are swept out.
    static constexpr int kSweepAbove = 1024;

private:
    void sweep(const QDateTime& now);
    bool windowOver(const Entry& entry, const QDateTime& now) const;
    // The key's entry, in a new window when the last one ran out.
    Entry& current(const QString& key, const QDateTime& now);

    mutable QMutex m_mutex;
    QHash<QString, Entry> m_entries;
    int m_maxRequests;
    int m_windowSeconds;
};

// The clock of the local API's limits and lockouts (UTC). Tests move it.
namespace ApiClock {
QDateTime now();
void set(std::function<QDateTime()> clock); // an empty function restores the system clock
} // namespace ApiClock
