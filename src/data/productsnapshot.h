#pragma once

#include "data/productrepository.h"

#include <QList>
#include <QString>

// The active catalogue as one read saw it.
struct ProductSnapshot
{
    bool ok = false;
    QList<Product> products;
};

// Reads the active products, ordered by name, on a connection of its own to
// the database file, opened and closed here. Safe on any thread: the
// till's shared connection stays with the GUI thread.
ProductSnapshot readActiveProducts(const QString& databasePath);
