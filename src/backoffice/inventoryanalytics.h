#pragma once

#include "data/money.h"
#include "data/productrepository.h"

#include <QList>
#include <QString>
#include <QStringList>

// The figures of the inventory window's Analytics tab over the active
// catalogue in name order.
struct InventoryFigures
{
    int products = 0;
    Money valueAtPrice = 0; // stock x selling price, saturating
    Money valueAtCost = 0;  // stock x cost price, saturating
    int averageStock = 0;   // truncated toward zero; 0 without products
    int healthy = 0;
    int low = 0;
    int critical = 0;
    int out = 0;
    // Low or critical among the first five products, in order.
    QStringList fastMovers;
    // Healthy with more than 80 in stock among the last five, from the last.
    QStringList slowMovers;
};

InventoryFigures computeInventoryFigures(const QList<Product>& products);

// "• A\n• B", or "No data available".
QString moversText(const QStringList& names);
