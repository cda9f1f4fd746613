#include "selling/barcodescan.h"

#include "data/database.h"
#include "selling/cartservice.h"
#include "selling/inventorymanager.h"

BarcodeAddResult addBarcodeToCart(const QString& barcode, Database& database, InventoryManager& inventory,
                                  CartService& carts)
{
    BarcodeAddResult result;
    // Inactive products are found too; a failed read looks like an unknown code.
    result.product = database.products()->getProductByBarcode(barcode.trimmed());
    if (result.product.id <= 0) {
        result.status = BarcodeAddResult::UnknownBarcode;
        result.product = Product();
        return result;
    }
    // One unit is asked for whatever the cart already holds; the sale
    // itself refuses a quantity beyond the stock when it is recorded.
    // The row was read just now: the stock it carries is the stored one.
    if (!inventory.canSell(result.product, 1)) {
        result.status = BarcodeAddResult::OutOfStock;
        return result;
    }

    CartItem item;
    item.productId = result.product.id;
    item.productName = result.product.name;
    item.price = result.product.price;
    item.costPrice = result.product.costPrice;
    item.quantity = 1;
    item.category = result.product.category;
    item.taxRateBp = result.product.taxRateBp;
    result.merged = carts.addItem(item);
    result.status = BarcodeAddResult::Added;
    return result;
}
