/*
 * Redirects XDG_DATA_HOME to a new folder, builds a Database under that setting for one object's
 * lifetime, then restores the variable.
 */
#include "testdatabase.h"

#include "testenv.h"

#include <QSqlDatabase>
#include <QtTest>

TestDatabase::TestDatabase(bool initialize, bool seed)
    : m_folder(TestEnv::newFolder(QStringLiteral("data")))
    , m_previousDataHome(qgetenv("XDG_DATA_HOME"))
{
    qputenv("XDG_DATA_HOME", m_folder.toUtf8());
    if (QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection)))
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    m_db = std::make_unique<Database>();
    if (initialize && !m_db->initialize(seed))
        qWarning() << "[TestDatabase] initialize failed:" << m_db->getLastError();
}

TestDatabase::~TestDatabase()
{
    // The Database goes first, since Qt warns and breaks remaining queries when a connection is
    // removed while still in use.
    m_db.reset();
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    qputenv("XDG_DATA_HOME", m_previousDataHome);
}
