#pragma once

#include <QFuture>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent>

// Keeps every worker of the global thread pool busy until release() (or the
// end of the scope), so work handed to a worker is seen to wait.
class BusyWorkers
{
public:
    BusyWorkers()
        : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        m_busy = QtConcurrent::run([this] { m_gate.acquire(); });
    }
    ~BusyWorkers()
    {
        release();
        QThreadPool::globalInstance()->setMaxThreadCount(m_threads);
    }
    BusyWorkers(const BusyWorkers&) = delete;
    BusyWorkers& operator=(const BusyWorkers&) = delete;

    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_gate.release();
        m_busy.waitForFinished();
    }

private:
    int m_threads;
    QSemaphore m_gate;
    QFuture<void> m_busy;
    bool m_released = false;
};
