#pragma once

#include "data/productrepository.h"

#include <QString>

class CartService;
class Database;
class InventoryManager;

// What one scan did to the cart.
struct BarcodeAddResult
{
    enum Status : qint32 { Added = 0, UnknownBarcode = 1, OutOfStock = 2 };

    qint32 status = Added;
    Product product; // the product found; the default product when unknown
    bool merged = false; // Added only: an existing line went up by one
};

// Turns a scanned code into one more unit in the current cart. Shows and
// logs nothing; each caller words its own answer from the result.
BarcodeAddResult addBarcodeToCart(const QString& barcode, Database& database, InventoryManager& inventory,
                                  CartService& carts);
