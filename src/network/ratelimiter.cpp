/*
 * Counts requests per key in fixed time windows and refuses those beyond the limit. Counting goes
 * through current(), which finds the key's entry and opens a new window when the old one ran out;
 * hasRoomAt() only looks. The public methods that touch the table lock m_mutex, while current()
 * and sweep() expect it held, as it is not recursive.
 */
#include "network/ratelimiter.h"

#include <QMutexLocker>

namespace {

std::function<QDateTime()>& clockStore()
{
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

namespace ApiClock {

QDateTime now()
{
    const auto& clock = clockStore();
    return clock ? clock().toUTC() : QDateTime::currentDateTimeUtc();
}

void set(std::function<QDateTime()> clock)
{
    clockStore() = std::move(clock);
}

} // namespace ApiClock

RateLimiter::RateLimiter(int maxRequests, int windowSeconds)
    : m_maxRequests(maxRequests)
    , m_windowSeconds(windowSeconds)
{
}

bool RateLimiter::allow(const QString& key)
{
    // The time is read before the lock is taken.
    return allowAt(key, ApiClock::now());
}

bool RateLimiter::allowAt(const QString& key, const QDateTime& now)
{
    QMutexLocker lock(&m_mutex);
    Entry& entry = current(key, now);
    if (entry.count < m_maxRequests) {
        ++entry.count;
        return true;
    }
    return false;
}

// Looks the key up without inserting it, so asking about an unknown key leaves the table as it
// was.
bool RateLimiter::hasRoomAt(const QString& key, const QDateTime& now) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.constFind(key);
    return it == m_entries.constEnd() || windowOver(*it, now) || it->count < m_maxRequests;
}

// Counts without checking the limit, so the count can pass m_maxRequests. The returned start is
// what takeBack() needs to find the same window.
QDateTime RateLimiter::countAt(const QString& key, const QDateTime& now)
{
    QMutexLocker lock(&m_mutex);
    Entry& entry = current(key, now);
    ++entry.count;
    return entry.windowStart;
}

void RateLimiter::takeBack(const QString& key, const QDateTime& windowStart, int count)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.find(key);
    // A differing start means a newer window, whose count must stay.
    if (it != m_entries.end() && windowStart.isValid() && it->windowStart == windowStart)
        it->count = qMax(0, it->count - count);
}

void RateLimiter::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
}

// With 60 seconds, a window begun at 12:00:00 still holds at 12:00:59 and is over at 12:01:00.
bool RateLimiter::windowOver(const Entry& entry, const QDateTime& now) const
{
    // A clock set back keeps the current window until now reaches its end.
    return !entry.windowStart.isValid() || entry.windowStart.secsTo(now) >= m_windowSeconds;
}

RateLimiter::Entry& RateLimiter::current(const QString& key, const QDateTime& now)
{
    // Sweeping comes before the reference below is taken, since erasing could invalidate it.
    if (m_entries.size() >= kSweepAbove && !m_entries.contains(key))
        sweep(now);
    Entry& entry = m_entries[key];
    if (windowOver(entry, now)) {
        entry.windowStart = now;
        entry.count = 0;
    }
    return entry;
}

int RateLimiter::size() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}

void RateLimiter::sweep(const QDateTime& now)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (windowOver(*it, now))
            it = m_entries.erase(it);
        else
            ++it;
    }
}
