#pragma once

#include <climits>
#include <string_view>

// The products the application sells in the store. A product identifier is
// kStoreProductPrefix followed by the product name; the store catalogue of
// the bundle (StoreCatalogue.plist, made by the bundle generator) lists
// these identifiers with their titles and prices. Header only, so the
// generator can read it without linking the application.

inline constexpr std::string_view kStoreProductPrefix = "org.vesperine.app.";

struct StoreProductCredit {
    std::string_view name;
    int coins;
    int spirits;
    bool infiniteSpirits; // the one non-consumable product
};

inline constexpr StoreProductCredit kStoreProducts[] = {
    {"2400coins", 2400, 0, false},
    {"5500coins", 5500, 0, false},
    {"12000coins", 12000, 0, false},
    {"32000coins", 32000, 0, false},
    {"10spirits", 0, 10, false},
    {"30spirits", 0, 30, false},
    {"infiniteSpirits", 0, 0, true},
};

// Null for a name that is not sold.
constexpr const StoreProductCredit* storeProductNamed(std::string_view name)
{
    for (const StoreProductCredit& product : kStoreProducts) {
        if (product.name == name)
            return &product;
    }
    return nullptr;
}

// Whether the balances (0 or more) can take `product`'s coins and spirits
// without passing the largest count an int holds.
constexpr bool creditFits(const StoreProductCredit& product, int coins, int spirits)
{
    return product.coins <= INT_MAX - coins && product.spirits <= INT_MAX - spirits;
}
