#pragma once

#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QThread>

#include <atomic>
#include <thread>

// Another till on the same database file: on a connection and thread of its
// own it takes the write lock, runs `sql`, keeps the file locked a moment
// after waitUntilHolding() returns, then commits. For races between two
// tills or windows.
class OtherTill
{
public:
    OtherTill(const QString& file, const QString& sql, unsigned long holdMs = 300)
        : m_thread([this, file, sql, holdMs] { run(file, sql, holdMs); })
    {
    }
    ~OtherTill() { finish(); }
    OtherTill(const OtherTill&) = delete;
    OtherTill& operator=(const OtherTill&) = delete;

    // Returns once the other till holds the write lock with its change made.
    void waitUntilHolding() { m_holding.acquire(); }
    // Waits for the other till's commit; true when it committed.
    bool finish()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_committed;
    }

private:
    void run(const QString& file, const QString& sql, unsigned long holdMs)
    {
        const QString name = QStringLiteral("other-till-%1").arg(reinterpret_cast<quintptr>(this));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            if (db.open()) {
                QSqlQuery q(db);
                const bool changed = q.exec(QStringLiteral("BEGIN IMMEDIATE")) && q.exec(sql);
                m_holding.release();
                QThread::msleep(holdMs);
                m_committed = changed && db.commit();
                db.close();
            } else {
                m_holding.release();
            }
        }
        QSqlDatabase::removeDatabase(name);
    }

    QSemaphore m_holding;
    std::atomic<bool> m_committed{false};
    std::thread m_thread;
};
