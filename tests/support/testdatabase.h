#pragma once

#include "data/database.h"

#include <QString>
#include <memory>

// A fresh database file for one test. The till's default connection is
// pointed at a new private data folder, so the repositories and every other
// owner of tables (settings, ledger, shifts...) see the same new file.
class TestDatabase
{
public:
    // Opens and prepares the file unless `initialize` is false.
    explicit TestDatabase(bool initialize = true, bool seed = false);
    ~TestDatabase();

    Database& db() { return *m_db; }
    Database* operator->() { return m_db.get(); }
    QString path() const { return m_db->databasePath(); }
    QString folder() const { return m_folder; }

private:
    QString m_folder;
    QByteArray m_previousDataHome;
    std::unique_ptr<Database> m_db;
};
