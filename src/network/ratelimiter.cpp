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
    if (m_entries.size() >= kSweepAbove && !m_entries.contains(key))
        sweep(now);
    Entry& entry = m_entries[key];
    // A clock set back keeps the current window until now reaches its end.
    if (!entry.windowStart.isValid() || entry.windowStart.secsTo(now) >= m_windowSeconds) {
        entry.windowStart = now;
        entry.count = 0;
    }
    if (entry.count < m_maxRequests) {
        ++entry.count;
        return true;
    }
    return false;
}

int RateLimiter::size() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}

void RateLimiter::sweep(const QDateTime& now)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!it->windowStart.isValid() || it->windowStart.secsTo(now) >= m_windowSeconds)
            it = m_entries.erase(it);
        else
            ++it;
    }
}
