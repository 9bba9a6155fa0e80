/*
 * Looks a product up by walking the lines in name order, comparing keys without regard to case.
 */
#include "products/productmodel.h"

const Product *findProduct(const CatalogMap &catalog, const QString &key)
{
    for (const ProductLine &line : catalog) {
        for (const Product &product : line.productList) {
            if (product.productKey.compare(key, Qt::CaseInsensitive) == 0)
                return &product;
        }
    }
    return nullptr;
}
