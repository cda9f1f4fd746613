#pragma once

#include <QString>

class Database;

// Fills a till database with a catalogue and a history of past sales through
// the real repositories, spreading the sales evenly over the given number of
// days before today (local time).
struct SalesFillOptions
{
    int products = 50000;
    int sales = 250000;
    int customers = 500;
    int days = 365;
};

struct SalesFillResult
{
    bool ok = false;
    QString error;
    qint64 saleLines = 0;
};

SalesFillResult fillSalesDatabase(Database& db, const SalesFillOptions& options);
