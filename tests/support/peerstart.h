#pragma once

#include "data/database.h"

#include <QCoreApplication>
#include <QStringList>

// The till's application names, set before anything reads the settings
// store or the data folder.
struct TillNames
{
    TillNames()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("QuorvanePOS"));
        QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOS"));
    }
};

// A program copy that a test runs as its own process: under the till's
// names (sharing the test's settings store and data folder), on the
// database file named by its first argument.
struct PeerTill : TillNames
{
    Database database;

    // Opens and prepares the file. 0, or the exit code the copy ends with
    // (2: fewer than `arguments` arguments, 3: the file did not open).
    int open(int arguments)
    {
        const QStringList args = QCoreApplication::arguments();
        if (args.size() < arguments + 1)
            return 2;
        database.configureForTesting(args.at(1));
        return database.initialize(false) ? 0 : 3;
    }
};
